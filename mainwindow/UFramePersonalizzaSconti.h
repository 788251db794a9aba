#pragma once
// The rule editor of one discount sheet: a grid of the sheet's rules and a detail page for one
// rule, a toolbar (new, confirm, cancel, delete rule, refresh, delete the whole sheet) and a
// popup menu that renames the sheet. The sheets window makes one for its active tab.
//
// Three modes follow from the sheet's name: "DEFAULT" (the default rows of every group) is
// read-only; names beginning with "__" are sheets made on the fly, shown with their single
// discounts and list discounts and not renamed; every other sheet is fully editable.
//
// The rules live in the memory table QuerySco; confirming a rule writes it at once (its folded
// values worked out again first), deleting one deletes it at once. Normally every write commits
// on the data module's connection; a sheet made on the fly attaches the frame's own
// transaction, which runs on a second attachment of its own (Transazione) and is committed or
// rolled back by FinalizeFrame.
#include "platform/data/MemTable.h"
#include "platform/data/SqlDatabase.h"

#include <QString>
#include <QWidget>
#include <array>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QTabWidget;
class QToolButton;
class QAction;
class TWSchedeSconto;

namespace kv {
class GridModel;
class GridView;
} // namespace kv

class TFramePersonalizzaSconti : public QWidget {
    Q_OBJECT
public:
    explicit TFramePersonalizzaSconti(QWidget* AOwner = nullptr);
    ~TFramePersonalizzaSconti() override;

    // The sheet being edited; set before InitFrame.
    QString IDSCHEDA;

    kv::MemTable QuerySco;
    kv::MemTable TLookScontiListino;
    // The frame's own attachment and transaction (opened by AttaccaTransazione).
    std::unique_ptr<kv::SqlDatabase> Transazione;

    // --- components ---
    QTabWidget* PaginaPrinc = nullptr;
    QWidget* AdvOfficePage1 = nullptr;
    QWidget* AdvOfficePage2 = nullptr;
    kv::GridView* GrigliaSco = nullptr;
    kv::GridModel* GView = nullptr;
    QProgressBar* PB = nullptr;
    QWidget* PMenu = nullptr;
    QToolButton* BNuova = nullptr;
    QToolButton* BSalva = nullptr;
    QToolButton* BAnnulla = nullptr;
    QToolButton* BCancella = nullptr;
    QToolButton* BRefrescia = nullptr;
    QToolButton* BCancellaTutto = nullptr;
    QMenu* PopupGriglia = nullptr;
    QAction* Rinominascheda1 = nullptr;
    QCheckBox* CBSubstBase = nullptr;
    QCheckBox* CBSubstExtra = nullptr;
    std::array<QLineEdit*, 5> EdSc{}, EdSce{}, EdRic{};
    QLineEdit* EdScAcc = nullptr;
    QLineEdit* EdSceAcc = nullptr;
    QLineEdit* EdRicAcc = nullptr;
    std::array<QToolButton*, 3> BCalcola{}; // tags 0 base, 1 extra, 2 markups
    QComboBox* CBlistino = nullptr;
    QComboBox* CBSigla = nullptr;
    QComboBox* CBFamSco = nullptr;
    QComboBox* CBFamStat = nullptr;
    QLineEdit* EdArt = nullptr;
    QLabel* LSigla = nullptr;
    QLabel* LFamSco = nullptr;
    QLabel* LFamStat = nullptr;
    QLabel* LArt = nullptr;

    // --- operations ---
    void InitFrame();
    void PreparaQuery();
    // Posts a pending edit (cancelled when it fails); with the own transaction attached,
    // commits it (modo 1) or rolls it back (any other modo).
    void FinalizeFrame(int modo);
    bool Sincronizza(int id = 0);
    QString Listino2Sigle(const QString& listino);
    // 0 for a usable sheet name; above 0 otherwise: 1 for an empty name, a leading digit or a
    // leading "__", the position of the last character that is not an ASCII letter, a digit or
    // "_", or the first position beyond the column's 25 characters.
    static int ControllaNomeScheda(const QString& nome);
    // Opens the second attachment, starts its transaction and makes the frame work in it.
    // False (with `errore`) when the attachment cannot be made.
    bool AttaccaTransazione(QString* errore = nullptr);
    bool TransazioneAttaccata() const { return attaccata_; }
    // The connection the frame's statements run on.
    kv::SqlDatabase* Connessione() const;
    // The modes.
    bool SolaLettura() const;   // "DEFAULT"
    bool SchedaAlVolo() const;  // "__..."
    bool AutoEdit() const { return autoEdit_; }
    // Posts a pending edit; false (the edit cancelled) when the database refused it.
    bool PostaModifiche();

    // --- handlers ---
    void PaginaPrincChange();
    void PMenuResize();
    void BNuovaClick();
    void BSalvaClick();
    void BAnnullaClick();
    void BCancellaClick();
    void BRefresciaClick();
    void BCancellaTuttoClick();
    void EdScAccPropertiesButtonClick(int tag);
    void CBlistinoPropertiesChange();
    void CBlistinoExit();
    void DSScoStateChange();
    void QueryScoCalcFields(kv::MemTable& T);
    void Rinominascheda1Click();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void costruisci();
    QWidget* costruisciDettaglio();
    void costruisciGriglia();
    void scriviRiga(kv::MemTable& T);
    void cancellaRiga(kv::MemTable& T);
    void caricaDettaglio();
    void campoModificato(const QString& campo, const QVariant& valore);
    bool iniziaModifica();
    TWSchedeSconto* finestra() const;
    QStringList gruppiCatalogo() const;

    bool autoEdit_ = true;
    bool attaccata_ = false;
    bool caricando_ = false;
};
