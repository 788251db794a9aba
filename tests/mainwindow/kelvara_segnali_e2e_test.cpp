// SIGTERM and SIGINT at every moment of the program's start-up (before, during and after the
// attach of a database that the settings name outside the program folder): the program ends as
// when its window is closed, exit status 0, its close handlers run, CFGDB.txt stays byte for byte
// as it was and no backup of it is made; a signal while the stop message of a start that cannot
// connect waits closes that message. The program Kelvara runs as a user runs it (offscreen, from
// a program folder of its own).
#include "mainwindow/UMainListini.h"
#include "platform/sys/Notifier.h"
#include "platform/text/IniFile.h"
#include "tests/support/FileBytes.h"
#include "tests/support/Montaggi.h"
#include "tests/support/PrintQt.h"
#include "tests/support/TestDatabase.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <unistd.h>

namespace {

using kvtest::LeggiFile;

// A program folder whose settings name a database elsewhere; the program copied into it.
class CartellaConDatabaseAltrove {
public:
    CartellaConDatabaseAltrove() : t_(opzioni()) { errore_ = prepara(); }

private:
    QString prepara() {
        if (!t_.valid()) return t_.error();
        database_ = altrove_.path() + QStringLiteral("/Mio.FDB");
        if (!QFile::rename(t_.databasePath(), database_)) return QStringLiteral("cannot move the database");
        kv::IniFile ini(t_.configPath());
        ini.write(QStringLiteral("Listini"), QStringLiteral("Database"), database_);
        if (!ini.save()) return QStringLiteral("cannot write the settings");
        impostazioni_ = LeggiFile(t_.configPath());
        const QString programma = qEnvironmentVariable("KELVARA_BUILD_DIR") + QStringLiteral("/mainwindow/Kelvara");
        eseguibile_ = t_.programDir() + QStringLiteral("/Kelvara");
        if (!QFile::copy(programma, eseguibile_)) return QStringLiteral("cannot copy ") + programma;
        QFile::setPermissions(eseguibile_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return {};
    }

public:

    const QString& errore() const { return errore_; }
    const QString& eseguibile() const { return eseguibile_; }
    QString cartella() const { return t_.programDir(); }
    QString impostazioniPath() const { return t_.configPath(); }
    const QByteArray& impostazioni() const { return impostazioni_; }
    QString altriPath() const { return t_.programDir() + QStringLiteral("/OTHERCFG.TXT"); }
    QStringList copie() const {
        return QDir(t_.programDir()).entryList({QStringLiteral("CFGDB.txt.bak*")}, QDir::Files);
    }
    QString casa() const { return casa_.path(); }

private:
    static kvtest::TestDatabase::Options opzioni() {
        kvtest::TestDatabase::Options o;
        o.createModule = false;
        return o;
    }
    kvtest::TestDatabase t_;
    QTemporaryDir altrove_;
    QTemporaryDir casa_;
    QString database_;
    QString eseguibile_;
    QString errore_;
    QByteArray impostazioni_;
};

// The signals the process holds, from /proc (empty when it cannot be read).
QByteArray SegnaliTrattenuti(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return {};
    for (const QByteArray& riga : f.readAll().split('\n'))
        if (riga.startsWith("SigBlk:")) return riga.mid(7).trimmed();
    return {};
}

bool TrattieneTerminazione(qint64 pid) {
    bool ok = false;
    const quint64 maschera = SegnaliTrattenuti(pid).toULongLong(&ok, 16);
    const quint64 attese = (1ull << (SIGTERM - 1)) | (1ull << (SIGINT - 1));
    return ok && (maschera & attese) == attese;
}

class Avvio {
public:
    explicit Avvio(const CartellaConDatabaseAltrove& c) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("HOME"), c.casa());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), c.casa() + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), c.casa() + QStringLiteral("/.local/share"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), c.casa() + QStringLiteral("/.cache"));
        env.insert(QStringLiteral("KELVARA_SERVER_PRODUTTORE"), QStringLiteral("http://127.0.0.1:1"));
        env.insert(QStringLiteral("KELVARA_SERVER_GROSSISTA"), QStringLiteral("http://127.0.0.1:1"));
        processo_.setProcessEnvironment(env);
        processo_.setProcessChannelMode(QProcess::MergedChannels);
        processo_.start(c.eseguibile(), {});
    }
    ~Avvio() {
        if (processo_.state() != QProcess::NotRunning) {
            processo_.kill();
            processo_.waitForFinished(10000);
        }
    }

    // Waits until the program runs its own code: its first line holds the two signals (before
    // that, the system's loader is still at work and any signal ends a process).
    ::testing::AssertionResult inEsecuzione() {
        if (!processo_.waitForStarted(30000)) return ::testing::AssertionFailure() << "the program does not start";
        QElapsedTimer attesa;
        attesa.start();
        while (!TrattieneTerminazione(processo_.processId())) {
            if (processo_.state() == QProcess::NotRunning || attesa.elapsed() > 60000)
                return ::testing::AssertionFailure() << "the program never held the signals: " << uscita();
            QThread::msleep(1);
        }
        return ::testing::AssertionSuccess();
    }

    // True once the main window answers messages.
    bool finestraPronta() {
        qint64 risposta = -1;
        return kv::sendWindowMessage(TWMainListini::NomeClasse(), kv::WM_USER + 0x7F0, 0, 0, 500, &risposta) == 0 &&
               risposta == 0;
    }

    bool invia(int segnale) { return ::kill(static_cast<pid_t>(processo_.processId()), segnale) == 0; }

    // The end of the program: exit status 0, not ended by a signal.
    ::testing::AssertionResult fineOrdinaria() {
        if (!processo_.waitForFinished(180000)) return ::testing::AssertionFailure() << "still running after the signal";
        if (processo_.exitStatus() != QProcess::NormalExit)
            return ::testing::AssertionFailure() << "ended by the signal: " << uscita();
        if (processo_.exitCode() != 0)
            return ::testing::AssertionFailure() << "exit status " << processo_.exitCode() << ": " << uscita();
        return ::testing::AssertionSuccess();
    }

    std::string uscita() { return QString::fromLocal8Bit(processo_.readAll()).toStdString(); }

