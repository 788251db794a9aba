// Connection settings: the file's parameters and overrides, the retry with the defaults, the
// stop, and a client/server connection to a private Firebird server started by the test.
#include "database/UConnessione.h"
#include "database/UDMQuillon.h"
#include "platform/data/SqlQuery.h"
#include "platform/sys/MessageDlg.h"
#include "platform/text/IniFile.h"
#include "tests/support/TestDatabase.h"
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using kvtest::TestDatabase;

namespace {

void writeFile(const QString& path, const QByteArray& text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(Connessione, ParametersFromTheFileAndTheOverridesOfGenerale) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("CFGDB.txt"));
    struct Case {
        const char* ini;
        bool embedded;
        const char* expected; // the parameters in order
    };
    const Case cases[] = {
        // defaults: embedded, empty overrides leave Listini as it is
        {"[Generale]\r\nUser_name=SYSDBA\r\nPassword=pw\r\nDriverID=IB\r\nInstanceName=\r\n"
         "[Listini]\r\nUser_name=SYSDBA\r\nPassword=pw\r\nDriverID=IB\r\nInstanceName=inst\r\nDatabase=/d/Q.FDB\r\n",
         true, "User_name=SYSDBA;Password=pw;DriverID=IB;InstanceName=inst;Database=/d/Q.FDB"},
        // Protocol only in Generale: client/server
        {"[Generale]\r\nProtocol=TCPIP\r\nServer=db.local\r\nIgnored=1\r\n[Listini]\r\nDatabase=/d/Q.FDB\r\n", false,
         "Database=/d/Q.FDB;Protocol=TCPIP;Server=db.local"},
        // Protocol as the first line of Listini
        {"[Listini]\r\nProtocol=TCPIP\r\nDatabase=/d/Q.FDB\r\n", false, "Protocol=TCPIP;Database=/d/Q.FDB"},
        // a wrong password in Listini, the right one in Generale
        {"[Generale]\r\nPassword=right\r\n[Listini]\r\nPassword=wrong\r\nDatabase=x\r\n", true, "Password=right;Database=x"},
    };
    for (const Case& c : cases) {
        writeFile(file, c.ini);
        kv::SqlParams p;
        ASSERT_TRUE(kelvara::ParametriDaIni(file, QStringLiteral("Listini"), p));
        QStringList got;
        for (const auto& [k, v] : p) got << k + u'=' + v;
        EXPECT_EQ(got.join(u';'), QLatin1String(c.expected));
        EXPECT_EQ(kv::SqlDatabase::isEmbedded(p), c.embedded) << c.ini;
    }
    kv::SqlParams p;
    EXPECT_FALSE(kelvara::ParametriDaIni(dir.filePath(QStringLiteral("missing.txt")), QStringLiteral("Listini"), p));
}

TEST(Connessione, DefaultDatabasePath) {
    QTemporaryDir dir;
    const QString prg = dir.path();
    // No file anywhere: the program folder's Quillon.FDB.
    EXPECT_EQ(kelvara::DatabasePredefinito(prg, false), prg + QStringLiteral("/Quillon.FDB"));
    QDir(prg).mkpath(QStringLiteral("Archivio"));
    writeFile(prg + QStringLiteral("/Archivio/Quillon.FDB"), "x");
    EXPECT_EQ(kelvara::DatabasePredefinito(prg, false), prg + QStringLiteral("/Archivio/Quillon.FDB"));
    // Inside the host library: directly in the host's folder, even with an Archivio folder.
    EXPECT_EQ(kelvara::DatabasePredefinito(prg, true), prg + QStringLiteral("/Quillon.FDB"));
}

