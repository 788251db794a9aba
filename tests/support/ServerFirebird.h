#pragma once
// A private Firebird server on 127.0.0.1 with its own configuration, security database and
// lock folder, so that it neither needs nor disturbs a system service. start() makes SYSDBA's
// password and starts it on a free port; restart() stops it and starts it again on the same
// port (the attachments it served are then gone). Without firebird3.0-server, start() fails
// with a reason that says "not installed".
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace kvtest {

class PrivateServer {
public:
    static constexpr const char* kBinary = "/usr/sbin/firebird";
    static constexpr const char* kSecurity = "/var/lib/firebird/3.0/system/security3.fdb";
    // Debian's Firebird root: the messages and the character sets (intl/libfbintl.so).
    static constexpr const char* kRoot = "/usr/lib/x86_64-linux-gnu/firebird/3.0";

    PrivateServer() = default;
    ~PrivateServer();
    PrivateServer(const PrivateServer&) = delete;
    PrivateServer& operator=(const PrivateServer&) = delete;

    bool start(const QString& password, QString* why);
    bool restart(QString* why);
    void stop();

    quint16 port() const { return port_; }
    QString folder() const { return dir_.path(); }

private:
    bool launch(QString* why);

    QTemporaryDir dir_;
    QProcess server_;
    quint16 port_ = 0;
};

} // namespace kvtest
