// Connection settings: the file's parameters and overrides, the retry with the defaults and the
// backups it keeps, the stop; a database held by another program, a server that never answers,
// and a client/server connection to a private Firebird server started by the test.
#include "database/UConnessione.h"
#include "database/UDMQuillon.h"
#include "platform/data/SqlQuery.h"
#include "platform/sys/MessageDlg.h"
#include "platform/text/IniFile.h"
#include "tests/support/ArticleFixture.h"
#include "tests/support/FileBytes.h"
#include "tests/support/Montaggi.h"
#include "tests/support/PrintQt.h"
#include "tests/support/ServerFirebird.h"
#include "tests/support/TestDatabase.h"
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <ibase.h>
#include <unistd.h>
#include <algorithm>

using kvtest::TestDatabase;

namespace {

void writeFile(const QString& path, const QByteArray& text) { ASSERT_TRUE(kvtest::ScriviFile(path, text)); }
using kvtest::LeggiFile;

// A program folder of the generic edition with its settings and database, no data module.
TestDatabase::Options cartellaZelvo() {
    TestDatabase::Options o;
    o.edition = QStringLiteral("ZELVO");
    o.createModule = false;
    return o;
}

// The backups of CFGDB.txt in the program folder.
QStringList backups(const TestDatabase& t) {
    return QDir(t.programDir()).entryList({QStringLiteral("CFGDB.txt.bak*")}, QDir::Files, QDir::Name);
}

const QString kStop = QStringLiteral("Impossibile connettersi al DB.\rL'applicazione verrà arrestata.");
// The stop of a program folder whose default database is missing: the reason follows.
QString StopSenzaDatabase(const TestDatabase& t) {
    return kStop + QStringLiteral("\rMotivo: il file del database \"%1\" non esiste.")
                       .arg(kelvara::DatabasePredefinito(t.programDir(), false));
}
const QString kInUso = QStringLiteral("Kelvara è già in esecuzione o il database è in uso da un altro programma.");

// The connect sequence as the host library runs it: the error it raises ("" when it connects),
// counting the message boxes shown meanwhile.
QString erroreDentroDll(const TestDatabase& t, int* mostrati) {
    kv::SqlDatabase conn;
    *mostrati = 0;
    auto previous = kv::setMessageDlgHook([mostrati](const kv::MessageRequest&) { return ++*mostrati, int(kv::mrOk); });
    QString errore;
    try {
        kelvara::ConnettiConRitentativo(conn, t.programDir(), t.configPath(), QStringLiteral("Listini"), true);
    } catch (const kelvara::ErroreConnessione& e) {
        errore = QString::fromUtf8(e.what());
    }
    kv::setMessageDlgHook(std::move(previous));
    return errore;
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
    TestDatabase t(cartellaZelvo());
    ASSERT_TRUE(t.valid());
    const QByteArray user = "[Generale]\r\nUser_name=SYSDBA\r\n[Listini]\r\nDatabase=/nowhere/Quillon.FDB\r\nMyKey=1\r\n"
                            "[Server]\r\nProduttore=http://127.0.0.1:1\r\n";
    writeFile(t.configPath(), user);
    kv::SqlDatabase conn;
    int attempts = 0;
    QStringList shown;
    auto previous = kv::setMessageDlgHook([&shown](const kv::MessageRequest& r) { return shown << r.text, int(kv::mrOk); });
    ASSERT_TRUE(kelvara::ConnettiConRitentativo(conn, t.programDir(), t.configPath(), QStringLiteral("Listini"), false,
                                                &attempts));
    kv::setMessageDlgHook(std::move(previous));
    EXPECT_EQ(attempts, 2);
    EXPECT_TRUE(conn.isOpen());
    const QString bak = t.configPath() + QStringLiteral(".bak");
    EXPECT_EQ(LeggiFile(bak), user);
    // The user is told that the defaults were written and where the old file is.
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains(QStringLiteral("predefinite"))) << shown[0].toStdString();
    EXPECT_TRUE(shown[0].contains(bak)) << shown[0].toStdString();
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
    // The program: the defaults are written (the user is told), then the warning and the stop.
    EXPECT_EQ(t.createModule(QStringLiteral("ZELVO")), nullptr);
    ASSERT_EQ(t.messages().size(), 2);
    EXPECT_TRUE(t.messages()[0].contains(QStringLiteral("predefinite")));
    EXPECT_EQ(t.messages()[1], StopSenzaDatabase(t));
    EXPECT_EQ(DMQuillon, nullptr);
    // Inside the host library: an error for the host, no message box, the process goes on.
    int shown = 0;
    EXPECT_FALSE(erroreDentroDll(t, &shown).isEmpty());
    EXPECT_EQ(shown, 0);
}