TEST(Connessione, WrongSettingsAreReplacedByTheDefaultsAfterABackup) {
    TestDatabase::Options o;
    o.edition = QStringLiteral("ZELVO");
    o.createModule = false;
    TestDatabase t(o);
    ASSERT_TRUE(t.valid());
    const QByteArray user = "[Generale]\r\nUser_name=SYSDBA\r\n[Listini]\r\nDatabase=/nowhere/Quillon.FDB\r\nMyKey=1\r\n"
                            "[Server]\r\nProduttore=http://127.0.0.1:1\r\n";
    writeFile(t.configPath(), user);
    kv::SqlDatabase conn;
    int attempts = 0;
    ASSERT_TRUE(kelvara::ConnettiConRitentativo(conn, t.programDir(), t.configPath(), QStringLiteral("Listini"), false,
                                                &attempts));
    EXPECT_EQ(attempts, 2);
    EXPECT_TRUE(conn.isOpen());
    EXPECT_EQ(readFile(t.configPath() + QStringLiteral(".bak")), user);
    const kv::IniFile ini(t.configPath());
    EXPECT_EQ(ini.read(QStringLiteral("Listini"), QStringLiteral("Database")), t.databasePath());
    EXPECT_FALSE(ini.contains(QStringLiteral("Listini"), QStringLiteral("MyKey")));
    EXPECT_EQ(ini.keys(QStringLiteral("Generale")).size(), 4);
    // Sections other than the two are kept.
    EXPECT_EQ(ini.read(QStringLiteral("Server"), QStringLiteral("Produttore")), QStringLiteral("http://127.0.0.1:1"));
}

TEST(Connessione, NoDatabaseStopsTheProgramOrFailsTheHostCreation) {
    TestDatabase::Options o;
    o.createModule = false;
    o.copyDatabase = false;
    TestDatabase t(o);
    // The program: the warning, then the stop.
    EXPECT_EQ(t.createModule(QStringLiteral("ZELVO")), nullptr);
    EXPECT_EQ(t.messages(), QStringList{kelvara::kMessaggioConnessioneFallita});
    EXPECT_EQ(DMQuillon, nullptr);
    // Inside the host library: an error for the host, no message box, the process goes on.
    kv::SqlDatabase conn;
    int shown = 0;
    auto previous = kv::setMessageDlgHook([&shown](const kv::MessageRequest&) { return ++shown, int(kv::mrOk); });
    EXPECT_THROW(kelvara::ConnettiConRitentativo(conn, t.programDir(), t.configPath(), QStringLiteral("Listini"), true),
                 kelvara::ErroreConnessione);
    kv::setMessageDlgHook(std::move(previous));
    EXPECT_EQ(shown, 0);
}

namespace {

// A private Firebird server on 127.0.0.1 with its own configuration, security database and
// lock folder, so that it neither needs nor disturbs a system service.
class PrivateServer {
public:
    static constexpr const char* kBinary = "/usr/sbin/firebird";
    static constexpr const char* kSecurity = "/var/lib/firebird/3.0/system/security3.fdb";

    bool start(const QString& password, QString* why) {
        if (!QFile::exists(QLatin1String(kBinary)) || !QFile::exists(QLatin1String(kSecurity))) {
            *why = QStringLiteral("firebird3.0-server is not installed");
            return false;
        }
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        port_ = probe.serverPort();
        probe.close();
        const QString root = dir_.path();
        QDir(root).mkpath(QStringLiteral("lock"));
        QDir(root).mkpath(QStringLiteral("tmp"));
        for (const char* f : {"plugins.conf", "fbintl.conf", "databases.conf"})
            QFile::copy(QStringLiteral("/etc/firebird/3.0/") + QLatin1String(f), root + u'/' + QLatin1String(f));
        QFile::copy(QStringLiteral("/usr/lib/x86_64-linux-gnu/firebird/3.0/firebird.msg"), root + QStringLiteral("/firebird.msg"));
        QFile::copy(QLatin1String(kSecurity), root + QStringLiteral("/security3.fdb"));
        QFile::setPermissions(root + QStringLiteral("/security3.fdb"), QFile::ReadOwner | QFile::WriteOwner);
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
        isql.write(QStringLiteral("create or alter user SYSDBA password '%1' using plugin Srp; commit; exit;\n")
                       .arg(password).toUtf8());
        isql.closeWriteChannel();
        if (!isql.waitForFinished(30000) || isql.exitCode() != 0) {
            *why = QStringLiteral("cannot set up the server's user: ") + QString::fromLocal8Bit(isql.readAllStandardError());
            return false;
        }
        server_.setProcessEnvironment(env);
        server_.setProcessChannelMode(QProcess::MergedChannels);
        server_.start(QLatin1String(kBinary), {});
        if (!server_.waitForStarted(10000)) {
            *why = QStringLiteral("the server does not start");
            return false;
        }
        for (int i = 0; i < 100; ++i) {
            QTcpSocket s;
            s.connectToHost(QHostAddress::LocalHost, port_);
            if (s.waitForConnected(100)) return true;
            QThread::msleep(100);
        }
        *why = QStringLiteral("the server does not listen: ") + QString::fromLocal8Bit(server_.readAll());
        return false;
    }