private:
    QProcess processo_;
};

} // namespace

TEST(KelvaraSegnali, ASignalAtAnyMomentOfTheStartUpEndsTheProgramAsItsWindowDoes) {
    CartellaConDatabaseAltrove c;
    ASSERT_TRUE(c.errore().isEmpty()) << c.errore().toStdString();
    // Moments from the program's first line on: before, during and after the attach (the
    // attach comes within the first tenths of a second, later under load), then the main window.
    struct Caso {
        int ritardoMs;
        int segnale;
    };
    const Caso casi[] = {{0, SIGTERM}, {5, SIGINT},    {20, SIGTERM},  {50, SIGINT},   {90, SIGTERM},
                         {140, SIGINT}, {200, SIGTERM}, {280, SIGINT},  {380, SIGTERM}, {500, SIGINT},
                         {700, SIGTERM}, {1000, SIGINT}, {1500, SIGTERM}, {2500, SIGINT}};
    for (const Caso& caso : casi) {
        SCOPED_TRACE(::testing::Message() << "signal " << caso.segnale << " after " << caso.ritardoMs << " ms");
        QFile::remove(c.altriPath());
        Avvio avvio(c);
        ASSERT_TRUE(avvio.inEsecuzione());
        QThread::msleep(caso.ritardoMs);
        ASSERT_TRUE(avvio.invia(caso.segnale));
        EXPECT_TRUE(avvio.fineOrdinaria());
        EXPECT_EQ(LeggiFile(c.impostazioniPath()), c.impostazioni());
        EXPECT_EQ(c.copie(), QStringList());
        // The main window was shown and closed the ordinary way: its close handlers wrote.
        EXPECT_TRUE(LeggiFile(c.altriPath()).contains("AltezzaBarra=")) << avvio.uscita();
    }
}

