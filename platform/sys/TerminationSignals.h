#pragma once
// SIGTERM and SIGINT turned into a call on the event loop (a self-pipe read by a
// QSocketNotifier), so that a signal ends the program the ordinary way instead of at once or not
// at all. The signal handler only writes the signal's number into the pipe.
//
// The Firebird client library puts handlers of its own in place at the first attach of the
// process (whether it succeeds or not); they shut the library down, so that an attach under way
// fails as "connection shutdown" and the program is left on dead connections. So:
//  - hold(), first thing in main() before any thread exists, keeps the two signals waiting in
//    every thread of the process;
//  - install() puts our handler in place; the signals stay held;
//  - reclaim(), called after every attach (SqlDatabase::open), puts our handler back over the
//    client library's and lets the held signals through on the thread that held them. A signal
//    that came meanwhile reaches our handler then, never the client library's.
// The previous handlers come back when the object is destroyed; the signals are then held again
// when hold() was used (a signal at the very end changes nothing).
//
// terminationForced(): a further signal came while a window refused to close; long work that
// can stop polls it as its cancel request (see forceTermination()).
#include <QObject>
#include <functional>

class QSocketNotifier;

namespace kv {

class TerminationSignals : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(int signal)>;
    // One object at a time; the handler runs on the thread of the object's event loop.
    explicit TerminationSignals(Handler handler, QObject* parent = nullptr);
    ~TerminationSignals() override;

    // Makes our handler the one of SIGTERM and SIGINT (again); false when the pipe or a handler
    // could not be set up.
    bool install();

    // Holds SIGTERM and SIGINT in the calling thread and in every thread it starts afterwards.
    static void hold();
    // Our handler again (when an object is installed), then the held signals let through on the
    // thread that held them; nothing on another thread. Safe to call at any time, any number of
    // times.
    static void reclaim();
    // Whether the signals are held on the calling thread.
    static bool held();

private:
    void onReadable();
    Handler handler_;
    int fds_[2] = {-1, -1};
    QSocketNotifier* notifier_ = nullptr;
    bool saved_ = false;
};

// The program is to end whatever its windows say: set by the program's signal handling when a
// further signal comes; long loops take it as their cancel request.
void forceTermination();
bool terminationForced();
// Cleared again (a new run inside one process, tests).
void clearForcedTermination();

} // namespace kv