    ~PrivateServer() {
        if (server_.state() != QProcess::NotRunning) {
            server_.terminate();
            if (!server_.waitForFinished(10000)) {
                server_.kill();
                server_.waitForFinished(5000);
            }
        }
    }

    quint16 port() const { return port_; }
    QString folder() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    QProcess server_;
    quint16 port_ = 0;
};

} // namespace

TEST(Connessione, ClientServerThroughProtocolAndServer) {
    PrivateServer server;
    QString why;
    if (!server.start(QStringLiteral("kvtest"), &why)) {
        if (why.contains(QLatin1String("not installed"))) GTEST_SKIP() << why.toStdString();
        FAIL() << why.toStdString();
    }
    TestDatabase::Options o;
    o.edition = QStringLiteral("ZELVO");
    o.createModule = false;
    TestDatabase t(o);
    ASSERT_TRUE(t.valid());
    // The server's own copy of the database; "Generale" names the protocol, the server and the
    // server's password.
    const QString served = server.folder() + QStringLiteral("/Served.FDB");
    ASSERT_TRUE(QFile::copy(t.databasePath(), served));
    kv::IniFile ini(t.configPath());
    ini.write(QStringLiteral("Listini"), QStringLiteral("Database"), served);
    ini.write(QStringLiteral("Generale"), QStringLiteral("Protocol"), QStringLiteral("TCPIP"));
    ini.write(QStringLiteral("Generale"), QStringLiteral("Server"), QStringLiteral("127.0.0.1/%1").arg(server.port()));
    ini.write(QStringLiteral("Generale"), QStringLiteral("Password"), QStringLiteral("kvtest"));
    ASSERT_TRUE(ini.save());

    TDMQuillon* dm = t.createModule();
    ASSERT_NE(dm, nullptr) << t.messages().join('|').toStdString();
    EXPECT_FALSE(dm->Connessione->embedded());
    EXPECT_FALSE(QFile::exists(t.configPath() + QStringLiteral(".bak"))); // first attempt succeeded
    kv::SqlQuery q(*dm->Connessione, QStringLiteral(
        "select mon$remote_protocol, mon$remote_address from mon$attachments where mon$attachment_id = current_connection"));
    ASSERT_TRUE(q.open()) << q.lastError().toStdString();
    EXPECT_EQ(q.value(0).toString().trimmed(), QStringLiteral("TCPv4"));
    EXPECT_EQ(q.value(1).toString().section(u'/', 0, 0), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(q.recordCount(), 1);
    EXPECT_EQ(kv::sqlParam(dm->Connessione->params(), QStringLiteral("Database")), served);
    EXPECT_EQ(dm->start_lis1, QStringLiteral("LISTINI_METEL"));
    t.destroyModule();

    // A wrong server password: the defaults replace the file and the embedded engine opens the
    // program folder's database.
    ini.load();
    ini.write(QStringLiteral("Generale"), QStringLiteral("Password"), QStringLiteral("wrong"));
    ASSERT_TRUE(ini.save());
    dm = t.createModule();
    ASSERT_NE(dm, nullptr) << t.messages().join('|').toStdString();
    EXPECT_TRUE(dm->Connessione->embedded());
    EXPECT_EQ(kv::sqlParam(dm->Connessione->params(), QStringLiteral("Database")), t.databasePath());
    EXPECT_TRUE(QFile::exists(t.configPath() + QStringLiteral(".bak")));
}
