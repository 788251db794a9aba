// Column widths scaled from the design font and kept wide enough for captions and values.
#include "platform/gui/ColumnWidths.h"

#include "platform/gui/GridModel.h"
#include "platform/gui/GridView.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>
#include <cmath>

namespace kv::widths {
namespace {

// Without a widget the application's style is measured.
const QStyle* styleOf(const QWidget* w) { return w ? w->style() : QApplication::style(); }

} // namespace

double scale(const QFont& font) {
    const int avg = QFontMetrics(font).averageCharWidth();
    // Example: an average width of 7 pixels gives 7 / 5 = 1.4; a font that reports 0 keeps the
    // design widths.
    return avg > 0 ? avg / kDesignCharWidth : 1.0;
}

int scaled(int designPx, const QFont& font) {
    // Zero and negative widths are returned unchanged. With a scale of 1.4, a design width of 80
    // gives 112.
    if (designPx <= 0) return designPx;
    return int(std::lround(designPx * scale(font)));
}

int forCell(const QString& text, const QWidget* view, bool bold) {
    QFont f = view ? view->font() : QApplication::font();
    if (bold) f.setBold(true);
    // The delegate keeps a focus-frame margin plus one pixel on each side; the grid line takes one.
    const int margin = styleOf(view)->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    // The focus-frame margin plus one on each side, one pixel for the grid line and 2 more.
    return QFontMetrics(f).horizontalAdvance(text) + 2 * margin + 1 + 2;
}

int forHeader(const QString& caption, const QHeaderView* header) {
    const QFont f = header ? header->font() : QApplication::font();
    const int margin = styleOf(header)->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    // Leading and trailing spaces of the caption are not measured.
    return QFontMetrics(f).horizontalAdvance(caption.trimmed()) + 2 * margin + 4;
}

int forCheckBox(const QWidget* view) {
    const int margin = styleOf(view)->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    return styleOf(view)->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, view) + 2 * margin + 1 + 2;
}

QString widestValue(FieldType type, int size, const QString& displayFormat) {
    switch (type) {
    case FieldType::Date:
    case FieldType::DateTime:
        // Day 28 and month 12 give two digits in each place. DateTime fields are measured as a
        // date only.
        return formatGridValue(QDate(2000, 12, 28), FieldType::Date, displayFormat);
    case FieldType::Money:
        // Without a format of their own, money is measured with thousands and two decimals, and
        // floats with two decimals.
        return formatGridValue(99999.99, type, displayFormat.isEmpty() ? QStringLiteral("#,##0.00") : displayFormat);
    case FieldType::Float:
        return formatGridValue(999.99, type, displayFormat.isEmpty() ? QStringLiteral("0.00") : displayFormat);
    case FieldType::Integer:
    case FieldType::LargeInt:
        // Without a format, integers are measured as five nines and are not formatted at all.
        return displayFormat.isEmpty() ? QStringLiteral("99999") : formatGridValue(99999, type, displayFormat);
    case FieldType::String:
        // A code is measured as zeros, at most kCodeCap of them: a field of size 40 gives 16, size
        // 0 gives an empty text and so no value width.
        return QString(std::min(size, kCodeCap), QLatin1Char('0'));
    default:
        return {};
    }
}

int forColumn(const GridView& view, const GridColumn& column, int designPx) {
    int w = scaled(designPx, view.font());
    w = std::max(w, forHeader(column.caption(), view.horizontalHeader()));
    const GridModelBase* m = column.model();
    // Check boxes return before any value is measured; pictures and colours are sized by their
    // caption only.
    if (column.kind() == GridColumnKind::CheckBox) return std::max(w, forCheckBox(&view));
    if (column.kind() == GridColumnKind::Picture || column.kind() == GridColumnKind::Colour) return w;
    // Calculated columns and columns bound to no field are sized by caption only; the column's own
    // format overrides the field's.
    if (m && column.fieldIndex() >= 0 && !column.calculated()) {
        const FieldDef& f = m->field(column.fieldIndex());
        const QString fmt = column.displayFormat().isEmpty() ? f.displayFormat : column.displayFormat();
        const QString widest = widestValue(f.type, f.size, fmt);
        if (!widest.isEmpty()) w = std::max(w, forCell(widest, &view));
    }
    return w;
}

void apply(GridView& view, GridColumn* column, int designPx) {
    // A null column is ignored.
    if (column) column->setWidth(forColumn(view, *column, designPx));
}

} // namespace kv::widths
