// Window pictures for the eye, and the check that grid cells are shown whole.
#include "tests/support/Schermate.h"

#include "platform/gui/GridModel.h"
#include "platform/gui/GridView.h"

#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QHeaderView>
#include <QImage>
#include <QPixmap>
#include <QStyle>
#include <QTreeWidget>

namespace kvtest {
namespace {

// Room a delegate leaves for the text of a cell of `larghezza` pixels: the grid line, then the
// focus-frame margin and one pixel on each side.
int spazioTesto(const QWidget& view, int larghezza, bool griglia) {
    // If the style reports a margin of 1, margine is 2, and a 100-pixel column with grid lines
    // leaves 100 - 1 - 4 = 95 pixels for text.
    const int margine = view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1;
    return larghezza - (griglia ? 1 : 0) - 2 * margine;
}

// A null image counts as flat, so a failed grab is never written.
bool piatta(const QImage& img) {
    if (img.isNull()) return true;
    // Every fifth pixel in both directions is compared with the pixel at half the width and a
    // third of the height; one difference means the picture has content.
    const QRgb primo = img.pixel(img.width() / 2, img.height() / 3);
    for (int y = 0; y < img.height(); y += 5)
        for (int x = 0; x < img.width(); x += 5)
            if (img.pixel(x, y) != primo) return false;
    return true;
}

} // namespace

QString CartellaSchermate() {
    QString base = qEnvironmentVariable("KELVARA_BUILD_DIR");
    if (base.isEmpty()) base = QDir::currentPath();
    const QString dir = base + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    return dir;
}

bool SalvaSchermata(QWidget& w, const QString& nome) {
    if (!w.isVisible()) w.show();
    // Three rounds of pending events let the show, layout and paint events reach the widget before
    // it is grabbed.
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    const QImage img = w.grab().toImage();
    if (piatta(img)) return false;
    return img.save(CartellaSchermate() + u'/' + nome + QStringLiteral(".png"));
}

QStringList CelleTroncate(const kv::GridView& g, const QSet<QString>& testoLibero) {
    QStringList out;
    const kv::GridModelBase* m = g.gridModel();
    if (!m) return out;
    QFont normale = g.font();
    QFont grassetto = normale;
    grassetto.setBold(true);
    const QFontMetrics fmHeader(g.horizontalHeader()->font());
    const int margineHeader = g.style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, g.horizontalHeader());
    // The current row's number, or -1 when there is none, so that no row is measured in bold.
    const int corrente = g.currentIndex().isValid() ? g.currentIndex().row() : -1;
    // A column of free text may be cut only where the grid has no room left for it: with the
    // view wider than its columns, the free room could have shown the text whole.
    const bool spazioLibero = g.viewport()->width() - g.horizontalHeader()->length() > 2;
    for (int c = 0; c < m->columnTotal(); ++c) {
        const kv::GridColumn* col = m->column(c);
        // A column with no definition, hidden by the view or not shown by the grid is skipped
        // whole, caption included.
        if (!col || g.isColumnHidden(c) || !g.columnShown(col)) continue;
        const QString campo = col->fieldName().toUpper();
        // Fields are matched by upper-cased name, so the free-text set must hold upper-case names.
        if (testoLibero.contains(campo) && !spazioLibero) continue;
        const int larghezza = g.columnWidth(c);
        // A caption is checked only while the header is visible: trimmed, it must fit the column
        // width less the header margin on both sides.
        if (!g.horizontalHeader()->isHidden() &&
            fmHeader.horizontalAdvance(col->caption().trimmed()) > larghezza - 2 * margineHeader)
            out << campo + QStringLiteral("[caption]: ") + col->caption();
        const auto kind = col->kind();
        // For check-box, picture and colour columns only the caption is checked; their cells are
        // not measured.
        if (kind == kv::GridColumnKind::CheckBox || kind == kv::GridColumnKind::Picture ||
            kind == kv::GridColumnKind::Colour)
            continue;
        const int spazio = spazioTesto(g, larghezza, g.showGrid());
        for (int r = 0; r < m->rowCount(); ++r) {
            const QModelIndex i = m->index(r, c);
            // Group rows are never measured, and empty cells are skipped below.
            if (i.data(kv::GridModelBase::GroupRowRole).toBool()) continue;
            const QString testo = i.data(Qt::DisplayRole).toString();
            if (testo.isEmpty()) continue;
            // The current row is measured in bold only when the grid draws it bold.
            const QFontMetrics fm(r == corrente && g.boldFocusedRow() ? grassetto : normale);
            if (fm.horizontalAdvance(testo) > spazio)
                out << campo + QStringLiteral("[%1]: ").arg(r) + testo;
        }
    }
    return out;
}

// Only the children of top-level items are measured, all in bold. The row number in the result is
// the child's index within its group, so the same number can appear for different groups.
QStringList CelleTroncate(const QTreeWidget& t, const QList<int>& colonne) {
    QStringList out;
    QFont grassetto = t.font();
    grassetto.setBold(true);
    const QFontMetrics fm(grassetto);
    for (int i = 0; i < t.topLevelItemCount(); ++i) {
        const QTreeWidgetItem* g = t.topLevelItem(i);
        for (int j = 0; j < g->childCount(); ++j)
            for (int c : colonne) {
                if (t.isColumnHidden(c)) continue;
                const QTreeWidgetItem* it = g->child(j);
                const QRect r = t.visualRect(t.model()->index(j, c, t.model()->index(i, 0)));
                // When the child cell has no valid visual rectangle, the column's width is used
                // instead.
                const int larghezza = r.isValid() ? r.width() : t.columnWidth(c);
                if (!it->text(c).isEmpty() && fm.horizontalAdvance(it->text(c)) > spazioTesto(t, larghezza, false))
                    out << QStringLiteral("%1[%2]: ").arg(c).arg(j) + it->text(c);
            }
    }
    return out;
}

} // namespace kvtest
