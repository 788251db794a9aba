// A machine with a second local user (made and removed by the test, as root): what belongs to
// the user stays the user's. Socket paths taken by the other user before the start, a peer of
// another user at either end of a notification, a process of the other user named like the
// companion importer, the engine's lock folder of the machine (firebird:firebird 0770) and a
// database made by another account; and the program run by a normal user from a program folder
// made by the README's commands.
//
// The processes of the second user are this test binary (AltroUtenteFiglio, below) and the
// program itself, started with that user's uid and gid.
#include "database/UConnessione.h"
#include "database/UFunzioniUtili_Sistema.h"
#include "platform/sys/CartelleUtente.h"
#include "platform/sys/MessageDlg.h"
#include "platform/sys/Notifier.h"
#include "platform/text/IniFile.h"
#include "tests/support/AltroUtente.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TestDatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using kvtest::AltroUtente;
using kvtest::LeggiFile;

const QString kClasse = QStringLiteral("KvProvaAltroUtente");
const QString kImportatore = QStringLiteral("OrvikLis_QUENDAREX_LIS.exe");

QString Binario() { return QCoreApplication::applicationFilePath(); }
QStringList Figlio(const char* nome) {
    return {QStringLiteral("--gtest_filter=AltroUtenteFiglio.DISABLED_%1").arg(QLatin1String(nome)),
            QStringLiteral("--gtest_also_run_disabled_tests")};
}

// The value after `chiave ` on a line of a child's output (empty when there is none).
QString Valore(const QString& uscita, const QString& chiave) {
    for (const QString& riga : uscita.split(u'\n'))
        if (riga.startsWith(chiave + u' ')) return riga.mid(chiave.size() + 1).trimmed();
    return {};
}

// Waits for a line `chiave ...` from a running child; its value.
QString Attendi(QProcess& p, const QString& chiave, QString& letto, int ms = 60000) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        letto += QString::fromLocal8Bit(p.readAllStandardOutput());
        const QString v = Valore(letto, chiave);
        if (!v.isEmpty()) return v;
        if (p.state() == QProcess::NotRunning) break;
        p.waitForReadyRead(200);
    }
    return {};
}

QString Esegui(const AltroUtente& u, const char* figlio, const QProcessEnvironment& extra = {}) {
    QProcess p;
    u.avvia(p, Binario(), Figlio(figlio), extra);
    if (!p.waitForFinished(180000)) {
        p.kill();
        p.waitForFinished(10000);
    }
    return QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError());
}

// The test's own environment for the length of a test (TMPDIR, HOME, XDG_RUNTIME_DIR), put back.
class Ambiente {
public:
    void imposta(const char* nome, const QString& valore) {
        salvati_.append({nome, qEnvironmentVariableIsSet(nome), qgetenv(nome)});
        if (valore.isNull()) qunsetenv(nome);
        else qputenv(nome, QFile::encodeName(valore));
    }
    ~Ambiente() {
        for (auto it = salvati_.crbegin(); it != salvati_.crend(); ++it) {
            if (it->impostata) qputenv(it->nome, it->valore);
            else qunsetenv(it->nome);
        }
    }

private:
    struct Salvato {
        const char* nome;
        bool impostata;
        QByteArray valore;
    };
    QList<Salvato> salvati_;
};

// A folder every user can enter, for the second user's home and the shared temporary folder.
struct Radice {
    QTemporaryDir dir;
    QString tmp;
    Radice() {
        QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7755));
        tmp = dir.path() + QStringLiteral("/tmp");
        QDir().mkpath(tmp);
        ::chmod(QFile::encodeName(tmp).constData(), 01777); // as /tmp: everybody writes, each keeps their own
    }
};

} // namespace

