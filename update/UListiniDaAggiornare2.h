#pragma once
// The special-lists update window: the index of one folder of the maker's server (the special
// list, the thermo-hydraulic lists, or one of the two yearly Metel sets) shown one row per list,
// with the user's date of each list and the date on the server; the ticked lists are downloaded
// and imported one after another (the first that fails ends the run), each with its progress and
// outcome in its row, and the navigator frame is reloaded afterwards.
//
// The rows are grouped by list group and initial letters (one group row for both). Modes of the
// table: 0 normal (the two check boxes and the search text filter), 1 loading (every row), 2
// only the ticked rows (during an update, and after a failed one until a filter is used).
#include "platform/data/MemTable.h"
#include "update/URigaRicerca.h"

#include <QDate>
#include "platform/gui/FormDialog.h"
#include <QString>
#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QStatusBar;

namespace kv {
class GridGroupModel;
class GridModel;
class GridView;
} // namespace kv

namespace kelvara {
class TImportaListinoXLS;
}

class TWListiniDaAggiornare2 : public kv::FormDialog, public kelvara::TComandiAggiornamento {
    Q_OBJECT
public:
    explicit TWListiniDaAggiornare2(QWidget* owner = nullptr);
    ~TWListiniDaAggiornare2() override;

    // The kind (1, 2, 10, 20) and the frame whose list is reloaded after an update.
    int Tipo = 1;
    QWidget* F = nullptr;
    std::function<void()> M_AggiornaElencoClick;
    // The maker's server (defaults to the data module's setting), the temporary folder and
    // "today" (tests pin them).
    QString Server;
    QString CartellaTemporanea;
    QDate Oggi;

    bool Annulla = false;

    // FormShow: caption, index downloaded and read, buttons and counts. Runs once, at the first show.
    void FormShow();
    bool CaricaIndice(const QString& file); // CaricaIndiceMetel / CaricaIndiceListini
    bool AggiornaSiglaCorrente(const QString& sigla, int record_idx);

    // Handlers.
    void Filtro1Click();
    void Filtro3PropertiesButtonClick();
    void BAggiornaClick();
    void BInterrompiClick() { Annulla = true; }
    void Selezionatutto1Click(int tag);
    // Ticks or unticks the row of a code (the check box of its row).
    bool Spunta(const QString& sigla, bool on);

    // State for the owner and tests.
    bool Caricato() const { return caricato_; }
    bool InAggiornamento() const { return aggiornando_; }
    int Modo() const { return modo_; }
    QString TestoStato(int panel) const;
    QStringList SigleVisibili(); // SIGLA of the rows shown, in order

    // Components (the search field, its button and the two buttons are TComandiAggiornamento's).
    std::unique_ptr<kv::MemTable> TLis;
    QCheckBox* Filtro1 = nullptr;
    QCheckBox* Filtro2 = nullptr;
    QStatusBar* Barra = nullptr;
    QLabel* Pannelli[3] = {nullptr, nullptr, nullptr};
    kv::GridView* GView = nullptr;
    QMenu* Popup = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
    // "Interrompi", for a close agreed while the lists are imported.
    void interrompiLavoro() override { Annulla = true; }
    void closeWork() override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void TLisBeforePost(kv::MemTable& t);
    void TLisAfterPost();
    void TLisFilterRecord();
    void impostaModo(int modo);
    void azzeraSpunteEAvanzamento();
    void imposta(const QString& sigla, const QString& campo, const QVariant& valore);

    kv::GridModel* model_ = nullptr;
    kv::GridGroupModel* gruppi_ = nullptr;
    std::unique_ptr<kelvara::TImportaListinoXLS> imp_;
    int modo_ = 0;
    bool caricato_ = false;
    bool aggiornando_ = false;
    bool mostrato_ = false;
};
