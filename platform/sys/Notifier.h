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

// The local-socket name used for a window class (per user, characters outside
// [A-Za-z0-9_-] replaced, so the class name can never reach outside the socket folder).
QString windowMessageSocketName(const QString& className);

// Listens under a class name in the thread it lives in (that thread needs an event loop).
// The handler's answer goes back to the sender.
class WindowMessageListener : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<qint64(const WindowMessage&)>;
    explicit WindowMessageListener(const QString& className, QObject* parent = nullptr);
    ~WindowMessageListener() override;

    void setHandler(Handler handler) { handler_ = std::move(handler); }
    // Starts listening; false when another live listener already holds the name.
    bool listen();
    bool isListening() const;
    QString className() const { return className_; }

signals:
    void messageReceived(qint64 message, qint64 wParam, qint64 lParam);

private:
    void onNewConnection();
    QString className_;
    QLocalServer* server_ = nullptr;
    Handler handler_;
};

// Sends synchronously: 1 when nobody listens under the class name, 0 once the message was
// delivered (the wait for the receiver's answer ends after timeoutMs; *answer gets the
// receiver's answer when it came in time). Must not be called from the listener's own thread.
int sendWindowMessage(const QString& className, qint64 message, qint64 wParam, qint64 lParam,
                      int timeoutMs = 5000, qint64* answer = nullptr);

} // namespace kv