TEST(Connessione, ABackupOfTheUsersSettingsIsNeverOverwrittenByTheDefaults) {
    TestDatabase::Options o = cartellaZelvo();
    o.copyDatabase = false; // no database anywhere: every start fails
    TestDatabase t(o);
    const QByteArray mine = "[Generale]\r\nUser_name=SYSDBA\r\n[Listini]\r\nDatabase=/nowhere/Mio.FDB\r\nMyKey=1\r\n";
    writeFile(t.configPath(), mine);
    const QString bak = t.configPath() + QStringLiteral(".bak");

    // First start: the user's file is kept, the user told where.
    EXPECT_EQ(t.createModule(), nullptr);
    EXPECT_EQ(LeggiFile(bak), mine);
    ASSERT_EQ(t.messages().size(), 2);
    EXPECT_TRUE(t.messages()[0].contains(bak)) << t.messages()[0].toStdString();
    EXPECT_EQ(t.messages()[1], StopSenzaDatabase(t));
    const QByteArray defaults = LeggiFile(t.configPath());
    EXPECT_NE(defaults, mine);

    // Second start on the defaults: there is nothing of the user's to keep, the backup stays.
    EXPECT_EQ(t.createModule(), nullptr);
    EXPECT_EQ(LeggiFile(bak), mine);
    EXPECT_EQ(LeggiFile(t.configPath()), defaults);
    EXPECT_EQ(t.messages(), QStringList{StopSenzaDatabase(t)});
    EXPECT_EQ(backups(t), QStringList{QStringLiteral("CFGDB.txt.bak")});

    // Other settings of the user that fail as well: kept beside the first backup.
    const QByteArray other = "[Listini]\r\nDatabase=/nowhere/Altro.FDB\r\n";
    writeFile(t.configPath(), other);
    EXPECT_EQ(t.createModule(), nullptr);
    EXPECT_EQ(LeggiFile(bak), mine);
    const QStringList all = backups(t);
    ASSERT_EQ(all.size(), 2);
    const QString second = t.programDir() + u'/' + (all[0] == QLatin1String("CFGDB.txt.bak") ? all[1] : all[0]);
    EXPECT_EQ(LeggiFile(second), other);
    ASSERT_FALSE(t.messages().isEmpty());
    EXPECT_TRUE(t.messages()[0].contains(second)) << t.messages()[0].toStdString();
}

namespace {

// Another program holding the database file: isql attached through the embedded engine.
class AltroProgramma {
public:
    bool start(const QString& database, QString* why) {
        isql_.setProcessChannelMode(QProcess::MergedChannels);
        isql_.start(QStringLiteral("isql-fb"), {QStringLiteral("-q"), QStringLiteral("-user"), QStringLiteral("SYSDBA"), database});
        if (!isql_.waitForStarted(10000)) {
            *why = QStringLiteral("isql-fb does not start");
            return false;
        }
        isql_.write("select 'ATTACCATO' from rdb$database;\n");
        QByteArray out;
        while (!out.contains("ATTACCATO") && isql_.waitForReadyRead(30000)) out += isql_.readAll();
        if (!out.contains("ATTACCATO")) *why = QStringLiteral("isql-fb did not attach: ") + QString::fromLocal8Bit(out);
        return out.contains("ATTACCATO");
    }
    void stop() {
        if (isql_.state() == QProcess::NotRunning) return;
        isql_.write("exit;\n");
        isql_.closeWriteChannel();
        if (!isql_.waitForFinished(10000)) {
            isql_.kill();
            isql_.waitForFinished(5000);
        }
    }
    ~AltroProgramma() { stop(); }

private:
    QProcess isql_;
};

} // namespace

