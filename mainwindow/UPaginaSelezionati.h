#pragma once
// The page "ELEMENTI SELEZIONATI" of the main window: the articles the user selected in the
// search pages (the data module's TMemSelezionati), one band of columns per active discount
// sheet, and the commands on the selection: delete one, deselect all, price again with the
// active sheets, export ("esportati.xml", "esportati.csv", and last the marker
// "esportati_ok.txt"), and the whole selection dragged out as article XML.
//
// The page is the view the data module calls back when a sheet is switched on or off and when
// the selection changes (ISelezioneView).
#include "database/USelezioneView.h"

#include <QColor>
#include <QString>
#include <QWidget>
#include <functional>

class QTabWidget;
class QToolButton;

namespace kelvara {
class TSelezioneSchede;
}
namespace kv {
class GridModel;
class GridView;
class MemTable;
} // namespace kv

class TPaginaSelezionati : public QWidget, public ISelezioneView {
    Q_OBJECT
public:
    // `pagina` is the page of the pager that shows the selection (this widget fills it).
    TPaginaSelezionati(QWidget* pagina, QTabWidget* pager, kelvara::TSelezioneSchede* selezione);
    ~TPaginaSelezionati() override;

    kelvara::TSelezioneSchede* Selezione() const { return sel_; }

    // --- what the main window tells the page ---
    // The selection page may be shown (SelezionatiVisualizzabili of the main window).
    std::function<bool()> Visualizzabile;
    // Refreshes the list query of the active search page (after "Deseleziona tutto").
    std::function<void()> AggiornaListinoAttivo;
    // The export folder (CartellaExport of the data module).
    std::function<QString()> CartellaExport;
    // Shows an error of the pricing to the user (the application's standard error message).
    std::function<void(const QString&)> MostraErrore;
    // Tells the user how an export ended and in which folder (an error when `errore`).
    std::function<void(const QString&, bool errore)> AvvisaEsito;

    // --- ISelezioneView ---
    void Crea_Band(const QString& caption, bool& esisteva_gia) override;
    void MostraBand(const QString& caption) override;
    void CreaColonneScheda(const QString& nome_scheda, const QString& band, int primo_campo, int ultimo_campo,
                           const kv::MemTable& tabella, unsigned colore) override;
    void LiberaBand(const QString& nome_scheda, const QStringList& campi) override;
    void SettaNumeroSelezionati() override;

    // The first band whose caption equals the text exactly; -1 when none.
    int GetBandByCaption(const QString& caption) const;
    // One column of a sheet on band B.
    void CreaColonnaASuBand(const QString& nome_scheda, int B, const QString& nomecampo);
    void SetComandiVisibili(int comandi1, int comandi2);
    // Bands shown with prices (bands 0 and 1) or the compact band 2; ZELVO always compact.
    void ApplicaPrezziVisibili(bool prezziVisibili, bool zelvo);

    // --- commands ---
    void BCancellaClick();
    void BDeselezionaClick();
    void BRicalcolaClick();
    // Writes the three files; true when "esportati_ok.txt" holds "OK".
    bool BEsportaClick();
    // The selection as article XML (what a drag carries).
    QString TestoTrascinamento() const;
    void GResize();

    // Colour class of a cell of the selection: 0 default, 1 red, 2 green. `valore` reads a
    // field of the same row by name.
    static int ClasseColore(const QString& campo, double v, const std::function<double(const QString&)>& valore);

    // Captions and bands.
    static QString Caption(int righe);
    static const char* const kBand0;
    static const char* const kBand1;

    // --- components ---
    QWidget* PComandi1 = nullptr;
    QWidget* PComandi2 = nullptr;
    kv::GridView* G = nullptr; // holds GDBTView: the grid is its own banded view
    kv::GridModel* DS = nullptr;
    QToolButton* BCancella = nullptr;
    QToolButton* BDeseleziona = nullptr;
    QToolButton* BRicalcola = nullptr;
    QToolButton* BEsporta = nullptr;
    QToolButton* BCancella2 = nullptr;
    QToolButton* BDeseleziona2 = nullptr;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void CreaColonneBase();
    void disegnaCella(const QModelIndex& index, class QStyleOptionViewItem& option) const;

    QWidget* pagina_;
    QTabWidget* pager_;
    kelvara::TSelezioneSchede* sel_;
    bool compatta_ = false;
};