TEST(AltroUtente, TheUsersSocketsAreNeverTheOtherUsers) {
    Radice r;
    QString perche;
    auto altro = AltroUtente::crea(r.dir.path(), &perche);
    if (!altro) GTEST_SKIP() << perche.toStdString();
    const QString sessione = qEnvironmentVariable("KELVARA_WM_SESSION");
    QProcessEnvironment comune;
    comune.insert(QStringLiteral("TMPDIR"), r.tmp);
    comune.insert(QStringLiteral("KELVARA_WM_SESSION"), sessione);
    comune.insert(QStringLiteral("KELVARA_CLASSE"), kClasse);
    Ambiente a;
    a.imposta("TMPDIR", r.tmp);
    a.imposta("XDG_RUNTIME_DIR", QString());
    const QString casa = r.dir.path() + QStringLiteral("/casa-mia");
    QDir().mkpath(casa);
    a.imposta("HOME", casa);
    const QString mio = QStringLiteral("kelvara-%1").arg(::geteuid());

    // 1. Taken before the start: the other user makes this user's folder in the shared temporary
    // folder, open to all, and listens where the old name of the socket would be.
    {
        QProcessEnvironment e = comune;
        e.insert(QStringLiteral("KELVARA_ASCOLTO_MS"), QStringLiteral("6000"));
        e.insert(QStringLiteral("KELVARA_PRESA"), r.tmp + u'/' + mio + QStringLiteral("/wm/kelvara-wm-") + kClasse +
                                                      u'-' + sessione);
        QProcess occupa;
        altro->avvia(occupa, Binario(), Figlio("Occupa"), e);
        QString letto;
        ASSERT_EQ(Attendi(occupa, QStringLiteral("OCCUPATO"), letto), QStringLiteral("1")) << letto.toStdString();

        kv::WindowMessageListener ascolta(kClasse);
        ASSERT_TRUE(ascolta.listen()) << ascolta.lastError().toStdString();
        const QString socket = kv::windowMessageSocketName(kClasse);
        EXPECT_TRUE(socket.startsWith(casa + QStringLiteral("/.kelvara-"))) << socket.toStdString();
        int ricevuti = 0;
        ascolta.setHandler([&ricevuti](const kv::WindowMessage&) { return ++ricevuti, qint64(5); });
        std::atomic<int> esito{-1};
        std::atomic<bool> fatto{false};
        qint64 risposta = 0;
        std::thread invio([&] {
            esito = kv::sendWindowMessage(kClasse, kv::WM_USER + 4242, 0, 1, 3000, &risposta);
            fatto = true;
        });
        QElapsedTimer t;
        t.start();
        while (!fatto && t.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        invio.join();
        EXPECT_EQ(esito, 0);
        EXPECT_EQ(ricevuti, 1);
        EXPECT_EQ(risposta, 5);
        occupa.waitForFinished(30000);
        letto += QString::fromLocal8Bit(occupa.readAllStandardOutput());
        EXPECT_EQ(Valore(letto, QStringLiteral("LETTI")), QStringLiteral("0")) << letto.toStdString();
    }

    // 2. A peer of another user inside the user's own folder (only root can put one there): the
    // user's sender never speaks to it, and answers "no window" at once.
    {
        QProcessEnvironment e = comune;
        QString letto = Esegui(*altro, "Cartella", e);
        const QString socket = Valore(letto, QStringLiteral("SOCKET"));
        ASSERT_FALSE(socket.isEmpty()) << letto.toStdString();
        QLocalServer estraneo;
        QLocalServer::removeServer(socket);
        ASSERT_TRUE(estraneo.listen(socket)) << estraneo.errorString().toStdString();
        ::chmod(QFile::encodeName(socket).constData(), 0777);
        letto = Esegui(*altro, "Invia", e);
        EXPECT_EQ(Valore(letto, QStringLiteral("INVIO")), QStringLiteral("1")) << letto.toStdString();
        QCoreApplication::processEvents();
        qint64 arrivati = 0;
        while (QLocalSocket* s = estraneo.nextPendingConnection()) {
            s->waitForReadyRead(200);
            arrivati += s->bytesAvailable();
            delete s;
        }
        EXPECT_EQ(arrivati, 0) << "nothing was sent to another user's listener";
        estraneo.close();
    }

    // 3. The user's listener hears only the user: another user's frame gets no answer and runs
    // nothing; the user's own message comes through.
    {
        QProcessEnvironment e = comune;
        e.insert(QStringLiteral("KELVARA_ASCOLTO_MS"), QStringLiteral("8000"));
        QProcess ascolta;
        altro->avvia(ascolta, Binario(), Figlio("Ascolta"), e);
        QString letto;
        const QString socket = Attendi(ascolta, QStringLiteral("ASCOLTO"), letto);
        ASSERT_FALSE(socket.isEmpty()) << letto.toStdString();
        QLocalSocket io;
        io.connectToServer(socket);
        ASSERT_TRUE(io.waitForConnected(5000));
        QByteArray frame(24, '\0');
        frame[0] = 1;
        io.write(frame);
        io.waitForBytesWritten(2000);
        io.waitForReadyRead(1500);
        EXPECT_EQ(io.bytesAvailable(), 0) << "no answer to another user";
        io.abort();
        EXPECT_EQ(Valore(Esegui(*altro, "Invia", e), QStringLiteral("INVIO")), QStringLiteral("0"));
        ascolta.waitForFinished(30000);
        letto += QString::fromLocal8Bit(ascolta.readAllStandardOutput());
        EXPECT_EQ(Valore(letto, QStringLiteral("RICEVUTI")), QStringLiteral("1")) << letto.toStdString();
    }
}

TEST(AltroUtente, AnotherUsersProcessNamedLikeTheImporterDoesNotCount) {
    Radice r;
    QString perche;
    auto altro = AltroUtente::crea(r.dir.path(), &perche);
    if (!altro) GTEST_SKIP() << perche.toStdString();
    // A process of this test's user with the importer's name as its first word: the other user
    // cannot read its executable, only its command line.
    QProcess finto;
    finto.start(QStringLiteral("bash"), {QStringLiteral("-c"), QStringLiteral("exec -a %1 sleep 60").arg(kImportatore)});
    ASSERT_TRUE(finto.waitForStarted());
    QElapsedTimer t;
    t.start();
    while (!LeggiFile(QStringLiteral("/proc/%1/cmdline").arg(finto.processId())).startsWith(kImportatore.toLatin1()) &&
           t.elapsed() < 10000)
        QThread::msleep(20);
    EXPECT_EQ(Valore(Esegui(*altro, "ContaProcessi"), QStringLiteral("PROCESSI")), QStringLiteral("0"));
    finto.kill();
    finto.waitForFinished(10000);
}

TEST(AltroUtente, TheEnginesFoldersAndFilesOfAnotherAccountAreNamedNotTakenForWrongSettings) {
    Radice r;
    QString perche;
    auto altro = AltroUtente::crea(r.dir.path(), &perche);
    if (!altro) GTEST_SKIP() << perche.toStdString();
    struct Caso {
        const char* nome;
        bool delUtente;       // the program folder belongs to the user (else to this test's account)
        const char* lock;     // FIREBIRD_LOCK: "" none (the machine's), "chiusa" a folder the user cannot enter
        bool connessa;
        QStringList parole;
    };
    const QString chiusa = r.dir.path() + QStringLiteral("/chiusa");
    QDir().mkpath(chiusa);
    QFile::setPermissions(chiusa, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const Caso casi[] = {
        // The machine's lock folder is the engine group's (firebird:firebird 0770): the user
        // runs on a lock folder of their own.
        {"the user's program folder", true, "", true, {}},
        {"a lock folder the user cannot enter", true, "chiusa",
         false,
         {QStringLiteral("cartella dei file di blocco \"%1\"").arg(chiusa), QStringLiteral("permesso negato all'utente")}},
        {"a program folder and database made by another account", false, "", false,
         {QStringLiteral("permesso negato all'utente \"%1\"").arg(altro->nome()), QStringLiteral("Quillon.FDB")}},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        const QString cartella = r.dir.path() + QStringLiteral("/programma-") + QString::number(&c - casi);
        QDir().mkpath(cartella + QStringLiteral("/Archivio"));
        const QString db = cartella + QStringLiteral("/Archivio/Quillon.FDB");
        ASSERT_TRUE(QFile::copy(kvtest::TemplateDatabase(QStringLiteral("ZELVO")), db));
        QFile::setPermissions(db, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup);
        kelvara::ScriviIniConnessione(cartella + QStringLiteral("/CFGDB.txt"), QStringLiteral("Generale"), QString(), false);
        kelvara::ScriviIniConnessione(cartella + QStringLiteral("/CFGDB.txt"), QStringLiteral("Listini"), db, false);
        QFile::setPermissions(cartella + QStringLiteral("/CFGDB.txt"), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
        if (c.delUtente) ASSERT_TRUE(altro->dai(cartella));
        const QByteArray prima = LeggiFile(cartella + QStringLiteral("/CFGDB.txt"));
        QProcessEnvironment e;
        e.insert(QStringLiteral("KELVARA_GUASTO_CARTELLA"), cartella);
        if (*c.lock) e.insert(QStringLiteral("FIREBIRD_LOCK"), chiusa + u'/');
        const QString uscita = Esegui(*altro, "Connetti", e);
        QStringList messaggi;
        for (const QString& riga : uscita.split(u'\n'))
            if (riga.startsWith(QLatin1String("MESSAGGIO ")))
                messaggi << QString::fromUtf8(QByteArray::fromBase64(riga.mid(10).trimmed().toLatin1()));
        const QString esito = Valore(uscita, QStringLiteral("ESITO"));
        ASSERT_FALSE(esito.isEmpty()) << uscita.toStdString();
        EXPECT_EQ(esito.contains(QLatin1String("connessa=1")), c.connessa) << messaggi.join(u'|').toStdString();
        if (c.connessa) EXPECT_TRUE(messaggi.isEmpty()) << messaggi.join(u'|').toStdString();
        else EXPECT_EQ(messaggi.size(), 1) << messaggi.join(u'|').toStdString();
        for (const QString& p : c.parole) EXPECT_TRUE(messaggi.join(u'|').contains(p)) << p.toStdString() << "\n" << messaggi.join(u'|').toStdString();
        EXPECT_EQ(LeggiFile(cartella + QStringLiteral("/CFGDB.txt")), prima);
        EXPECT_TRUE(QDir(cartella).entryList({QStringLiteral("CFGDB.txt.bak*")}, QDir::Files).isEmpty());
    }
}

TEST(AltroUtente, ANormalUserRunsTheProgramFromAFolderMadeByTheReadmesCommands) {
    Radice r;
    QString perche;
    auto altro = AltroUtente::crea(r.dir.path(), &perche);
    if (!altro) GTEST_SKIP() << perche.toStdString();
    const QString build = qEnvironmentVariable("KELVARA_BUILD_DIR");
    ASSERT_FALSE(build.isEmpty());
    const QString cartella = altro->casa() + QStringLiteral("/Kelvara");
    // As the README says: the database made by kelvara_makedb, the shipped files by
    // kelvara_shipfiles, the program beside them; every command run by the user.
    auto comeUtente = [&](const QString& programma, const QStringList& argomenti) {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        altro->avvia(p, programma, argomenti);
        const bool ok = p.waitForFinished(180000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        return ok ? QString() : QString::fromLocal8Bit(p.readAll()) + QStringLiteral(" (exit %1)").arg(p.exitCode());
    };
    ASSERT_EQ(comeUtente(QStringLiteral("mkdir"), {QStringLiteral("-p"), cartella + QStringLiteral("/Archivio")}), QString());
    ASSERT_EQ(comeUtente(build + QStringLiteral("/database/kelvara_makedb"), {cartella + QStringLiteral("/Archivio/Quillon.FDB")}),
              QString());
    ASSERT_EQ(comeUtente(build + QStringLiteral("/database/kelvara_shipfiles"), {cartella}), QString());
    ASSERT_EQ(comeUtente(QStringLiteral("cp"), {build + QStringLiteral("/mainwindow/Kelvara"), cartella + QStringLiteral("/Kelvara")}),
              QString());

    QProcessEnvironment e;
    e.insert(QStringLiteral("TMPDIR"), r.tmp);
    e.insert(QStringLiteral("KELVARA_WM_SESSION"), qEnvironmentVariable("KELVARA_WM_SESSION") + QStringLiteral("altro"));
    e.insert(QStringLiteral("KELVARA_SERVER_PRODUTTORE"), QStringLiteral("http://127.0.0.1:1"));
    e.insert(QStringLiteral("KELVARA_SERVER_GROSSISTA"), QStringLiteral("http://127.0.0.1:1"));
    QProcess programma;
    programma.setProcessChannelMode(QProcess::MergedChannels);
    altro->avvia(programma, cartella + QStringLiteral("/Kelvara"), {}, e);
    ASSERT_TRUE(programma.waitForStarted(30000));
    // The user's own process sees the main window answer; then the program closes as its window does.
    const QString finestra = Valore(Esegui(*altro, "AttendiFinestra", e), QStringLiteral("FINESTRA"));
    EXPECT_EQ(finestra, QStringLiteral("1")) << QString::fromLocal8Bit(programma.readAll()).toStdString();
    ::kill(static_cast<pid_t>(programma.processId()), SIGTERM);
    ASSERT_TRUE(programma.waitForFinished(120000));
    const QString uscita = QString::fromLocal8Bit(programma.readAll());
    EXPECT_EQ(programma.exitStatus(), QProcess::NormalExit) << uscita.toStdString();
    EXPECT_EQ(programma.exitCode(), 0) << uscita.toStdString();
    EXPECT_TRUE(QFile::exists(cartella + QStringLiteral("/CFGDB.txt")));
    EXPECT_TRUE(QDir(cartella).entryList({QStringLiteral("CFGDB.txt.bak*")}, QDir::Files).isEmpty()) << uscita.toStdString();
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(cartella + QStringLiteral("/CFGDB.txt")).constData(), &st), 0);
    EXPECT_EQ(st.st_uid, altro->uid());
}

// --- the second user's side, each run by one of the tests above in a process of that user ---

// Where the user's socket of the class is.
TEST(AltroUtenteFiglio, DISABLED_Cartella) {
    std::printf("SOCKET %s\n", qPrintable(kv::windowMessageSocketName(qEnvironmentVariable("KELVARA_CLASSE"))));
}

// One message to the class: its result.
TEST(AltroUtenteFiglio, DISABLED_Invia) {
    const int r = kv::sendWindowMessage(qEnvironmentVariable("KELVARA_CLASSE"), kv::WM_USER + 4242, 0, 1, 3000);
    std::printf("INVIO %d\n", r);
}

// Listens under the class for a while: how many messages its handler ran.
TEST(AltroUtenteFiglio, DISABLED_Ascolta) {
    kv::WindowMessageListener l(qEnvironmentVariable("KELVARA_CLASSE"));
    int n = 0;
    l.setHandler([&n](const kv::WindowMessage&) { return ++n, qint64(0); });
    if (!l.listen()) {
        std::printf("ERRORE %s\n", qPrintable(l.lastError()));
        return;
    }
    std::printf("ASCOLTO %s\n", qPrintable(kv::windowMessageSocketName(l.className())));
    std::fflush(stdout);
    QEventLoop loop;
    QTimer::singleShot(qEnvironmentVariableIntValue("KELVARA_ASCOLTO_MS"), &loop, &QEventLoop::quit);
    loop.exec();
    std::printf("RICEVUTI %d\n", n);
}

// Takes a socket path in a folder open to all, answering one byte at a time, for
// KELVARA_ASCOLTO_MS: how much it read.
TEST(AltroUtenteFiglio, DISABLED_Occupa) {
    const QString presa = qEnvironmentVariable("KELVARA_PRESA");
    QDir().mkpath(QFileInfo(presa).absolutePath());
    for (QString c = QFileInfo(presa).absolutePath(); c.contains(QStringLiteral("/kelvara-")); c = QFileInfo(c).absolutePath())
        ::chmod(QFile::encodeName(c).constData(), 0777);
    QLocalServer server;
    server.setSocketOptions(QLocalServer::WorldAccessOption);
    if (!server.listen(presa)) {
        std::printf("OCCUPATO 0 %s\n", qPrintable(server.errorString()));
        return;
    }
    qint64 letti = 0;
    QObject::connect(&server, &QLocalServer::newConnection, [&] {
        while (QLocalSocket* s = server.nextPendingConnection()) {
            QObject::connect(s, &QLocalSocket::readyRead, s, [s, &letti] { letti += s->readAll().size(); });
            auto* goccia = new QTimer(s);
            QObject::connect(goccia, &QTimer::timeout, s, [s] { s->write("\0", 1); });
            goccia->start(300);
        }
    });
    std::printf("OCCUPATO 1\n");
    std::fflush(stdout);
    QEventLoop loop;
    QTimer::singleShot(qEnvironmentVariableIntValue("KELVARA_ASCOLTO_MS"), &loop, &QEventLoop::quit);
    loop.exec();
    std::printf("LETTI %lld\n", static_cast<long long>(letti));
}

TEST(AltroUtenteFiglio, DISABLED_ContaProcessi) {
    std::printf("PROCESSI %d\n", ContaProcessi(kImportatore));
}

// The connect sequence of the program on KELVARA_GUASTO_CARTELLA.
TEST(AltroUtenteFiglio, DISABLED_Connetti) {
    const QString cartella = qEnvironmentVariable("KELVARA_GUASTO_CARTELLA");
    QStringList messaggi;
    bool fermata = false;
    auto previous = kv::setMessageDlgHook([&messaggi](const kv::MessageRequest& r) { return messaggi << r.text, int(kv::mrOk); });
    auto previousStop = kelvara::setTerminaProcesso([&fermata] { fermata = true; });
    kv::SqlDatabase conn;
    const bool connessa = kelvara::ConnettiConRitentativo(conn, cartella, cartella + QStringLiteral("/CFGDB.txt"),
                                                          QStringLiteral("Listini"), false);
    conn.close();
    kelvara::setTerminaProcesso(std::move(previousStop));
    kv::setMessageDlgHook(std::move(previous));
    std::printf("ESITO connessa=%d fermata=%d\n", connessa ? 1 : 0, fermata ? 1 : 0);
    for (const QString& m : messaggi) std::printf("MESSAGGIO %s\n", m.toUtf8().toBase64().constData());
}

// Waits until the program's main window answers its user.
TEST(AltroUtenteFiglio, DISABLED_AttendiFinestra) {
    QElapsedTimer t;
    t.start();
    bool pronta = false;
    while (!pronta && t.elapsed() < 150000) {
        qint64 risposta = -1;
        pronta = kv::sendWindowMessage(QStringLiteral("TWMainListini"), kv::WM_USER + 0x7F0, 0, 0, 500, &risposta) == 0 &&
                 risposta == 0;
        if (!pronta) QThread::msleep(200);
    }
    std::printf("FINESTRA %d\n", pronta ? 1 : 0);
}
