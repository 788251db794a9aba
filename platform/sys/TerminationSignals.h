#pragma once
// SIGTERM and SIGINT turned into a call on the event loop (a self-pipe read by a
// QSocketNotifier), so that a signal ends the program the ordinary way instead of at once or not
// at all. The signal handler only writes the signal's number into the pipe.
//
// install() takes the two signals over from whatever handled them before: the Firebird client
// library puts handlers of its own in place when it attaches a database (they shut the library
// down and leave the program running on dead connections), so the program calls install() again
// once its database is attached. The previous handlers come back when the object is destroyed.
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

private:
    void onReadable();
    Handler handler_;
    int fds_[2] = {-1, -1};
    QSocketNotifier* notifier_ = nullptr;
    bool saved_ = false;
};

} // namespace kv
