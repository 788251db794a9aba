// Printing a grid: its shown columns scaled to the page, a title, headers repeated on every page.
#include "platform/gui/GridPrint.h"

#include "platform/gui/GridGroupModel.h"
#include "platform/gui/GridQueryModel.h"
#include "platform/gui/GridView.h"

#include <QPainter>
#include <QPrintPreviewDialog>

#include "platform/gui/AnteprimaStampa.h"
#include <QPrinter>
#include <exception>

namespace kv {

// Returns the number of pages drawn: 1 for a single page, or 0 when there is no model, the page is
// empty, or no shown column has a positive width. The count grows by one each time newPage is
// called.
int paintGrid(GridView& view, QPainter& painter, const QRect& page, const QString& title,
              const std::function<void()>& newPage) {
    GridModelBase* model = view.gridModel();
    if (!model || page.isEmpty()) return 0;
    // A query model is read to its end first, so every row prints, not only the rows fetched so
    // far.
    if (auto* q = qobject_cast<QueryGridModel*>(model)) q->fetchAll();
    auto* grouped = dynamic_cast<GridGroupedRows*>(model);

    std::vector<GridColumn*> cols;
    int total = 0;
    for (GridColumn* c : view.columnsInOrder())
        if (view.columnShown(c) && c->width() > 0) {
            cols.push_back(c);
            total += c->width();
        }
    if (cols.empty()) return 0;
    // Screen pixels to page units, never wider than the page.
    const double screenToPage = double(painter.device()->logicalDpiX()) / double(view.logicalDpiX());
    // Example: a 1200 dpi printer against a 96 dpi screen gives 12.5; columns totalling 1000
    // pixels on a page 9000 units wide give 9, so the scale is 9.
    const double scale = std::min(screenToPage, double(page.width()) / double(total));

    // Shrunk to the page width, the text shrinks with the columns.
    QFont font = view.font();
    // In that example the font is scaled by 9 / 12.5 = 0.72, so 10 pt becomes 7.2 pt, and never
    // less than 4 pt. A font sized in pixels keeps its size.
    if (scale < screenToPage && font.pointSizeF() > 0)
        font.setPointSizeF(std::max(4.0, font.pointSizeF() * scale / screenToPage));
    painter.setFont(font);
    // Every row, header included, is 1.4 times the font's line height for the whole print.
    const int rowH = int(painter.fontMetrics().height() * 1.4);
    QFont bold = font;
    bold.setBold(true);
    QFont titleFont = font;
    // The title is 1.5 times the text size, or 14 pt when the font has no point size.
    titleFont.setPointSizeF(font.pointSizeF() > 0 ? font.pointSizeF() * 1.5 : 14);
    titleFont.setBold(true);

    int pages = 1;
    int y = page.top();
    // Draws at the current y and moves y down by one row. It captures y by reference and leaves
    // the normal font set for the rows that follow.
    auto header = [&] {
        painter.setFont(bold);
        double x = page.left();
        for (GridColumn* c : cols) {
            const QRectF r(x, y, c->width() * scale, rowH);
            painter.fillRect(r, QColor(230, 230, 230));
            painter.drawRect(r);
            // A caption longer than its column is cut with an ellipsis, never run into the next one.
            const QRectF testo = r.adjusted(2, 0, -2, 0);
            painter.drawText(testo, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                             painter.fontMetrics().elidedText(c->caption(), Qt::ElideRight, int(testo.width())));
            x += c->width() * scale;
        }
        y += rowH;
        painter.setFont(font);
    };
    // The title is drawn before the loop, so only the first page has it, in a band two lines high.
    if (!title.isEmpty()) {
        painter.setFont(titleFont);
        const int h = painter.fontMetrics().height() * 2;
        painter.drawText(QRect(page.left(), y, page.width(), h), Qt::AlignLeft | Qt::AlignVCenter, title);
        y += h;
        painter.setFont(font);
    }
    header();
    const int rows = model->rowCount();
    for (int r = 0; r < rows; ++r) {
        // A row that would cross the bottom edge opens a new page first, and the captions are
        // repeated at its top.
        if (y + rowH > page.bottom()) {
            if (newPage) newPage();
            ++pages;
            y = page.top();
            header();
        }
        double x = page.left();
        // A group row is one band across all shown columns, holding the model's text for column 0.
        if (grouped && grouped->isGroupRow(r)) {
            const QRectF band(x, y, total * scale, rowH);
            painter.fillRect(band, QColor(240, 240, 240));
            painter.setFont(bold);
            painter.drawText(band.adjusted(2, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft,
                             model->data(model->index(r, 0)).toString());
            painter.setFont(font);
            y += rowH;
            continue;
        }
        for (GridColumn* c : cols) {
            // The view's column order can differ from the model's, so each cell is looked up by
            // the column's logical index.
            const int logical = model->columnOf(c);
            const QModelIndex idx = model->index(r, logical);
            const QRectF cell(x, y, c->width() * scale, rowH);
            painter.drawLine(cell.bottomLeft(), cell.bottomRight());
            // A check box prints as a square half the smaller cell side, crossed when the value is
            // checked.
            if (c->kind() == GridColumnKind::CheckBox) {
                const double s = std::min(cell.height(), cell.width()) * 0.5;
                const QRectF box(cell.center().x() - s / 2, cell.center().y() - s / 2, s, s);
                painter.drawRect(box);
                if (idx.data(GridModelBase::CheckedRole).toBool()) {
                    painter.drawLine(box.topLeft(), box.bottomRight());
                    painter.drawLine(box.topRight(), box.bottomLeft());
                }
            } else {
                // Only the horizontal part of the model's alignment is kept; text is always
                // centred vertically.
                const int align = idx.data(Qt::TextAlignmentRole).toInt();
                const QRectF testo = cell.adjusted(2, 0, -2, 0);
                painter.drawText(testo, (align & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter | Qt::TextSingleLine,
                                 painter.fontMetrics().elidedText(model->displayText(r, logical), Qt::ElideRight,
                                                                  int(testo.width())));
            }
            x += c->width() * scale;
        }
        y += rowH;
    }
    return pages;
}

int printGrid(GridView& view, QPrinter& printer, const QString& title) {
    QPainter painter;
    if (!painter.begin(&printer)) return 0;
    // The paintable rectangle is moved to the origin, because the painter's coordinates start at
    // its top-left corner.
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution()).translated(
        -printer.pageLayout().paintRectPixels(printer.resolution()).topLeft());
    const int pages = paintGrid(view, painter, page, title, [&] { printer.newPage(); });
    painter.end();
    return pages;
}

void showGridPrintPreview(GridView& view, const QString& title, QWidget* parent) {
    try {
        QPrinter printer(QPrinter::HighResolution);
        printer.setDocName(title);
        // With no parent given, the preview belongs to the view's window.
        QPrintPreviewDialog dlg(&printer, parent ? parent : view.window());
        dlg.setWindowTitle(title);
        // The preview emits paintRequested whenever it needs its pages again, so the grid is
        // printed anew each time. The lambda captures view and title by reference and runs only
        // during exec().
        QObject::connect(&dlg, &QPrintPreviewDialog::paintRequested, &dlg,
                         [&](QPrinter* p) { printGrid(view, *p, title); });
        zoomAnteprimaInItaliano(dlg);
        dlg.setWindowState(dlg.windowState() | Qt::WindowMaximized);
        dlg.exec();
    } catch (const std::exception&) {
        // The preview never reports an error.
    }
}

} // namespace kv