TEST(Connessione, ADatabaseInUseByAnotherProgramStopsAndLeavesTheSettingsAlone) {
    TestDatabase t(cartellaZelvo());
    ASSERT_TRUE(t.valid());
    kv::IniFile ini(t.configPath());
    ini.write(QStringLiteral("Listini"), QStringLiteral("MyKey"), QStringLiteral("1"));
    ASSERT_TRUE(ini.save());
    const QByteArray before = LeggiFile(t.configPath());

    AltroProgramma altro;
    QString why;
    ASSERT_TRUE(altro.start(t.databasePath(), &why)) << why.toStdString();
    EXPECT_EQ(t.createModule(), nullptr);
    EXPECT_EQ(t.messages(), QStringList{kInUso});
    EXPECT_EQ(LeggiFile(t.configPath()), before);
    EXPECT_TRUE(backups(t).isEmpty());
    // Inside the host library: the same reason reaches the host, the settings stay as they are.
    int shown = 0;
    EXPECT_TRUE(erroreDentroDll(t, &shown).contains(kInUso));
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(LeggiFile(t.configPath()), before);

    // Once the other program lets go, the same settings work.
    altro.stop();
    EXPECT_NE(t.createModule(), nullptr) << t.messages().join(u'|').toStdString();
    EXPECT_TRUE(t.messages().isEmpty());
    EXPECT_EQ(LeggiFile(t.configPath()), before);
}

