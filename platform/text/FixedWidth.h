#pragma once
// Texts written into fixed-width fields. A row of a fixed-width file is one line of fixed
// columns: a line break inside a value would make a line reader see two rows, and a tab or
// another control character shifts what a viewer shows. In such a field every control
// character (line feed, carriage return, tab, form feed, the C1 controls, the Unicode line and
// paragraph separators) is written as a blank, so the value keeps its length and the row its
// columns.
#include <QString>

namespace kv {

// The text with every control character as a blank (same length).
QString blankControls(const QString& text);

} // namespace kv
