#pragma once
// The wholesaler edition's update window ("Aggiornamento del listino"): the wholesaler's
// brands as they stand in AZIENDE<edition>, each with the date of its last import and the date
// of the newest list on the server. At the first opening of the day the brand list and list
// dates are fetched and imported; the user filters and ticks brands and presses " Aggiorna":
// the customer's discount table is made current (downloaded and imported, or reloaded from the
// database when already done today), then each ticked brand's price file is downloaded and
// imported with its progress and outcome in its row.
//
// The list's loading and the run are the window's work: closing it meanwhile asks whether to stop
// (FormDialog's rule), and a stopped piece of work leaves the data as it was; on close the
// downloaded files are deleted and the window is freed.
//
// The widgets, the grid's columns and the drawing of its cells are built in
// UListiniDaAggiornareBrenti_Layout.cpp; the window's behaviour is in UListiniDaAggiornareBrenti.cpp.
#include "update/UListiniDaAggiornareBrenti_Import.h"
#include "update/URigaRicerca.h"

#include "platform/gui/FormDialog.h"

#include <QString>
#include <functional>
#include <memory>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QModelIndex;
class QStyleOptionViewItem;
class QProgressBar;
class QPushButton;
class QTimer;
class QWidget;

namespace kv {
class GridGroupModel;
class GridModel;
class GridView;
class MemTable;
} // namespace kv

class TWAggiornaBrenti : public kv::FormDialog, public kelvara::TComandiAggiornamento {
    Q_OBJECT
public:
    explicit TWAggiornaBrenti(QWidget* owner = nullptr);
    ~TWAggiornaBrenti() override;

    // The navigator's reload of the edition's lists (Refreshelenco1Click of the frame
    // "FRAME_ELENCO_" + edition), called at the end of a run; may be empty.
    std::function<void()> Refreshelenco1Click;

    // --- handlers ---
    void FormCreate();
    void FormShow();
    void Centra();
    void GestisciBottoni(bool aggio_vis, bool aggio_ena, bool annu_vis, bool annu_ena);
    bool FormCloseQuery() const;
    void TTTTimer();
    bool PreparaElenco();
    void ContaTotali();
    void Filtro1Click();
    void Filtro3PropertiesButtonClick();
    void CBSigleMetelClick();
    void Selezionatutto1Click(int tag);
    void Refresh1Click();
    void Stampaelenco1Click();
    void BAggiornaClick();
    void BInterrompiClick();
    // The update run: 0, or 1 / 2 when the discount phase failed (the window then closes).
    int Aggiorna();

    // --- state for the owner and tests ---
    int Modo() const { return modo_; }          // 0 normal, 2 loading, 3 running
    int CodiceAvvio() const { return codiceAvvio_; } // 0, 201, 202, 301, 401
    bool Caricato() const { return caricato_; }
    bool Occupato() const { return occupato_; }
    QString CartellaBase() const;
    // Tick (or untick) a brand as the check-box column does.
    bool Spunta(const QString& sigla, bool on = true);
    // Rows shown in the grid: SIGLA of each.
    QStringList SigleVisibili() const;
    QString Esito(const QString& sigla) const;
    // The text the SIGLA column shows for a brand (its Metel code while CBSigleMetel is ticked).
    QString TestoSigla(int riga) const;
    QString TestoVuoto() const;
    // What the grid says when the list could not be loaded (a start-up code other than 0).
    QString TestoErroreAvvio() const;
    void AggiornaTestoVuoto();

    // --- components (the search field, its button and the two buttons are TComandiAggiornamento's) ---
    std::unique_ptr<kv::MemTable> TLis;
    std::unique_ptr<kelvara::TImportaBrenti> Importa;
    QWidget* PMenu = nullptr;
    QCheckBox* Filtro1 = nullptr;
    QCheckBox* Filtro2 = nullptr;
    QCheckBox* CBSigleMetel = nullptr;
    QWidget* PSconti = nullptr;
    QLabel* Label2 = nullptr;
    QProgressBar* PBSconti = nullptr;
    kv::GridView* GView = nullptr;
    QWidget* PTotSel = nullptr;
    QLabel* LTotSel = nullptr;
    QGroupBox* GruppoMarchi = nullptr;
    QProgressBar* PBMarchi = nullptr;
    QMenu* Popup = nullptr;
    QTimer* TTT = nullptr;
    bool Annulla = false; // the cancel flag

protected:
    void showEvent(QShowEvent* e) override;
    // "Interrompi", for a close agreed while the window works.
    void interrompiLavoro() override { Annulla = true; }
    // FormClose: the downloaded files go.
    void closeWork() override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    class Barra;
    class Cella;
    void TLisBeforePost(kv::MemTable& t);
    void TLisAfterPost(kv::MemTable& t);
    void TLisFilterRecord();
    // The mode-0 conditions of the check boxes and the search text, joined by AND, for the
    // grid's filter (valori null: the text as one literal, looked for in the name, the code and
    // the Metel code) or for the counts (the rows with a code; the text as a pattern bound to
    // P0 and P1 and added to valori, looked for in the name and the code only).
    QString condizioniFiltro(QVariantList* valori) const;
    // The layout: the panels, the grid with its columns, the pop-up menu and the timer.
    void creaComponenti();
    void creaColonne();
    void GViewCustomDrawCell(const QModelIndex& index, QStyleOptionViewItem& o);
    // The behaviour: the signals of the controls, and the importer with its progress hooks.
    void collegaComandi();
    void collegaImportazione();
    void esitoRiga(const QString& sigla, const QString& esito, int avanzamento);
    void colonneRun(bool visibili);
    int conta(const QString& condizioni, const QVariantList& valori);

    void impostaColonnaSigla();
    // The stored field the code column shows: the Metel code or the wholesaler's own.
    QString campoSigla() const;
    kv::GridModel* model_ = nullptr;
    kv::GridGroupModel* gruppi_ = nullptr;
    std::unique_ptr<Barra> barraMarchi_;
    std::unique_ptr<Cella> cella_;
    int modo_ = 0;
    int codiceAvvio_ = 0;
    bool caricato_ = false;
    bool occupato_ = false; // brand-list refresh or discount phase under way
    bool sigleMetel_ = false;
    bool mostrata_ = false;
};

extern TWAggiornaBrenti* WAggiornaBrenti;
