#pragma once
// The pieces the price-list windows share: the "search a list by description"
// block, the pair of update/interrupt buttons (and the two together as an update
// window's commands), the selection items of the grid's pop-up menu, the rows
// those items work on, the grid's column layout and search condition, the
// outcome picture of a row's ESITO cell and the progress bar drawn in its
// AVANZAMENTO cell.

#include <QString>
#include <QStyledItemDelegate>
#include <QVariantList>
#include <functional>
#include <initializer_list>

class QHBoxLayout;
class QLineEdit;
class QMenu;
class QObject;
class QPushButton;
class QStyleOptionViewItem;
class QVBoxLayout;
class QWidget;

namespace kv {
class GridView;
class MemTable;
} // namespace kv

namespace kelvara {

// Adds to `dentro` the caption and, under it, the search field (named
// "Filtro3") beside its button. The widgets belong to `parent`; `allungamento`
// is the stretch the field takes in its row.
void CreaRigaRicerca(QVBoxLayout* dentro, QWidget* parent, const QString& didascalia, const QString& testoBottone,
                     int allungamento, QLineEdit*& campo, QPushButton*& bottone);

// The " Aggiorna" and "Interrompi" buttons (named "BAggiorna", "BInterrompi");
// the caller lays them out.
void CreaBottoniAggiorna(QWidget* parent, QPushButton*& aggiorna, QPushButton*& interrompi);

// The commands of an update window: the search field "Filtro3" with its button, and the
// " Aggiorna" / "Interrompi" buttons. The windows inherit them, so each names them as its own.
struct TComandiAggiornamento {
    QLineEdit* Filtro3 = nullptr;
    QPushButton* Filtro3Bottone = nullptr;
    QPushButton* BAggiorna = nullptr;
    QPushButton* BInterrompi = nullptr;

    // The search block (CreaRigaRicerca, the field at its natural stretch) and, after it, the two
    // buttons (CreaBottoniAggiorna) at the end of `riga`; the search block takes the row's spare
    // width. The widgets belong to `parent`.
    void AccodaComandi(QHBoxLayout* riga, QWidget* parent, const QString& didascalia, const QString& testoBottone);
    // While `contesto` lives: the field's button and Enter in the field call `cerca`, the two
    // buttons `aggiorna` and `interrompi`.
    void CollegaComandi(QObject* contesto, const std::function<void()>& cerca, const std::function<void()>& aggiorna,
                        const std::function<void()>& interrompi);
};

// Adds "Seleziona tutto", "Deseleziona tutto", a separator and "Inverti selezione";
// each calls `scelta` with its selection mode (1 all, 2 none, 3 inverted) while
// `contesto` lives.
void AggiungiVociSelezione(QMenu* menu, QObject* contesto, const std::function<void(int)>& scelta);

// The values of the field `campo` in the rows of the grid that "Seleziona tutto"
// works on: the rows selected in the grid when more than one is selected, otherwise
// every row the grid shows. Group rows and hidden rows are left out, and every value
// comes once, in the order of the grid.
QVariantList ValoriRigheGriglia(const kv::GridView* vista, const QString& campo);

// Marks rows of an update window's table through SelezionaRighe with the window's
// grid: mode 1 ticks the rows of ValoriRigheGriglia (never a row the grid hides),
// 2 unticks and 3 inverts every row of the table. Without a grid, mode 1 ticks
// every row.
void SelezionaRigheGriglia(kv::MemTable& T, int quale, const kv::GridView* vista, const QString& campo);

// A column of an update window's grid: its field, caption (empty: none) and designed width.
struct ColonnaGriglia {
    const char* campo;
    const char* caption;
    int larghezza;
};
// Gives the columns (created when missing, in this order) their captions and the designed widths
// in the grid's font, never narrower than the caption and the values need.
void DisponiColonneGriglia(kv::GridView& vista, std::initializer_list<ColonnaGriglia> colonne);

// The filter condition of the search box: the text, trimmed and upper-cased, must occur in one
// of the fields (upper-cased). A text of blanks only is found nowhere ("0 = 1"). The text goes in
// as one quoted literal, so it can only be compared, never change the condition.
QString CondizioneTestoCercato(const QString& testo, const QStringList& campi);

// The outcome cell of an update window's grid: "S" (done) or "N" (failed) drawn as the picture of
// `vista`'s style, 16 pixels, centred at the top of the cell, in place of the text; any other
// value is left as it is.
void DisegnaEsito(QStyleOptionViewItem& o, const QString& esito, const QWidget* vista);

// Draws the cells of a percentage field (0 to 100) as a bar of lit segments, green
// at the start and lime at the end, without text, over the cell's usual background.
// Cells of other fields are handed to the grid's own drawing.
class TBarraAvanzamento : public QStyledItemDelegate {
    Q_OBJECT
public:
    TBarraAvanzamento(kv::GridView* vista, const QString& campo);

    // Puts the bar on the column of `campo` of the grid (the grid must have the column).
    static TBarraAvanzamento* Installa(kv::GridView* vista, const QString& campo);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The segments of a bar in `area` for `percentuale`: how many fit, how many are lit.
    static void Segmenti(const QRect& area, int percentuale, int& totale, int& accesi);

private:
    kv::GridView* vista_;
    QString campo_;
};

} // namespace kelvara
