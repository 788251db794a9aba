#pragma once
// The navigator frame: the user's price lists of one kind, read from the catalogue ELENCOLIS
// into the memory table TLis and shown grouped by list group, with a search box that filters
// the lines, a check-box column that marks lines for the list commands, and a double-click
// that opens the list's group on the main window.
#include <QString>
#include <QStringList>
#include <QStyleOptionViewItem>
#include <QWidget>
#include <functional>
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
    // Reloads the frame keeping the current code, then refills the code box of the edition's
    // search page ("FRAME_LISTINO_" + edition on the main window) with the edition list's codes.
    void Refreshelenco1Click();
    // The wholesaler update window, modal; when it finishes a run it reloads the navigator
    // frame of the edition ("FRAME_ELENCO_" + edition, this frame when no other is found).
    void AggioBrentiClick();
    // The special-lists update window (tags 1, 2, 10, 20), after a confirmation.
    void AggioOrvikClick(int tag);
    // File choice for the wholesaler panel and the user's lists, handed to VediSeImportare.
    void AggioGrossistaClick();
    void AggioListinoExtClick();
    void AggioListiniExt21Click();

    // Exports and publishing (UFrameElencoListini_Esporta.cpp).
    void SiglaXLS1Click(int tag);         // marked lines, one file per code (tags 1, 2, 3)
    void FormatoASCIItxt1Click(int tag);  // marked lines in one file (tags 0, 1)
    void Metelannuale1Click(int tag);     // publishing (tags 1 to 4)
    // The folder dialog of the exports (tests replace it); empty when cancelled.
    std::function<QString(const QString& titolo)> ChiediCartella;
    // The one-file exports of the main window (empty: not available), given the lines and the file.
    std::function<bool(kv::MemTable&, const QString&)> EsportaListinoGrossista, EsportaFormatoMetel;
    // Whether publishing is offered: the administration argument equals the configured code.
    static bool PubblicazioneAmmessa();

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

    // Dropped files (UFrameElencoListini_Drop.cpp). The drop target registered on the grid.
    QObject* AccettatoreDragFile = nullptr;
    void InstallaAccettatoreDragFile();
    // Drop handler: the first name goes to VediSeImportare; an error shows "Non riconosciuto.".
    void AccettatoreDragFileDrop(const QStringList& nomi);
    // Identifies the path and, when its layout belongs to the frame's kind, starts the
    // companion importer on it and tells the other program that lists are changing.
    void VediSeImportare(const QString& nf);
    // True when the companion importer is in the program folder (offering to install it first).
    bool ControllaImportatore();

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
    QAction* AggioOrvik[4] = {nullptr, nullptr, nullptr, nullptr}; // tags 10, 20, 1, 2
    QAction* AggioGrossista = nullptr;
    QAction* AggioListinoExt = nullptr;
    QAction* AggioListiniExt21 = nullptr;
    QMenu* EsportaListini = nullptr;
    QMenu* Pubblica1 = nullptr;

    // --- the command menu and the list commands (UFrameElencoListini_Comandi.cpp) ---
    // Fills PopElencoListini in its order; the before-show handler sets what is shown.
    void CreaMenuComandi();
    void PopElencoListiniPopup();
    // A menu item of either menu by name (submenus by the name of their item), null when none.
    QAction* Voce(const QString& nome) const;
    // Group and code of the current line (empty without one).
    QString GruppoCorrente() const;
    QString SiglaCorrente() const;
    // Marks of the current group's lines: 1 all, 2 none, 3 inverted.
    void Selezionatutto1Click(int tag);
    // Activates every code of the Metel set: 0 SMALL (FLGSMF 1), 1 FULL.
    void AttivaTuttiSmallClick(int tag);
    bool AttivaSiglaMetel(const QString& sigla, const QString& ragsoc, QString* errore);
    void Attivazioneselettiva1Click();
    void DisattivaSiglaMetelClick();
    void DisattivaTuttiMetelClick();
    // The six deletions by tag (0 code, 1 code/date, 2 code/list number, 3 group's articles,
    // 4 code and its line, 5 the whole group).
    void CancellaPerSiglaClick(int tag);
    bool CancellaArticoli(int tipo, const QString& sigla, const QString& gruppo, bool chiediconferma);
    void AggiornaData(const QString& sigla, const QString& gruppo);
    void RicalcolaDataPerSiglaClick();
    void RicalcolaDataSuTutteLeSigleClick();
    void ImponiDataClick();

    // Column positions of the grid.
    enum Colonna { ColSelezionato = 0, ColIco, ColEstensione, ColSigla, ColDenominazione, ColUltimoAgg, NColonne };

    // The width the frame needs to show every name of its lists whole (the codes, the date, the
    // tree's indent, frame and scroll bar included).
    int LarghezzaNomi() const;
    // Told after every rebuild of the grid (its names may have changed); the main window widens
    // the navigator to LarghezzaNomi.
    std::function<void()> NomiCambiati;
    // The look a cell is drawn with: every list row in StileDefault, the focused one in bold,
    // never in the selection colours nor with a focus frame.
    QStyleOptionViewItem AspettoCella(QTreeWidgetItem* item, int colonna) const;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void DefinisciTLis();
    void DisponiColonne();
    void AllargaColonne();
    void RicostruisciGriglia();
    void SincronizzaCorrente();
    void ApplicaFiltro(bool on);
    void ImpostaSelezione(int modo); // 0 all, 1 none, 2 invert
    void TLisBeforePost();
    void espandiTutto(bool espandi);
    // The update launchers' items of the command menu and their visibility for the frame's kind
    // (UFrameElencoListini_Aggiorna.cpp); then the export and publishing items
    // (UFrameElencoListini_Esporta.cpp).
    void CreaVociAggiorna();
    void AggiornaVociAggiorna();
    void CreaVociEsporta();
    void AggiornaVociEsporta();
    void ImportaFileScelto(const QString& nome); // a chosen file to VediSeImportare

    bool ricostruendo_ = false;
};
