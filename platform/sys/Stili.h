#pragma once
// The style index and the styles derived from it, without the widgets: Stile_1 (a panel style)
// picks the menu, toolbar, page-control and status/navigation-bar styles by one table. The data
// module keeps the numbers; platform/gui/Theme.h turns them into looks.

namespace kv {

// Stile_1 (the style index, a panel style) and Stile_2..Stile_5, derived from it.
struct Stili {
    int stile1 = 8;  // panel styler
    int stile2 = 4;  // menu styler
    int stile3 = 4;  // toolbar styler
    int stile4 = 4;  // page-control styler
    int stile5 = 4;  // status bar and navigation bar
};

namespace theme {

// Stile_2..Stile_5 from Stile_1 by the table of derived styles; an index without a row
// (2, 3, 4, 6, 7, 11, 12, 13, out of range) leaves them as they were.
void deriveStyles(Stili& stili);
// The same on the five numbers a window or the data module keeps as its own fields.
void deriveStyles(int stile1, int& stile2, int& stile3, int& stile4, int& stile5);

} // namespace theme
} // namespace kv
