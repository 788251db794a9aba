#pragma once
// Pictures of windows for looking at them (PNG files under the build folder's "screenshots"),
// and the check that a grid shows its cells whole: no text of a column wider than the room
// the style leaves in its cells (the text's width by the column's font metrics).
#include <QSet>
#include <QString>
#include <QStringList>

class QTreeWidget;
class QWidget;

namespace kv {
class GridView;
}

namespace kvtest {

// The folder of the pictures: <build folder>/screenshots (made when missing).
QString CartellaSchermate();
// Grabs a window (shown and laid out first) and writes it as <name>.png; false when the picture
// is one flat colour or cannot be written.
bool SalvaSchermata(QWidget& w, const QString& nome);

// The cells and captions of a grid's shown columns that do not fit their column, as
// "FIELD[row]: text" (captions as "FIELD[caption]: text"); empty when everything fits. Columns
// of free text (names, descriptions), named by field, are left out while the columns fill the
// view (they are the ones that give up room); where the view is wider than its columns they
// are checked as well. Check boxes, pictures and progress bars show no text. The focused row is measured in bold, as it is drawn.
QStringList CelleTroncate(const kv::GridView& g, const QSet<QString>& testoLibero = {});
// The same for the columns of a tree (navigator), by column index.
QStringList CelleTroncate(const QTreeWidget& t, const QList<int>& colonne);

} // namespace kvtest
