#include "platform/sys/Notifier.h"
#include "platform/sys/CartelleUtente.h"

#include <QDataStream>
#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>

#include <climits>
#include <sys/socket.h>
#include <unistd.h>

namespace kv {
namespace {
constexpr int kFrameSize = 3 * 8;
constexpr int kConnectTimeoutMs = 1000;

// The user at the other end of a connected local socket; false when the system does not say.
bool peerIsOwnUser(const QLocalSocket& sock) {
    const qintptr fd = sock.socketDescriptor();
    if (fd < 0) return false;
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred) return false;
    return cred.uid == ::geteuid();
}

int remaining(const QDeadlineTimer& deadline) {
    const qint64 ms = deadline.remainingTime();
    return ms < 0 ? -1 : static_cast<int>(qMin<qint64>(ms, INT_MAX));
}
} // namespace

QString windowMessageSocketName(const QString& className, QString* perche) {
    QString safe;
    safe.reserve(className.size());
    for (QChar c : className) {
        const bool ok = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') ||
                        (c >= u'0' && c <= u'9') || c == u'_' || c == u'-';
        safe += ok ? c : QChar(u'_');
    }
    const QString cartella = cartellaPrivata(QStringLiteral("wm"), perche);
    if (cartella.isEmpty()) return {};
    // KELVARA_WM_SESSION, when set, keeps a group of programs (a test and the processes it
    // starts) apart from every other program of the same user.
    QString session;
    for (QChar c : qEnvironmentVariable("KELVARA_WM_SESSION"))
        if (c.isLetterOrNumber() && c.unicode() < 128) session += c;
    const QString base = cartella + QStringLiteral("/kelvara-wm-") + safe;
    return session.isEmpty() ? base : base + QLatin1Char('-') + session;
}

bool windowListening(const QString& className, int timeoutMs) {
    const QString name = windowMessageSocketName(className);
    if (name.isEmpty()) return false;
    QLocalSocket probe;
    probe.connectToServer(name);
    const bool found = probe.waitForConnected(timeoutMs) && peerIsOwnUser(probe);
    probe.abort();
    return found;
}

WindowMessageListener::WindowMessageListener(const QString& className, QObject* parent)
    : QObject(parent), className_(className) {}

WindowMessageListener::~WindowMessageListener() {
    if (server_) server_->close();
}

bool WindowMessageListener::isListening() const { return server_ && server_->isListening(); }

bool WindowMessageListener::listen() {
    if (isListening()) return true;
    error_.clear();
    const QString name = windowMessageSocketName(className_, &error_);
    if (name.isEmpty()) {
        error_ = QStringLiteral("Nessuna cartella dell'utente per i messaggi tra programmi: ") + error_;
        return false;
    }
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
        if (probe.waitForConnected(200) && peerIsOwnUser(probe)) {
            probe.abort();
            error_ = QStringLiteral("Un'altra finestra \"%1\" è già in ascolto").arg(className_);
            return false;
        }
    }
    if (server_->listen(name)) return true;
    if (server_->serverError() == QAbstractSocket::AddressInUseError) {
        QLocalServer::removeServer(name);
        if (server_->listen(name)) return true;
    }
    error_ = QStringLiteral("Impossibile ascoltare su \"%1\": %2").arg(name, server_->errorString());
    return false;
}

void WindowMessageListener::onNewConnection() {
    while (QLocalSocket* sock = server_->nextPendingConnection()) {
        connect(sock, &QLocalSocket::disconnected, sock, &QObject::deleteLater);
        if (!peerIsOwnUser(*sock)) {
            // Only root can reach into the user's folder: another user is not listened to.
            sock->abort();
            sock->deleteLater();
            continue;
        }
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
    const QString name = windowMessageSocketName(className);
    if (name.isEmpty()) return 1;
    // One bound for the whole exchange, however the receiver answers (a byte at a time included).
    const QDeadlineTimer deadline(qMax(timeoutMs, 0));
    QLocalSocket sock;
    sock.connectToServer(name);
    if (!sock.waitForConnected(qMin(remaining(deadline), kConnectTimeoutMs))) return 1;
    if (!peerIsOwnUser(sock)) {
        sock.abort();
        return 1; // another user's: not spoken to
    }
    {
        QDataStream out(&sock);
        out.setByteOrder(QDataStream::LittleEndian);
        out << message << wParam << lParam;
    }
    while (sock.bytesToWrite() > 0 && sock.state() == QLocalSocket::ConnectedState && !deadline.hasExpired())
        sock.waitForBytesWritten(remaining(deadline));
    if (sock.bytesToWrite() > 0) {
        sock.abort();
        return 1;
    }
    // Wait until the receiver's handler ran (it answers), within the same bound.
    while (sock.bytesAvailable() < 8 && sock.state() == QLocalSocket::ConnectedState && !deadline.hasExpired())
        sock.waitForReadyRead(remaining(deadline));
    if (sock.bytesAvailable() >= 8 && answer) {
        QDataStream in(&sock);
        in.setByteOrder(QDataStream::LittleEndian);
        in >> *answer;
    }
    sock.abort();
    return 0;
}

} // namespace kv
