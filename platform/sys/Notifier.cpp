#include "platform/sys/Notifier.h"

#include <QDataStream>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>

#include <unistd.h>

namespace kv {
namespace {
constexpr int kFrameSize = 3 * 8;
constexpr int kConnectTimeoutMs = 1000;
} // namespace

QString windowMessageSocketName(const QString& className) {
    QString safe;
    safe.reserve(className.size());
    for (QChar c : className) {
        const bool ok = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') ||
                        (c >= u'0' && c <= u'9') || c == u'_' || c == u'-';
        safe += ok ? c : QChar(u'_');
    }
    // KELVARA_WM_SESSION, when set, keeps a group of programs (a test and the processes it
    // starts) apart from every other program of the same user.
    QString session;
    for (QChar c : qEnvironmentVariable("KELVARA_WM_SESSION"))
        if (c.isLetterOrNumber() && c.unicode() < 128) session += c;
    const QString base = QStringLiteral("kelvara-wm-%1-%2").arg(safe).arg(static_cast<qulonglong>(::getuid()));
    return session.isEmpty() ? base : base + QLatin1Char('-') + session;
}

WindowMessageListener::WindowMessageListener(const QString& className, QObject* parent)
    : QObject(parent), className_(className) {}

WindowMessageListener::~WindowMessageListener() {
    if (server_) server_->close();
}

bool WindowMessageListener::isListening() const { return server_ && server_->isListening(); }

bool WindowMessageListener::listen() {
    if (isListening()) return true;
    const QString name = windowMessageSocketName(className_);
    if (!server_) {
        server_ = new QLocalServer(this);
        server_->setSocketOptions(QLocalServer::UserAccessOption);
        connect(server_, &QLocalServer::newConnection, this, &WindowMessageListener::onNewConnection);
    }
    // A live listener already holding the name keeps it (we step back); a socket file left
    // by a program that ended without closing it is stale and is replaced.
    {
        QLocalSocket probe;
        probe.connectToServer(name);
        if (probe.waitForConnected(200)) {
            probe.abort();
            return false;
        }
    }
    if (server_->listen(name)) return true;
    if (server_->serverError() != QAbstractSocket::AddressInUseError) return false;
    QLocalServer::removeServer(name);
    return server_->listen(name);
}

void WindowMessageListener::onNewConnection() {
    while (QLocalSocket* sock = server_->nextPendingConnection()) {
        connect(sock, &QLocalSocket::disconnected, sock, &QObject::deleteLater);
        QPointer<QLocalSocket> guard(sock);
        connect(sock, &QLocalSocket::readyRead, this, [this, guard]() {
            if (!guard || guard->bytesAvailable() < kFrameSize) return;
            QDataStream in(guard.data());
            in.setByteOrder(QDataStream::LittleEndian);
            WindowMessage m;
            in >> m.message >> m.wParam >> m.lParam;
            qint64 answer = 0;
            if (handler_) answer = handler_(m);
            emit messageReceived(m.message, m.wParam, m.lParam);
            if (!guard) return;
            QDataStream out(guard.data());
            out.setByteOrder(QDataStream::LittleEndian);
            out << answer;
            guard->flush();
        });
    }
}

int sendWindowMessage(const QString& className, qint64 message, qint64 wParam, qint64 lParam,
                      int timeoutMs, qint64* answer) {
    QLocalSocket sock;
    sock.connectToServer(windowMessageSocketName(className));
    if (!sock.waitForConnected(qMin(timeoutMs, kConnectTimeoutMs))) return 1;
    {
        QDataStream out(&sock);
        out.setByteOrder(QDataStream::LittleEndian);
        out << message << wParam << lParam;
    }
    if (!sock.waitForBytesWritten(timeoutMs)) return sock.bytesToWrite() > 0 ? 1 : 0;
    // Wait until the receiver's handler ran (it answers), at most timeoutMs.
    while (sock.bytesAvailable() < 8 && sock.state() == QLocalSocket::ConnectedState) {
        if (!sock.waitForReadyRead(timeoutMs)) break;
    }
    if (sock.bytesAvailable() >= 8 && answer) {
        QDataStream in(&sock);
        in.setByteOrder(QDataStream::LittleEndian);
        in >> *answer;
    }
    sock.disconnectFromServer();
    return 0;
}

} // namespace kv
