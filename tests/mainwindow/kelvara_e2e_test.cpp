// The program Kelvara run as a user runs it (offscreen, from a program folder of its own with a
// fresh database): a second start while it runs finds the database in use and leaves the
// settings alone; SIGTERM and SIGINT end it the ordinary way, its close handlers run, exit
// status 0.
#include "mainwindow/UMainListini.h"
#include "platform/sys/Notifier.h"
#include "tests/support/FileBytes.h"
#include "tests/support/PrintQt.h"
#include "tests/support/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>

namespace {

using kvtest::LeggiFile;

class KelvaraInEsecuzione {
public:
    // Copies the program into the folder (its program folder is the executable's) and starts
    // it; true once its main window answers messages.
    bool start(const QString& cartella, QString* why) {
        const QString programma = qEnvironmentVariable("KELVARA_BUILD_DIR") + QStringLiteral("/mainwindow/Kelvara");
        const QString copia = cartella + QStringLiteral("/Kelvara");
        if (!QFile::copy(programma, copia)) return *why = QStringLiteral("cannot copy ") + programma, false;
        QFile::setPermissions(copia, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // The user's folders and the servers stay inside the test.
        env.insert(QStringLiteral("HOME"), casa_.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), casa_.path() + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), casa_.path() + QStringLiteral("/.local/share"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), casa_.path() + QStringLiteral("/.cache"));
        env.insert(QStringLiteral("KELVARA_SERVER_PRODUTTORE"), QStringLiteral("http://127.0.0.1:1"));
        env.insert(QStringLiteral("KELVARA_SERVER_GROSSISTA"), QStringLiteral("http://127.0.0.1:1"));
        processo_.setProcessEnvironment(env);
        processo_.setProcessChannelMode(QProcess::MergedChannels);
        processo_.start(copia, {});
        if (!processo_.waitForStarted(10000)) return *why = QStringLiteral("the program does not start"), false;
        for (int i = 0; i < 600; ++i) {
            if (processo_.state() == QProcess::NotRunning)
                return *why = QStringLiteral("the program ended: ") + QString::fromLocal8Bit(processo_.readAll()), false;
            qint64 risposta = -1;
            // A message the window does not handle: answered only while its event loop runs.
            if (kv::sendWindowMessage(TWMainListini::NomeClasse(), kv::WM_USER + 0x7F0, 0, 0, 500, &risposta) == 0 &&
                risposta == 0)
                return true;
            QThread::msleep(100);
        }
        *why = QStringLiteral("the main window never answered");
        return false;
    }

    QProcess& processo() { return processo_; }

    ~KelvaraInEsecuzione() {
        if (processo_.state() != QProcess::NotRunning) {
            processo_.kill();
            processo_.waitForFinished(10000);
        }
    }

private:
    QTemporaryDir casa_;
    QProcess processo_;
};

// Sends the signal and waits for the end: the program's output when it did not end well.
::testing::AssertionResult terminaCon(KelvaraInEsecuzione& kelvara, int segnale) {
    if (::kill(static_cast<pid_t>(kelvara.processo().processId()), segnale) != 0)
        return ::testing::AssertionFailure() << "cannot send the signal";
    if (!kelvara.processo().waitForFinished(30000)) return ::testing::AssertionFailure() << "still running after the signal";
    const std::string uscita = QString::fromLocal8Bit(kelvara.processo().readAll()).toStdString();
    if (kelvara.processo().exitStatus() != QProcess::NormalExit)
        return ::testing::AssertionFailure() << "ended by the signal: " << uscita;
    if (kelvara.processo().exitCode() != 0)
        return ::testing::AssertionFailure() << "exit status " << kelvara.processo().exitCode() << ": " << uscita;
    return ::testing::AssertionSuccess();
}

} // namespace

TEST(Kelvara, ASecondStartFindsTheDatabaseInUseAndSigtermEndsTheProgramCleanly) {
    kvtest::TestDatabase::Options o;
    o.createModule = false;
    kvtest::TestDatabase t(o);
    ASSERT_TRUE(t.valid());
    const QByteArray impostazioni = LeggiFile(t.configPath());
    // A layout file of the first page, which closing the page rewrites or removes.
    const QString griglia = t.programDir() + QStringLiteral("/GrigliaLis2_LISTINO_") + t.edition() + QStringLiteral(".ini");
    {
        QFile f(griglia);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("VECCHIO\r\n");
    }
    const QString altri = t.programDir() + QStringLiteral("/OTHERCFG.TXT");
    ASSERT_FALSE(QFile::exists(altri));

    KelvaraInEsecuzione kelvara;
    QString why;
    ASSERT_TRUE(kelvara.start(t.programDir(), &why)) << why.toStdString();

    // A second start on the same program folder.
    EXPECT_EQ(t.createModule(), nullptr);
    EXPECT_EQ(t.messages(),
              QStringList{QStringLiteral("Kelvara è già in esecuzione o il database è in uso da un altro programma.")});
    EXPECT_EQ(LeggiFile(t.configPath()), impostazioni);
    EXPECT_TRUE(QDir(t.programDir()).entryList({QStringLiteral("CFGDB.txt.bak*")}, QDir::Files).isEmpty());

    // SIGTERM: the main window closes as when the user closes it.
    ASSERT_TRUE(terminaCon(kelvara, SIGTERM));
    EXPECT_TRUE(LeggiFile(altri).contains("AltezzaBarra=")) << "the close handlers did not run";
    EXPECT_NE(LeggiFile(griglia), QByteArray("VECCHIO\r\n")) << "the first page was not closed";
    EXPECT_EQ(LeggiFile(t.configPath()), impostazioni);

    // The database was let go: the next start works on the same settings.
    EXPECT_NE(t.createModule(), nullptr) << t.messages().join(u'|').toStdString();
}

TEST(Kelvara, SigintEndsTheProgramCleanly) {
    kvtest::TestDatabase::Options o;
    o.createModule = false;
    kvtest::TestDatabase t(o);
    ASSERT_TRUE(t.valid());
    KelvaraInEsecuzione kelvara;
    QString why;
    ASSERT_TRUE(kelvara.start(t.programDir(), &why)) << why.toStdString();
    ASSERT_TRUE(terminaCon(kelvara, SIGINT));
    EXPECT_TRUE(LeggiFile(t.programDir() + QStringLiteral("/OTHERCFG.TXT")).contains("AltezzaBarra="));
    EXPECT_NE(t.createModule(), nullptr) << t.messages().join(u'|').toStdString();
}