namespace {

// The connect sequence of the program on a program folder: whether it connected, the messages
// shown and whether it stopped.
struct Esito {
    bool connessa = false;
    bool fermata = false;
    QStringList messaggi;
};
Esito ConnettiNellaCartella(const QString& cartella, bool dentroDll = false) {
    Esito e;
    kv::SqlDatabase conn;
    auto previous = kv::setMessageDlgHook([&e](const kv::MessageRequest& r) { return e.messaggi << r.text, int(kv::mrOk); });
    auto previousStop = kelvara::setTerminaProcesso([&e] { e.fermata = true; });
    try {
        e.connessa = kelvara::ConnettiConRitentativo(conn, cartella, cartella + QStringLiteral("/CFGDB.txt"),
                                                     QStringLiteral("Listini"), dentroDll);
    } catch (const kelvara::ErroreConnessione& x) {
        e.fermata = true;
        e.messaggi << QString::fromUtf8(x.what());
    }
    kelvara::setTerminaProcesso(std::move(previousStop));
    kv::setMessageDlgHook(std::move(previous));
    return e;
}

// The default settings of a program folder as the program writes them.
QByteArray Predefinite(const QString& cartella) {
    QTemporaryDir d;
    const QString file = d.filePath(QStringLiteral("CFGDB.txt"));
    kelvara::ScriviIniConnessione(file, QStringLiteral("Generale"), QString(), false);
    kelvara::ScriviIniConnessione(file, QStringLiteral("Listini"), kelvara::DatabasePredefinito(cartella, false), false);
    return LeggiFile(file);
}

// A view of a folder that nothing can write: a read-only bind mount as root (permissions do not
// stop root), the folder's permissions otherwise. Empty path, and the reason, when neither works.
class CartellaSolaLettura {
public:
    CartellaSolaLettura(const QString& cartella, const QString& punto) : cartella_(cartella) {
        if (::geteuid() == 0) {
            montaggio_ = kvtest::Montaggio::bindSolaLettura(cartella, punto, &perche_);
            if (montaggio_) percorso_ = punto;
        } else if (QFile::setPermissions(cartella, QFile::ReadOwner | QFile::ExeOwner)) {
            permessi_ = true;
            percorso_ = cartella;
        } else {
            perche_ = QStringLiteral("cannot take the write permission from ") + cartella;
        }
        if (!percorso_.isEmpty() && QFile(percorso_ + QStringLiteral("/prova")).open(QIODevice::WriteOnly)) {
            QFile::remove(percorso_ + QStringLiteral("/prova"));
            perche_ = QStringLiteral("the folder can still be written");
            percorso_.clear();
        }
    }
    ~CartellaSolaLettura() {
        montaggio_.reset();
        if (permessi_) QFile::setPermissions(cartella_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QString& percorso() const { return percorso_; }
    const QString& perche() const { return perche_; }

private:
    QString cartella_;
    QString percorso_;
    QString perche_;
    bool permessi_ = false;
    std::unique_ptr<kvtest::Montaggio> montaggio_;
};

} // namespace

TEST(Connessione, SettingsHoldingTheDefaultValuesAreTheDefaultsWhateverTheirLineEndsAndKeyCase) {
    TestDatabase::Options o = cartellaZelvo();
    o.copyDatabase = false; // no database: every attempt fails
    TestDatabase t(o);
    const QByteArray crlf = Predefinite(t.programDir());
    ASSERT_TRUE(crlf.contains("Database=")) << crlf.toStdString();
    QByteArray lf = crlf;
    lf.replace("\r\n", "\n");
    QByteArray maiuscole = crlf;
    maiuscole.replace("User_name=", "USER_NAME=").replace("[Listini]", "[LISTINI]");
    // The same keys and values of Listini, another order.
    QByteArray ordine = crlf;
    {
        const qsizetype listini = ordine.indexOf("[Listini]");
        QList<QByteArray> righe = ordine.mid(listini).split('\n');
        righe.removeAll(QByteArray());
        std::reverse(righe.begin() + 1, righe.end());
        ordine = ordine.left(listini) + righe.join('\n') + '\n';
    }
    for (const QByteArray& impostazioni : {crlf, lf, maiuscole, ordine}) {
        SCOPED_TRACE(impostazioni.toStdString());
        writeFile(t.configPath(), impostazioni);
        for (const QString& b : backups(t)) QFile::remove(t.programDir() + u'/' + b);
        EXPECT_EQ(t.createModule(), nullptr);
        // Nothing to replace: no backup, the file as it was, only the stop.
        EXPECT_EQ(t.messages(), QStringList{StopSenzaDatabase(t)});
        EXPECT_TRUE(backups(t).isEmpty());
        EXPECT_EQ(LeggiFile(t.configPath()), impostazioni);
    }
}

TEST(Connessione, AProgramFolderThatCannotBeWrittenIsNamedAndNothingIsSaidToBeWritten) {
    QTemporaryDir radice;
    const QString cartella = radice.filePath(QStringLiteral("programma"));
    const QString altrove = radice.filePath(QStringLiteral("altrove"));
    QDir().mkpath(cartella);
    QDir().mkpath(altrove);
    // A database outside the program folder, which the settings may name.
    const QString database = altrove + QStringLiteral("/Mio.FDB");
    ASSERT_TRUE(QFile::copy(kvtest::TemplateDatabase(QStringLiteral("ZELVO")), database));
    QFile::setPermissions(database, QFile::ReadOwner | QFile::WriteOwner);
    const QString vista = radice.filePath(QStringLiteral("vista"));

    struct Caso {
        const char* nome;
        QByteArray impostazioni; // empty: no CFGDB.txt
        bool connessa;
    };
    const QByteArray altrui = "[Listini]\r\nDatabase=" + database.toUtf8() + "\r\nUser_name=SYSDBA\r\n";
    const Caso casi[] = {
        {"no settings", {}, false},
        {"the defaults", Predefinite(vista), false},
        {"the defaults with LF", QByteArray(Predefinite(vista)).replace("\r\n", "\n"), false},
        {"unusable settings", "[Listini]\r\nDatabase=/nowhere/Mio.FDB\r\nMyKey=1\r\n", false},
        {"a database elsewhere", altrui, true},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        QFile::remove(cartella + QStringLiteral("/CFGDB.txt"));
        if (!c.impostazioni.isEmpty()) writeFile(cartella + QStringLiteral("/CFGDB.txt"), c.impostazioni);
        const QStringList prima = QDir(cartella).entryList(QDir::Files | QDir::Hidden);
        CartellaSolaLettura sola(cartella, vista);
        if (sola.percorso().isEmpty()) GTEST_SKIP() << sola.perche().toStdString();
        for (bool dentroDll : {false, true}) {
            SCOPED_TRACE(dentroDll ? "inside the host library" : "the program");
            const Esito e = ConnettiNellaCartella(sola.percorso(), dentroDll);
            EXPECT_EQ(e.connessa, c.connessa) << e.messaggi.join(u'|').toStdString();
            EXPECT_EQ(QDir(cartella).entryList(QDir::Files | QDir::Hidden), prima);
            EXPECT_EQ(LeggiFile(cartella + QStringLiteral("/CFGDB.txt")), c.impostazioni);
            if (c.connessa) {
                EXPECT_TRUE(e.messaggi.isEmpty()) << e.messaggi.join(u'|').toStdString();
                continue;
            }
            EXPECT_TRUE(e.fermata);
            const QString tutto = e.messaggi.join(u'|');
            // Never said to be replaced or kept; the folder that cannot be written is named.
            EXPECT_FALSE(tutto.contains(QStringLiteral("predefinite"))) << tutto.toStdString();
            EXPECT_FALSE(tutto.contains(QStringLiteral(".bak"))) << tutto.toStdString();
            EXPECT_TRUE(tutto.contains(QStringLiteral("non è scrivibile"))) << tutto.toStdString();
            EXPECT_TRUE(tutto.contains(QStringLiteral("\"") + sola.percorso() + QStringLiteral("\""))) << tutto.toStdString();
            // The program: one warning, then the stop.
            if (!dentroDll) EXPECT_EQ(e.messaggi.size(), 1) << tutto.toStdString();
        }
    }
}

TEST(Connessione, AnAttachCutShortByTheClientLibrarysShutdownIsNotTakenForUnusableSettings) {
    // The client library shut down as its own handler of SIGTERM does, in a process of its own:
    // every attach then fails as "connection shutdown".
    TestDatabase t(cartellaZelvo());
    ASSERT_TRUE(t.valid());
    const QByteArray before = LeggiFile(t.configPath());
    QProcess figlio;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KELVARA_CONNESSIONE_CARTELLA"), t.programDir());
    figlio.setProcessEnvironment(env);
    figlio.setProcessChannelMode(QProcess::MergedChannels);
    figlio.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--gtest_filter=ConnessioneInterrotta.*"), QStringLiteral("--gtest_also_run_disabled_tests")});
    ASSERT_TRUE(figlio.waitForFinished(300000));
    const QString uscita = QString::fromLocal8Bit(figlio.readAll());
    EXPECT_EQ(figlio.exitCode(), 0) << uscita.toStdString();
    EXPECT_TRUE(uscita.contains(QStringLiteral("[  PASSED  ] 1 test"))) << uscita.toStdString();
    EXPECT_EQ(LeggiFile(t.configPath()), before);
    EXPECT_TRUE(backups(t).isEmpty());
}

// Run only by the test above, in its own process (the client library cannot be started again).
TEST(ConnessioneInterrotta, DISABLED_InTheProgramAndInTheHostLibrary) {
    const QString cartella = qEnvironmentVariable("KELVARA_CONNESSIONE_CARTELLA");
    if (cartella.isEmpty()) GTEST_SKIP() << "run by AnAttachCutShortByTheClientLibrarysShutdownIsNotTakenForUnusableSettings";
    fb_shutdown(0, fb_shutrsn_app_stopped);
    const Esito programma = ConnettiNellaCartella(cartella);
    EXPECT_FALSE(programma.connessa);
    EXPECT_TRUE(programma.fermata);
    EXPECT_TRUE(programma.messaggi.isEmpty()) << programma.messaggi.join(u'|').toStdString();
    const Esito libreria = ConnettiNellaCartella(cartella, true);
    EXPECT_TRUE(libreria.fermata);
    ASSERT_EQ(libreria.messaggi.size(), 1);
    EXPECT_TRUE(libreria.messaggi[0].contains(QStringLiteral("interrotta"))) << libreria.messaggi[0].toStdString();
}

TEST(Connessione, AServerThatNeverAnswersIsGivenUpAfterTheTimeoutAndNamed) {
    // The system accepts connections on a listening socket; nobody ever answers them.
    QTcpServer muto;
    ASSERT_TRUE(muto.listen(QHostAddress::LocalHost, 0));
    const QString server = QStringLiteral("127.0.0.1/%1").arg(muto.serverPort());
    TestDatabase t(cartellaZelvo());
    ASSERT_TRUE(t.valid());
    kv::IniFile ini(t.configPath());
    ini.write(QStringLiteral("Generale"), QStringLiteral("Protocol"), QStringLiteral("TCPIP"));
    ini.write(QStringLiteral("Generale"), QStringLiteral("Server"), server);
    ini.write(QStringLiteral("Listini"), QStringLiteral("ConnectTimeout"), QStringLiteral("2"));
    ASSERT_TRUE(ini.save());
    const QByteArray before = LeggiFile(t.configPath());

    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(t.createModule(), nullptr); // no silent move to the embedded database
    // Far below the client library's own wait (180 s).
    EXPECT_LT(clock.elapsed(), 60000);
    ASSERT_EQ(t.messages().size(), 1) << t.messages().join(u'|').toStdString();
    EXPECT_TRUE(t.messages()[0].contains(server)) << t.messages()[0].toStdString();
    EXPECT_TRUE(t.messages()[0].contains(QStringLiteral("2 secondi"))) << t.messages()[0].toStdString();
    EXPECT_EQ(LeggiFile(t.configPath()), before);
    EXPECT_TRUE(backups(t).isEmpty());
    int shown = 0;
    EXPECT_TRUE(erroreDentroDll(t, &shown).contains(server));
    EXPECT_EQ(shown, 0);
}

using kvtest::PrivateServer;

TEST(Connessione, ClientServerThroughProtocolAndServer) {
    PrivateServer server;
    QString why;
    if (!server.start(QStringLiteral("kvtest"), &why)) {
        if (why.contains(QLatin1String("not installed"))) GTEST_SKIP() << why.toStdString();
        FAIL() << why.toStdString();
    }
    TestDatabase t(cartellaZelvo());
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
    // An article with accented text written through the server and read back.
    kvtest::OpzioniArticoli quale;
    quale.quanti = 1;
    std::vector<kvtest::ArticoloGenerato> righe = kvtest::GeneraArticoli(QStringLiteral("LISTINI_METEL"), quale);
    ASSERT_EQ(righe.size(), 1u);
    const QString accentato = QStringLiteral("Cavo unipolare è à ù ò — 1,5 mm² «Città»");
    righe[0].descrizione = accentato;
    QString errore;
    ASSERT_TRUE(kvtest::ScriviArticoli(*dm->Connessione, righe, &errore)) << errore.toStdString();
    kv::SqlQuery letto(*dm->Connessione, QStringLiteral("select DESCRIZIONE from ") + righe[0].tabella +
                                             QStringLiteral(" where SIGLACODICE = :S and DESCRIZIONE containing :W"));
    letto.bindValue(QStringLiteral("S"), righe[0].siglacodice);
    letto.bindValue(QStringLiteral("W"), QStringLiteral("CITTÀ"));
    ASSERT_TRUE(letto.open()) << letto.lastError().toStdString();
    ASSERT_FALSE(letto.eof());
    EXPECT_EQ(letto.value(0).toString(), accentato);
    letto.close();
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
