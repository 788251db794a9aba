#pragma once
// Column widths that fit the font in use. The windows' widths are designed in pixels for an
// 8-point Tahoma, about 5 pixels per average character; with another font they are scaled by
// the ratio of its average character width to those 5 pixels, and never made narrower than
// the caption and the widest formatted value of the column need (dates in full, numbers with
// their decimals, codes up to 16 characters).
#include "platform/data/DataSet.h"

#include <QString>

class QFont;
class QHeaderView;
class QWidget;

namespace kv {

class GridColumn;
class GridView;

namespace widths {

// Average character width of the font the widths were designed for.
constexpr double kDesignCharWidth = 5.0;
// Longest code a column is made wide enough for.
constexpr int kCodeCap = 16;

// The ratio of a font's average character width to the design font's.
double scale(const QFont& font);
// A designed width in this font.
int scaled(int designPx, const QFont& font);
// Width a cell needs to show a text whole in a view (the style's text margins and the grid
// line included); measured with the bold font when `bold` (the focused row is bold).
int forCell(const QString& text, const QWidget* view, bool bold = true);
// Width a header section needs to show a caption whole.
int forHeader(const QString& caption, const QHeaderView* header);
// Width a check-box cell needs.
int forCheckBox(const QWidget* view);
// The widest text a value of a field shows: a date in its format, a number with its decimals
// and thousands, a code of the field's length up to kCodeCap; empty for pictures and free text.
QString widestValue(FieldType type, int size, const QString& displayFormat);

// The width of a grid column designed `designPx` wide: scaled to the view's font, at least what
// its caption and its widest value need.
int forColumn(const GridView& view, const GridColumn& column, int designPx);
// Sets a column to that width.
void apply(GridView& view, GridColumn* column, int designPx);

} // namespace widths
} // namespace kv
