#pragma once
// The wholesaler's discount table of the edition ("Scheda sconti"): the rows of the view
// ELENCOSCONTI<edition> (discount classes with their company name and discounts), filtered by
// the words of an additional filter, printed as a preview or exported to an Excel workbook.
// One window at a time (WSchedaScontiBrenit), modeless, freed when closed.
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QToolButton;

namespace kv {
class GridView;
class QueryGridModel;
class SqlDatabase;
class SqlQuery;
} // namespace kv

class TWSchedaScontiBrenit : public QWidget {
    Q_OBJECT
public:
    explicit TWSchedaScontiBrenit(QWidget* AOwner = nullptr);
    ~TWSchedaScontiBrenit() override;

    // Opens a document with the system's program for it (tests replace it).
    static std::function<void(const QString& path)> ApriDocumento;

    // --- components ---
    QWidget* PanelTop = nullptr;
    QToolButton* BCerca = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* EdFiltro = nullptr;
    QToolButton* BStampa = nullptr;
    QToolButton* BExcel = nullptr;
    kv::GridView* GrigliaScontiBrenti = nullptr;
    kv::GridView* GViewScontiBrenti = nullptr; // the grid's view (the same object)
    kv::QueryGridModel* Modello = nullptr;
    std::unique_ptr<kv::SqlQuery> QuerySco;

    // --- handlers ---
    void FormCreate();
    // The width the window needs to show every column of its grid whole, without scrolling.
    int LarghezzaPerColonne() const;
    void FormShow();
    void BCercaClick();
    void BStampaClick();
    void BExcelClick();
    void FormClose();

    // The statement of a search for a filter text and edition, with its values (":W<n>").
    // Empty when the edition cannot form the view's name.
    static QString IstruzioneRicerca(const QString& progetto, const QString& filtro, QStringList* parole);
    // Writes the grid's shown columns (captions in the first row) and all its rows into an
    // Excel workbook, going on to a further sheet after righePerFoglio rows (a sheet holds at
    // most 65,535 besides its captions); an error text, empty on success.
    static QString EsportaGrigliaXLS(kv::GridView* griglia, const QString& file, int righePerFoglio = 65535);

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    // Escape closes the window, as it closes a dialog (an open cell editor takes it first).
    void keyPressEvent(QKeyEvent* e) override;

private:
    // Where the window is narrower than its columns want (a small screen), the free-text columns
    // give up room, down to their captions, so that the code, discount and total columns stay whole.
    void AdattaColonneTesto();
    bool mostrata_ = false;
    int larghezzaRagSoc_ = 0, larghezzaDescSco_ = 0; // their widths in this font
};

// The open window, or none.
extern QPointer<TWSchedaScontiBrenit> WSchedaScontiBrenit;
