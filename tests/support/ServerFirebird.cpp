/*
 * Runs a throwaway Firebird server from the installed binary, keeping every file it changes in a
 * temporary folder. start() checks the install and picks a port. It copies the configuration,
 * messages, character sets and security database, writes firebird.conf, sets SYSDBA's password
 * through isql-fb, then calls launch(). launch() starts the process and waits until the port
 * accepts connections. The environment and port set in start() stay on the member process, which
 * restart() relaunches; the destructor stops it.
 */
#include "tests/support/ServerFirebird.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

namespace kvtest {

namespace {
bool writeFile(const QString& path, const QByteArray& text) {
    QFile f(path);
    // True only when the file opened and every byte was written; the call in start() does not
    // check it.
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}
} // namespace

PrivateServer::~PrivateServer() { stop(); }

bool PrivateServer::start(const QString& password, QString* why) {
    if (!QFile::exists(QLatin1String(kBinary)) || !QFile::exists(QLatin1String(kSecurity))) {
        *why = QStringLiteral("firebird3.0-server is not installed");
        return false;
    }
    QTcpServer probe;
    // Port 0 lets the system choose a free port; the probe is closed at once so that the server
    // can bind the same number.
    probe.listen(QHostAddress::LocalHost, 0);
    port_ = probe.serverPort();
    probe.close();
    const QString root = dir_.path();
    QDir(root).mkpath(QStringLiteral("lock"));
    QDir(root).mkpath(QStringLiteral("tmp"));
    // These copies are not checked, so a missing source file is simply absent from the folder.
    for (const char* f : {"plugins.conf", "fbintl.conf", "databases.conf"})
        QFile::copy(QStringLiteral("/etc/firebird/3.0/") + QLatin1String(f), root + u'/' + QLatin1String(f));
    const QString debian = QLatin1String(kRoot);
    QFile::copy(debian + QStringLiteral("/firebird.msg"), root + QStringLiteral("/firebird.msg"));
    // Without the character sets every WIN1252 text fails ("CHARACTER SET WIN1252 is not
    // installed"). They are copied: the server does not use a module reached through a
    // link to another folder.
    QDir(root).mkpath(QStringLiteral("intl"));
    // Unlike the copies above, a failed character-set copy makes start() return false with the
    // folder as its reason.
    for (const char* f : {"libfbintl.so", "fbintl.conf"})
        if (!QFile::copy(debian + QStringLiteral("/intl/") + QLatin1String(f), root + QStringLiteral("/intl/") + QLatin1String(f))) {
            *why = QStringLiteral("no character sets in ") + debian + QStringLiteral("/intl");
            return false;
        }
    QFile::copy(QLatin1String(kSecurity), root + QStringLiteral("/security3.fdb"));
    // Owner read and write are set on the copy so that isql-fb and the server can change it.
    QFile::setPermissions(root + QStringLiteral("/security3.fdb"), QFile::ReadOwner | QFile::WriteOwner);
    // For example, port 54321 and root /tmp/x give "RemoteServicePort = 54321" and
    // "SecurityDatabase = /tmp/x/security3.fdb", so the server reads only the folder's copy.
    writeFile(root + QStringLiteral("/firebird.conf"),
              QStringLiteral("RemoteServicePort = %1\nRemoteBindAddress = 127.0.0.1\nSecurityDatabase = %2/security3.fdb\n"
                             "UdfAccess = None\n").arg(port_).arg(root).toUtf8());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FIREBIRD"), root);
    env.insert(QStringLiteral("FIREBIRD_LOCK"), root + QStringLiteral("/lock"));
    env.insert(QStringLiteral("FIREBIRD_TMP"), root + QStringLiteral("/tmp"));
    // SYSDBA with a known password, made through the embedded engine in the security database.
    QProcess isql;
    isql.setProcessEnvironment(env);
    isql.start(QStringLiteral("isql-fb"), {QStringLiteral("-q"), QStringLiteral("-user"), QStringLiteral("SYSDBA"),
                                           root + QStringLiteral("/security3.fdb")});
    // The password is placed between single quotes in the statement text, so it must not itself
    // contain a quote.
    isql.write(QStringLiteral("create or alter user SYSDBA password '%1' using plugin Srp; commit; exit;\n")
                   .arg(password).toUtf8());
    isql.closeWriteChannel();
    // isql-fb gets up to 30 seconds; a timeout or a non-zero exit gives its error output as the
    // reason.
    if (!isql.waitForFinished(30000) || isql.exitCode() != 0) {
        *why = QStringLiteral("cannot set up the server's user: ") + QString::fromLocal8Bit(isql.readAllStandardError());
        return false;
    }
    server_.setProcessEnvironment(env);
    return launch(why);
}

bool PrivateServer::launch(QString* why) {
    // Merged channels put the server's errors into the output that is read when it never listens.
    server_.setProcessChannelMode(QProcess::MergedChannels);
    server_.start(QLatin1String(kBinary), {});
    if (!server_.waitForStarted(10000)) {
        *why = QStringLiteral("the server does not start");
        return false;
    }
    // Up to 100 attempts, each a 100 ms connect wait and a 100 ms sleep, about 20 seconds in all.
    for (int i = 0; i < 100; ++i) {
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, port_);
        if (s.waitForConnected(100)) return true;
        QThread::msleep(100);
    }
    *why = QStringLiteral("the server does not listen: ") + QString::fromLocal8Bit(server_.readAll());
    return false;
}

void PrivateServer::stop() {
    // Nothing is done when the process is not running, so the destructor after a failed start is
    // harmless; otherwise terminate, then kill after 10 seconds.
    if (server_.state() != QProcess::NotRunning) {
        server_.terminate();
        if (!server_.waitForFinished(10000)) {
            server_.kill();
            server_.waitForFinished(5000);
        }
    }
}

// The same port and environment are reused, so clients reconnect to the same address.
bool PrivateServer::restart(QString* why) {
    stop();
    return launch(why);
}

} // namespace kvtest
