#pragma once
// The Metel update window: the maker's list of Metel manufacturers is downloaded and merged when
// the window opens, then shown on two pages, "ATTIVATI" (the user's codes) and "DA ATTIVARE".
// The user ticks codes and presses " Aggiorna": ticked codes of "DA ATTIVARE" are activated and
// move to "ATTIVATI", then the Metel list of every ticked code of "ATTIVATI" is downloaded and
// imported in turn, with its progress in the code's row and its outcome ("S"/"N") after it.
//
// While the update runs the rows under it cannot change: the ticked codes are taken when the
// loop starts, the grid, filters and search are disabled, and closing asks to stop first.
#include "database/UDownload.h"
#include "update/UAggioListiniMetel.h"
#include "update/URigaRicerca.h"

#include "platform/gui/FormDialog.h"
#include <QString>
#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QModelIndex;
class QStyleOptionViewItem;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QTimer;

namespace kv {
class GridGroupModel;
class GridModel;
class GridView;
class MemTable;
} // namespace kv

class TWListiniDaAggiornare : public kv::FormDialog, public kelvara::TComandiAggiornamento {
    Q_OBJECT
public:
    explicit TWListiniDaAggiornare(QWidget* owner = nullptr);
    ~TWListiniDaAggiornare() override;

    // The navigator frame that opened the window, and how to reload its list after an update.
    QWidget* F = nullptr;
    std::function<void()> M_AggiornaElencoClick;

    bool Annulla_ImpoListini = false;
    int _record_griglia = 0;
    int _colonna_griglia = 0;

    // Methods.
    bool AggioListiniMetelNoThread(const QString& marca, kv::GridView* GView, int record_idx, int col_idx);
    void Gestisci(const QString& sigla, const QString& ragsoc); // throws std::runtime_error on a database error
    bool Conta(int& att, int& daatt, int& att_sel, int& daatt_sel);
    bool AggiornaMarche();

    // Handlers.
    void TTTTimer();
    void Filtro1Click();
    void Filtro3PropertiesButtonClick();
    void BAggiornaClick();
    void BInterrompiClick();
    void Selezionatutto1Click(int tag);
    // Both views: the DATAULTDWL cell green when the last download is as new as ULTAGG, red
    // otherwise; the ESITO cell as a picture.
    void GViewAttivatiCustomDrawCell(kv::GridView* view, const QModelIndex& index, QStyleOptionViewItem& o);

    // State for the owner and tests.
    bool Caricato() const { return caricato_; }
    bool InAggiornamento() const { return aggiornando_; }
    int CodiceErroreMarche() const { return codiceMarche_; }
    QString TestoStato() const;
    // The outcome of the last update of each code ("S"/"N").
    QString Esito(const QString& sigla) const;

    // Components (the search field, its button and the two buttons are TComandiAggiornamento's).
    std::unique_ptr<kv::MemTable> TLisA, TLisNA;
    QTabWidget* Pager = nullptr;
    kv::GridView* GViewAttivati = nullptr;
    kv::GridView* cxGridDBTableView1 = nullptr;
    QCheckBox* Filtro2 = nullptr;
    QStatusBar* Barra = nullptr;
    QLabel* BarraTesto = nullptr;
    QProgressBar* BarraProgresso = nullptr;
    QMenu* Popup = nullptr;
    QTimer* TTT = nullptr;

    // Modes of the tables: 0 normal, 1 only ticked rows, 2 loading.
    void ImpostaModo(kv::MemTable& t, int modo);
    int Modo(const kv::MemTable& t) const;

protected:
    void showEvent(QShowEvent* e) override;
    // "Interrompi", for a close agreed while an update runs.
    void interrompiLavoro() override { Annulla_ImpoListini = true; }
    void keyPressEvent(QKeyEvent* e) override;

private:
    class Cella;
    class Stato;
    void definisciTabella(kv::MemTable& t);
    kv::GridView* creaVista(kv::MemTable& t, kv::GridModel*& model, kv::GridGroupModel*& gruppi, bool esito);
    void ListiniBeforePost(kv::MemTable& t);
    void ListiniAfterPost(kv::MemTable& t);
    void ListiniFilterRecord(kv::MemTable& t);
    void caricaTabelle();
    void abilitaComandi(bool on);
    kv::MemTable& tabellaAttiva();
    kv::GridView* vistaAttiva();

    kv::GridModel* modelA_ = nullptr;
    kv::GridModel* modelNA_ = nullptr;
    // The rows of each page under their initial-letter group (the views show these).
    kv::GridGroupModel* gruppiA_ = nullptr;
    kv::GridGroupModel* gruppiNA_ = nullptr;
    std::unique_ptr<Cella> cella_;
    std::unique_ptr<Stato> stato_;
    TDownload download_;
    int modoA_ = 0, modoNA_ = 0;
    bool caricato_ = false;
    bool aggiornando_ = false;
    int codiceMarche_ = 0;
    int scartateMarche_ = 0; // rows of the manufacturer list skipped by the last merge
};

extern TWListiniDaAggiornare* WListiniDaAggiornare;
