#pragma once
// The search frame of one price-list group, on the group's page of the main window: a top bar
// with the code box, the description filter and the two search buttons, the result grid over
// the search query (rows fetched as the grid scrolls), and a status line with the hit count.
//
// Set-up (UFrameRicercaSuListino.cpp): the code list of the group, the columns of the edition
// (generic lists or the wholesaler's), the saved layout "GrigliaLis_" + group + ".ini" in the
// program folder, the bar height. Searching and selecting (UFrameRicercaSuListino_Ricerca.cpp):
// the search keys, typing in the grid, the selection column (a click adds the article to the
// selection priced by every active discount sheet, or removes it), the drag of one article as
// article XML.
#include "database/UDMQuillon_Ricerca.h"
#include "platform/data/MemTable.h"

#include <QSet>
#include <QString>
#include <QWidget>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QSplitter;
class QToolButton;

namespace kelvara {
class TConteggioRicerca;
class TGruppiRicerca;
class TSelezioneSchede;
}
namespace kv {
class GridView;
class QueryGridModel;
class SqlQuery;
} // namespace kv

class TFrameRicercaSuListino : public QWidget {
    Q_OBJECT
public:
    explicit TFrameRicercaSuListino(QWidget* parent = nullptr);
    ~TFrameRicercaSuListino() override;

    // Sets the frame up for a group with the bar height of the main window.
    void InitFrame(const QString& NL, int altezzabarra);
    void AzzeraColonne(kv::GridView* G);
    void SettaColonne(kv::GridView* G);
    void InitColonne(kv::GridView* G, bool forza);
    // Columns rebuilt from the fields: one per field, then SettaColonne.
    void RicreaColonne();

    // Closes the list query.
    void ChiudiQueryLis();
    // Hides the prices for good (a host that shows no prices): no grid menu, the price columns
    // hidden and left out of the chooser, the other columns sharing the width.
    void NascondiPrezzi();

    // The file of the group's layout and the standard layout, in the program folder.
    QString FileLayout() const;
    QString FileLayoutStandard() const;

    // --- searching (UFrameRicercaSuListino_Ricerca.cpp) ---
    // Runs the search in the mode of the tag (0 by code, 1 anywhere).
    void _BCercaClick(int tag);
    // The search shown, again, ordered on the database by a column of the article record (a
    // click on the column's caption); false when it is no such column or no search is shown.
    bool OrdinaPer(const QString& campo, bool discendente);
    void EdFiltroChange(const QString& testo);
    // Keys of the boxes and the grid; true when handled.
    bool EdFiltroKeyDown(int key);
    bool GViewKeyDown(int key);
    void GViewKeyPress(const QString& testo);
    // Adds the current article to the selection or removes it.
    void GViewCellDblClick(const QModelIndex& index);
    // The article XML of one result row (priced by the active sheets); empty when none.
    QString TestoTrascinamento(const QModelIndex& index);
    // The status text after each fetch (once the hit count is known).
    void AggiornaStato();
    // True while the hit count of the last search is still being computed: the first rows are
    // shown, the status text follows with the count.
    bool ConteggioInAttesa() const { return attesaConteggio_; }
    // "S" when the article is in the selection for this group.
    QString Selezionato(const QString& siglacodice);
    // Computes the selection marks of the fetched rows again (after a change elsewhere).
    void AggiornaSelezionati();

    // The selection tables (the data module's); tests may give others.
    static kelvara::TSelezioneSchede* SelezioneEsterna;
    kelvara::TSelezioneSchede* Selezione() const;
    // The main window's count of selected articles.
    std::function<void()> SettaNumeroSelezionati;
    // The bar height written back to the main window.
    std::function<void(const QString&)> ScriviAltezzaBarra;

    // --- handlers ---
    void Salvaimpostazionecolonne1Click(int tag);
    void TopBarraDblClick();
    void TopBarraResize();
    void cxSplitter1Moved();
    void ImpostaAltezzaBarra(int altezza);

    // The "Codice 2" column as the main window keeps it when the page closes.
    struct Colonna {
        bool Visible = false;
        int Width = 90;
    };
    Colonna GViewCODICE2;

    QString NomeListino;
    bool ModificaEdit = false;
    int AltezzaTopBarra = 16;
    // The code and the count of the searches run.
    QString UltimaRicerca;
    int NumeroRicerche = 0;
    // Hit count of the last search (-1 when it failed; 0 while it is being counted).
    int UltimoRisultato = 0;

    // --- components ---
    QWidget* TopBarra = nullptr;
    QLabel* EtichettaCodice = nullptr; // "SIGLA/CODICE/BARCODE"
    QLabel* EtichettaFiltro = nullptr; // "FILTRO AGGIUNTIVO (DESCR.)"
    QComboBox* EdCodice = nullptr;
    QLineEdit* EdFiltro = nullptr;
    QToolButton* BCerca0 = nullptr;
    QToolButton* BCerca = nullptr;
    QCheckBox* CBMetel = nullptr;
    QSplitter* cxSplitter1 = nullptr;
    kv::GridView* GrigliaListino = nullptr;
    kv::GridView* GView = nullptr; // the grid's table view: the grid itself
    QLabel* StatusBarra = nullptr;
    QMenu* PopGriglia = nullptr;
    std::unique_ptr<kv::SqlQuery> QueryLis;
    kv::QueryGridModel* Modello = nullptr;

    // Writes the standard layout of the wholesaler groups ("GrigliaLis_Kelvara.ini", shipped
    // beside the executable): the default columns of a wholesaler list. False when not written.
    static bool ScriviLayoutStandard(const QString& path);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void CostruisciGriglia();
    void NascondiColonneMetel();
    bool EdizioneGrossista() const;
    QString progetto() const;
    void FontBarra(int pt);
    int larghezzaFiltro_ = 0; // the description box's width in this font

    // The article record as the grid's fields before the first search.
    kv::MemTable campiVuoti_;
    // Keys of the selection (group + code), rebuilt when the selection changed.
    QSet<QString> chiaviSelezione_;
    bool chiaviValide_ = false;
    std::vector<QMetaObject::Connection> linkSelezione_;
    kelvara::TSelezioneSchede* selCollegata_ = nullptr;
    void collegaSelezione();

    // The hit count of the search shown: known at once when its rows have all been read with
    // the first screen, otherwise counted on a second attachment while the rows are shown.
    void ConteggioNoto(int conteggio);
    void ContaDopo();
    kelvara::IstruzioniRicerca ricerca_; // the search shown
    // Groups of the grid worked out by the database over the search shown.
    std::unique_ptr<kelvara::TGruppiRicerca> gruppi_;
    std::unique_ptr<kelvara::TConteggioRicerca> conteggio_;
    int numeroConteggio_ = 0;
    bool attesaConteggio_ = false;
};
