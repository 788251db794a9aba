// Styles of the data module: the style index turned into the positions of the menu, toolbar,
// page-control and status/navigation-bar styles (the table is kv::theme::deriveStyles). The
// widget layer applies them.
#include "database/UDMQuillon.h"

#include "platform/sys/Stili.h"

void TDMQuillon::SettaStili() {
    // Any index without a row keeps the derived styles as they were.
    kv::theme::deriveStyles(Stile_1, Stile_2, Stile_3, Stile_4, Stile_5);
}
