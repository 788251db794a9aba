#pragma once
// The navigator frame: the user's price lists of one kind, read from the catalogue ELENCOLIS
// into the memory table TLis and shown grouped by list group, with a search box that filters
// the lines, a check-box column that marks lines for the list commands, and a double-click
// that opens the list's group on the main window.
#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace kv {
class MemTable;
}

class TFrameElencoListini : public QWidget {
    Q_OBJECT
public:
    explicit TFrameElencoListini(QWidget* parent = nullptr);
    ~TFrameElencoListini() override;

    // Sets the frame up for a panel kind (0 to 7) and loads it.
    void InitListini(int _tipo, const QString& _gruppo, const QString& _sigla);
    // (Re)loads TLis for the frame's kind; the current list (group and code) stays current.
    void CaricaElenco();
    // Reload entry points of the update windows and of the context menu.
    // Reloads the frame and expands every group row.
    void M_AggiornaElencoClick();
    // The Metel update window, modal, with this frame as owner (its items disabled meanwhile).
    void AggioMetelClick();
    void Refreshelenco1Click() { CaricaElenco(); }

    // The ELENCOLIS statement and its values for a kind.
    static QString SqlElenco(int tipo, QVariantList* values);
    // Groups shown by the wholesaler panel (kind 1).
    static const QStringList& GruppiGrossisti();

    // Search box.
    void EdCercaLisPropertiesButtonClick();
    void EdCercaLisDblClick();
    // The filter of TLis for the search box's text: the text occurs in SIGLA or DENOMINAZIONE.
    static QString CondizioneFiltro(const QString& testo);

    // Opens the current list: the main window's Interroga with its group and trimmed code.
    void GViewElencoListiniCellDblClick();

    // Tree rows: group rows and list rows, for views and tests.
    int NumeroGruppi() const;
    QStringList RigheVisibili() const; // "GRUPPO/SIGLA" of every list row shown
    bool GruppoEspanso(const QString& gruppo) const;
    // Makes the list row of a group and code current (true when found).
    bool VaiA(const QString& gruppo, const QString& sigla);

    // Fields.
    int tipo = -1;
    QString gruppo;
    QString sigla;
    QString NomeFile_Drag;
    QString Ext_Drag;
    int TipoIdentificato_Drag = 0;

    // Components.
    std::unique_ptr<kv::MemTable> TLis;
    QWidget* PCercaLis = nullptr;
    QLineEdit* EdCercaLis = nullptr;
    QToolButton* BSubMenu = nullptr;
    QMenu* PopElencoListini = nullptr;
    QTreeWidget* GViewElencoListini = nullptr;
    QMenu* AdvPopupMenu1 = nullptr;
    QAction* Refreshelenco1 = nullptr;
    QAction* SepSelezione = nullptr;
    QAction* AttivaTuttiSmall = nullptr;
    QAction* AttivaTuttiFull = nullptr;
    QAction* AttivazioneSelettiva = nullptr;
    QAction* DisattivaTutte = nullptr;
    QAction* AggioMetel = nullptr;

    // Column positions of the grid.
    enum Colonna { ColSelezionato = 0, ColIco, ColEstensione, ColSigla, ColDenominazione, ColUltimoAgg, NColonne };

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void DefinisciTLis();
    void RicostruisciGriglia();
    void SincronizzaCorrente();
    void ApplicaFiltro(bool on);
    void ImpostaSelezione(int modo); // 0 all, 1 none, 2 invert
    void TLisBeforePost();
    void espandiTutto(bool espandi);

    bool ricostruendo_ = false;
};