TEST(KelvaraSegnali, SignalsAfterTheMainWindowAndSeveralAtOnceEndTheProgramCleanly) {
    CartellaConDatabaseAltrove c;
    ASSERT_TRUE(c.errore().isEmpty()) << c.errore().toStdString();
    // Once the main window answers.
    for (int segnale : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(::testing::Message() << "signal " << segnale << " after the main window");
        QFile::remove(c.altriPath());
        Avvio avvio(c);
        ASSERT_TRUE(avvio.inEsecuzione());
        QElapsedTimer attesa;
        attesa.start();
        while (!avvio.finestraPronta() && attesa.elapsed() < 120000) QThread::msleep(100);
        ASSERT_TRUE(avvio.finestraPronta()) << avvio.uscita();
        ASSERT_TRUE(avvio.invia(segnale));
        EXPECT_TRUE(avvio.fineOrdinaria());
        EXPECT_EQ(LeggiFile(c.impostazioniPath()), c.impostazioni());
        EXPECT_EQ(c.copie(), QStringList());
        EXPECT_TRUE(LeggiFile(c.altriPath()).contains("AltezzaBarra="));
    }
    // Several signals in a row during the start-up: the further ones end the program at once
    // once the window is there, still as its window closes.
    for (int ritardo : {0, 150, 400}) {
        SCOPED_TRACE(::testing::Message() << "three signals after " << ritardo << " ms");
        QFile::remove(c.altriPath());
        Avvio avvio(c);
        ASSERT_TRUE(avvio.inEsecuzione());
        QThread::msleep(ritardo);
        for (int segnale : {SIGTERM, SIGINT, SIGTERM}) {
            ASSERT_TRUE(avvio.invia(segnale));
            QThread::msleep(30);
        }
        EXPECT_TRUE(avvio.fineOrdinaria());
        EXPECT_EQ(LeggiFile(c.impostazioniPath()), c.impostazioni());
        EXPECT_EQ(c.copie(), QStringList());
        EXPECT_TRUE(LeggiFile(c.altriPath()).contains("AltezzaBarra="));
    }
}

TEST(KelvaraSegnali, ASignalClosesTheStopMessageOfAStartThatCannotConnect) {
    // A program folder that nothing can write, without settings: the start stops with a message
    // naming the folder. A signal while that message waits closes it as the user does, and the
    // stop follows (status 1), nothing written.
    QTemporaryDir radice;
    const QString cartella = radice.filePath(QStringLiteral("programma"));
    QDir().mkpath(cartella);
    const QString programma = qEnvironmentVariable("KELVARA_BUILD_DIR") + QStringLiteral("/mainwindow/Kelvara");
    ASSERT_TRUE(QFile::copy(programma, cartella + QStringLiteral("/Kelvara")));
    QFile::setPermissions(cartella + QStringLiteral("/Kelvara"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QString vista = radice.filePath(QStringLiteral("vista"));
    QString perche;
    std::unique_ptr<kvtest::Montaggio> montaggio;
    bool permessi = false;
    if (::geteuid() == 0) {
        montaggio = kvtest::Montaggio::bindSolaLettura(cartella, vista, &perche);
        if (!montaggio) GTEST_SKIP() << perche.toStdString();
    } else {
        permessi = QFile::setPermissions(cartella, QFile::ReadOwner | QFile::ExeOwner);
        if (!permessi) GTEST_SKIP() << "cannot take the write permission from the folder";
        vista = cartella;
    }
    struct Ripristino {
        bool permessi;
        QString cartella;
        ~Ripristino() {
            if (permessi) QFile::setPermissions(cartella, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
    } ripristino{permessi, cartella};
    QTemporaryDir casa;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), casa.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), casa.path() + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), casa.path() + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("KELVARA_SERVER_PRODUTTORE"), QStringLiteral("http://127.0.0.1:1"));
    env.insert(QStringLiteral("KELVARA_SERVER_GROSSISTA"), QStringLiteral("http://127.0.0.1:1"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(vista + QStringLiteral("/Kelvara"), {});
    ASSERT_TRUE(p.waitForStarted(30000));
    // The message waits for an answer: the program neither ends nor holds the signals any more.
    QElapsedTimer attesa;
    attesa.start();
    while ((TrattieneTerminazione(p.processId()) || attesa.elapsed() < 2000) && attesa.elapsed() < 120000 &&
           p.state() != QProcess::NotRunning)
        QThread::msleep(50);
    ASSERT_NE(p.state(), QProcess::NotRunning) << QString::fromLocal8Bit(p.readAll()).toStdString();
    ASSERT_FALSE(TrattieneTerminazione(p.processId()));
    ASSERT_EQ(::kill(static_cast<pid_t>(p.processId()), SIGTERM), 0);
    ASSERT_TRUE(p.waitForFinished(120000)) << "the message did not close";
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_FALSE(QFile::exists(cartella + QStringLiteral("/CFGDB.txt")));
}
