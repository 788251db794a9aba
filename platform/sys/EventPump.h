#pragma once
// Long loops on the user-interface thread call pumpEvents() after each step: pending window
// events are processed at most about every 50 ms (always when force is set), so windows repaint
// and cancel buttons can be clicked without slowing the loop down.
namespace kv {
void pumpEvents(bool force = false);
}
