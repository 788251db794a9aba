// Styles of the data module: the style index turned into the positions of the menu, toolbar,
// page-control and status/navigation-bar styles. The widget layer applies them.
#include "database/UDMQuillon.h"

void TDMQuillon::SettaStili() {
    struct Riga {
        int indice, menu, toolbar, pager, barra;
    };
    static const Riga tabella[] = {
        {0, 3, 6, 6, 6},      {1, 10, 7, 7, 7},     {5, 2, 2, 2, 2},      {8, 4, 4, 4, 4},
        {9, 5, 5, 14, 5},     {10, 9, 7, 7, 7},     {14, 8, 11, 10, 10},  {15, 10, 12, 11, 11},
        {16, 11, 13, 12, 12}, {17, 12, 14, 13, 13}, {18, 7, 15, 14, 14},  {19, 14, 16, 15, 15},
    };
    for (const Riga& r : tabella)
        if (r.indice == Stile_1) {
            Stile_2 = r.menu;
            Stile_3 = r.toolbar;
            Stile_4 = r.pager;
            Stile_5 = r.barra;
            return;
        }
    // Any other index keeps the derived styles as they were.
}
