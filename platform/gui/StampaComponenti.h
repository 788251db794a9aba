#pragma once
// Printing any item view: the rows of a grid (what its model shows, in the columns the view shows and
// in their order) as a document with the title above, shown in a print preview from which the
// user prints.
#include <QString>
#include <memory>

class QAbstractItemView;
class QPrinter;
class QTextDocument;

namespace kv {

// The document of a grid's rows: a title, the header and one table row per model row (the
// children of a tree follow their parent, indented).
std::unique_ptr<QTextDocument> documentoGriglia(QAbstractItemView* grid, const QString& title);
// Prints the grid's rows on a printer (a PDF file printer in tests).
void stampaGriglia(QAbstractItemView* grid, const QString& title, QPrinter* printer);

} // namespace kv

// The print preview of a grid, maximized, titled Titolo; tipo is not used. Never reports an
// error: a grid that cannot be printed shows nothing.
void StampaComponenti(QAbstractItemView* C, const QString& Titolo, int tipo = 0);
