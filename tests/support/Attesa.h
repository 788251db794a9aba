#pragma once
// Waiting in a GUI test for something that arrives through the event loop (a count computed in
// another thread, a timer): events are processed until a condition holds, with a bound so that a
// fault ends the wait instead of hanging the run. Nothing here measures time.
#include <functional>

namespace kvtest {

// Processes events until `fatto` holds or `massimoMs` have passed; answers `fatto()`.
bool AttendiFinche(const std::function<bool()>& fatto, int massimoMs = 60000);

} // namespace kvtest
