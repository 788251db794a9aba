/*
 * Turns an item view's model into HTML and loads it into a QTextDocument that prints on any
 * QPrinter. The visible columns, in visual order, become header cells, and rows are walked
 * depth-first so that tree children follow their parent. StampaComponenti sends the module's
 * GridView to its own preview. Every other view gets a QPrintPreviewDialog that asks stampaGriglia
 * to redraw the pages whenever the dialog needs them.
 */
#include "platform/gui/StampaComponenti.h"

#include "platform/gui/GridPrint.h"
#include "platform/gui/GridView.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QHeaderView>
#include <QPrintPreviewDialog>

#include "platform/gui/AnteprimaStampa.h"
#include <QPrinter>
#include <QTableView>
#include <QTextDocument>
#include <QTreeView>
#include <vector>

namespace kv {

namespace {

// The columns the view shows, in their visual order.
std::vector<int> colonneVisibili(QAbstractItemView* grid, const QAbstractItemModel* model) {
    QHeaderView* header = nullptr;
    if (auto* t = qobject_cast<QTableView*>(grid)) header = t->horizontalHeader();
    else if (auto* t = qobject_cast<QTreeView*>(grid)) header = t->header();
    std::vector<int> cols;
    const int n = model->columnCount();
    // The header is used only when it has one section per model column; otherwise every column is
    // printed in model order.
    if (header && header->count() == n) {
        for (int v = 0; v < n; ++v) {
            // logicalIndex turns the visual position v into the model column, so moved columns
            // print where the user sees them.
            const int logical = header->logicalIndex(v);
            if (logical >= 0 && !header->isSectionHidden(logical)) cols.push_back(logical);
        }
    } else {
        for (int c = 0; c < n; ++c) cols.push_back(c);
    }
    return cols;
}

QString allineamento(const QVariant& a) {
    if (!a.isValid()) return {};
    const auto f = Qt::Alignment(a.toInt());
    // Right wins over centre when both bits are set; left and justified alignments add no
    // attribute.
    if (f & Qt::AlignRight) return QStringLiteral(" align=\"right\"");
    if (f & Qt::AlignHCenter) return QStringLiteral(" align=\"center\"");
    return {};
}

void righe(const QAbstractItemModel* model, const QModelIndex& parent, const std::vector<int>& cols, int livello,
           QString& html) {
    const int n = model->rowCount(parent);
    for (int r = 0; r < n; ++r) {
        html += QStringLiteral("<tr>");
        bool primo = true;
        for (int c : cols) {
            const QModelIndex i = model->index(r, c, parent);
            QString testo = model->data(i, Qt::DisplayRole).toString().toHtmlEscaped();
            // Non-breaking spaces survive HTML whitespace collapsing. A row two levels deep gets 8
            // of them in its first shown column, which may not be column 0.
            if (primo && livello > 0) testo.prepend(QString(livello * 4, QChar(0x00A0)));
            primo = false;
            html += QStringLiteral("<td%1>%2</td>").arg(allineamento(model->data(i, Qt::TextAlignmentRole)), testo);
        }
        html += QStringLiteral("</tr>\n");
        // Child rows are fetched under the row's column-0 index and written right after it.
        const QModelIndex first = model->index(r, 0, parent);
        if (model->hasChildren(first)) righe(model, first, cols, livello + 1, html);
    }
}

} // namespace

std::unique_ptr<QTextDocument> documentoGriglia(QAbstractItemView* grid, const QString& title) {
    auto doc = std::make_unique<QTextDocument>();
    QString html = QStringLiteral("<html><body><h3>%1</h3>").arg(title.toHtmlEscaped());
    // Without a view or a model, the document holds only the title.
    const QAbstractItemModel* model = grid ? grid->model() : nullptr;
    if (model) {
        const std::vector<int> cols = colonneVisibili(grid, model);
        html += QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\" width=\"100%\"><thead><tr>");
        for (int c : cols)
            html += QStringLiteral("<th>%1</th>")
                        .arg(model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString().toHtmlEscaped());
        html += QStringLiteral("</tr></thead>\n");
        righe(model, QModelIndex(), cols, 0, html);
        html += QStringLiteral("</table>");
    }
    html += QStringLiteral("</body></html>");
    doc->setHtml(html);
    doc->setMetaInformation(QTextDocument::DocumentTitle, title);
    return doc;
}

void stampaGriglia(QAbstractItemView* grid, const QString& title, QPrinter* printer) {
    if (!printer) return;
    printer->setDocName(title);
    documentoGriglia(grid, title)->print(printer);
}

} // namespace kv

void StampaComponenti(QAbstractItemView* C, const QString& Titolo, int) {
    try {
        if (!C) return;
        // Our own grids print with their column widths, reading a paged cursor to its end.
        if (auto* grid = qobject_cast<kv::GridView*>(C)) {
            kv::showGridPrintPreview(*grid, Titolo, C->window());
            return;
        }
        QPrinter printer(QPrinter::HighResolution);
        printer.setDocName(Titolo);
        QPrintPreviewDialog preview(&printer, C->window());
        preview.setObjectName(QStringLiteral("StampaComponenti"));
        preview.setWindowTitle(Titolo);
        // The preview can ask for the pages more than once. The references the lambda captures
        // stay valid because exec returns only after the dialog closes.
        QObject::connect(&preview, &QPrintPreviewDialog::paintRequested,
                         [&](QPrinter* p) { kv::stampaGriglia(C, Titolo, p); });
        kv::zoomAnteprimaInItaliano(preview);
        // OR-ing keeps any other state flags the dialog already has.
        preview.setWindowState(preview.windowState() | Qt::WindowMaximized);
        preview.exec();
    } catch (...) {
        // The print preview never reports an error.
    }
}
