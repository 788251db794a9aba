#pragma once
// Every control that has the keyboard focus shows it, whatever its style draws: a frame in the
// highlight colour around the focused button, check box, radio button, grid, tree or tab bar
// (edit boxes show their own: the common look gives them a highlighted border and bold text). The
// frame lies over the control, takes no click and follows it when it is resized; it goes with
// the focus.
#include "platform/gui/FinestreDelSistema.h"

class QWidget;

namespace kv {

// Watches the focus of the application's windows of the system (FinestreDelSistema.h).
// Installed once; a second call changes only the scope.
void installaFuocoVisibile(AmbitoFinestre ambito);

// The control the frame is shown on now; none when no control shows it.
QWidget* controlloConFuocoVisibile();

} // namespace kv
