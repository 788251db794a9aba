#pragma once
// Printing a grid: the shown columns in their order and width (scaled down to the page when
// wider), every row of the model (a paged cursor is read to its end first), the column captions
// repeated on each page, and a title over the first page.
#include <QRect>
#include <QString>
#include <functional>

class QPainter;
class QPrinter;
class QWidget;

namespace kv {

class GridView;

// Prints the grid on a printer that is set up and not yet begun; the number of pages printed
// (0 when the printer cannot start).
int printGrid(GridView& view, QPrinter& printer, const QString& title);
// Draws the grid on pages of `pageRect` through `painter`, calling `newPage` between pages.
int paintGrid(GridView& view, QPainter& painter, const QRect& pageRect, const QString& title,
              const std::function<void()>& newPage);
// Shows the print preview of the grid (maximized, modal); errors are not reported.
void showGridPrintPreview(GridView& view, const QString& title, QWidget* parent = nullptr);

} // namespace kv
