#pragma once
// Notifications between programs, in place of window messages sent to a window found by its
// class name. A program that wants to be told listens under its window class name; a sender
// connects to that name, sends (message, wParam, lParam) and waits, up to a timeout, until the
// receiver's handler has run. With nobody listening the sender answers 1 ("no such window").
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QLocalServer;

namespace kv {

// WM_USER of the message numbering the programs share.
constexpr int WM_USER = 0x0400;

struct WindowMessage {
    qint64 message = 0;
    qint64 wParam = 0;
    qint64 lParam = 0;
};

// The local socket of a window class: a file in the user's own folder (cartellaPrivata "wm":
// the user's runtime folder, or a 0700 folder of the user's own), which no other user can enter,
// so nobody else can take the name or read what is sent. Characters outside [A-Za-z0-9_-] are
// replaced, so the class name can never reach outside that folder. Empty, with the reason in
// `perche`, when the user has no such folder.
// Both ends also ask the system who is at the other end (SO_PEERCRED): a peer of another user is
// never spoken to.
QString windowMessageSocketName(const QString& className, QString* perche = nullptr);

// Whether a window of that class listens now (a listener of the user's own answers the
// connection within timeoutMs).
bool windowListening(const QString& className, int timeoutMs = 200);

// Listens under a class name in the thread it lives in (that thread needs an event loop).
// The handler's answer goes back to the sender.
class WindowMessageListener : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<qint64(const WindowMessage&)>;
    explicit WindowMessageListener(const QString& className, QObject* parent = nullptr);
    ~WindowMessageListener() override;

    void setHandler(Handler handler) { handler_ = std::move(handler); }
    // Starts listening; false when another live listener already holds the name, or when the
    // user has no folder of their own for the socket (lastError() says why).
    bool listen();
    bool isListening() const;
    QString className() const { return className_; }
    QString lastError() const { return error_; }

signals:
    void messageReceived(qint64 message, qint64 wParam, qint64 lParam);

private:
    void onNewConnection();
    QString className_;
    QString error_;
    QLocalServer* server_ = nullptr;
    Handler handler_;
};

// Sends synchronously: 1 when nobody of the user's own listens under the class name, 0 once the
// message was delivered. The whole exchange (connecting, sending, waiting for the receiver's
// answer) ends after timeoutMs, however the receiver sends its answer; *answer gets the
// receiver's answer when it came in time. Must not be called from the listener's own thread.
int sendWindowMessage(const QString& className, qint64 message, qint64 wParam, qint64 lParam,
                      int timeoutMs = 5000, qint64* answer = nullptr);

} // namespace kv
