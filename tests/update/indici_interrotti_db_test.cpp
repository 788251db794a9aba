// A special-list import switches the partitions' indexes and price trigger off before its
// transaction: an import killed half way leaves them off, and the next start of the program (or
// of the host library) switches them on again and says so; the searches use the indexes again.
#include "database/UTabelleListino.h"
#include "platform/data/SqlQuery.h"
#include "tests/support/TestDatabase.h"
#include "tests/update/ListinoXlsFixture.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <csignal>
#include <gtest/gtest.h>

namespace {

const QString kPrefisso = QStringLiteral("LISTINO_Orvik");

QString strumento() { return qEnvironmentVariable("KELVARA_BUILD_DIR") + QStringLiteral("/tests/kelvara_importa_lista"); }

// The plan the engine chooses for a statement (isql-fb, "set planonly").
QString piano(const QString& database, const QString& sql) {
    QProcess isql;
    isql.setProcessChannelMode(QProcess::MergedChannels);
    isql.start(QStringLiteral("isql-fb"), {QStringLiteral("-q"), QStringLiteral("-user"), QStringLiteral("SYSDBA"), database});
    if (!isql.waitForStarted(30000)) return QStringLiteral("isql-fb does not start");
    isql.write(("set planonly on;\n" + sql + ";\nexit;\n").toUtf8());
    isql.closeWriteChannel();
    isql.waitForFinished(120000);
    return QString::fromLocal8Bit(isql.readAll()).simplified();
}

struct Spenti {
    int indici = -1, trigger = -1, righe = -1;
};
Spenti spenti(const QString& database) {
    Spenti s;
    kv::SqlDatabase db;
    if (!db.openFile(database)) return s;
    auto uno = [&](const char* sql) {
        kv::SqlQuery q(db, QLatin1String(sql));
        return q.open() && !q.eof() ? q.value(0).toInt() : -1;
    };
    s.indici = uno("select count(*) from RDB$INDICES where RDB$RELATION_NAME starting with 'LISTINO_ORVIK_' "
                   "and RDB$INDEX_INACTIVE = 1");
    s.trigger = uno("select count(*) from RDB$TRIGGERS where RDB$RELATION_NAME starting with 'LISTINO_ORVIK_' "
                    "and RDB$TRIGGER_INACTIVE = 1");
    s.righe = uno("select count(*) from LISTINO_ORVIK_A");
    return s;
}

class IndiciInterrotti : public ::testing::Test {
protected:
    void SetUp() override {
        kvtest::TestDatabase::Options o;
        o.edition = QStringLiteral("ZELVO");
        o.createModule = false;
        t_ = std::make_unique<kvtest::TestDatabase>(o);
        ASSERT_TRUE(t_->valid()) << t_->error().toStdString();
        ASSERT_TRUE(QFileInfo(strumento()).isExecutable()) << strumento().toStdString();
        lista_ = t_->programDir() + QStringLiteral("/lista");
        QDir().mkpath(lista_);
        ASSERT_EQ(kvtest::ScriviListinoXls(lista_ + "/_LQ4_ABB_1.XLS", kvtest::ArticoliXls("ABB", 3000)), QString());
    }
    // Runs the import in a process of its own; with `attendi` kills it once the indexes are off.
    QString importa(bool attendi, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        QStringList args{t_->databasePath(), lista_, kPrefisso, QStringLiteral("ZELVO")};
        if (attendi) args << QStringLiteral("attendi");
        p.start(strumento(), args);
        EXPECT_TRUE(p.waitForStarted(30000));
        QByteArray out;
        while (!(attendi && out.contains("INDICI SPENTI")) && p.state() != QProcess::NotRunning)
            if (p.waitForReadyRead(120000)) out += p.readAll();
            else break;
        if (attendi) {
            EXPECT_TRUE(out.contains("INDICI SPENTI")) << out.toStdString();
            ::kill(pid_t(p.processId()), SIGKILL);
        }
        p.waitForFinished(120000);
        out += p.readAll();
        if (attendi) {
            EXPECT_EQ(p.exitStatus(), QProcess::CrashExit);
        }
        return QString::fromLocal8Bit(out);
    }
    std::unique_ptr<kvtest::TestDatabase> t_;
    QString lista_;
};

} // namespace

TEST_F(IndiciInterrotti, AKilledImportLeavesThemOffAndTheNextStartSwitchesThemOn) {
    const QString ricerca = QStringLiteral("select * from LISTINO_ORVIK_A where CODICE = 'C00001'");
    // The program's start, then the host library's.
    for (const QString& isDll : {QString(), QStringLiteral("SI")}) {
        SCOPED_TRACE(isDll.isEmpty() ? "program" : "host library");
        importa(true);
        const Spenti prima = spenti(t_->databasePath());
        EXPECT_EQ(prima.indici, 27 * 9);
        EXPECT_EQ(prima.trigger, 27);
        EXPECT_EQ(prima.righe, 0); // the list's own transaction died with it
        EXPECT_TRUE(piano(t_->databasePath(), ricerca).contains("PLAN (LISTINO_ORVIK_A NATURAL)"))
            << piano(t_->databasePath(), ricerca).toStdString();

        ASSERT_TRUE(t_->createModule(QString(), isDll));
        EXPECT_TRUE(t_->messages().contains(kelvara::MessaggioIndiciRiattivati(QStringList(27, QStringLiteral("T")))))
            << t_->messages().join(" | ").toStdString();
        EXPECT_TRUE(kelvara::MessaggioIndiciRiattivati(QStringList(27, QStringLiteral("T"))).contains("27 tabelle"));
        t_->destroyModule();

        const Spenti dopo = spenti(t_->databasePath());
        EXPECT_EQ(dopo.indici, 0);
        EXPECT_EQ(dopo.trigger, 0);
        const QString p = piano(t_->databasePath(), ricerca);
        EXPECT_TRUE(p.contains("PLAN (LISTINO_ORVIK_A INDEX (LISTINO_ORVIK_A_CODICE))")) << p.toStdString();

        // A start that finds nothing switched off says nothing of it.
        ASSERT_TRUE(t_->createModule(QString(), isDll));
        for (const QString& m : t_->messages()) EXPECT_FALSE(m.contains("riattivati")) << m.toStdString();
        t_->destroyModule();
    }
}

TEST_F(IndiciInterrotti, AWriteFaultNamedInTheEnvironmentFailsTheImportOfThatProcess) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KELVARA_GUASTO_SCRITTURA"), QStringLiteral("LISTINO_ORVIK_A:1200:isc_io_error"));
    const QString out = importa(false, env);
    EXPECT_TRUE(out.contains("ERRORE")) << out.toStdString();
    EXPECT_TRUE(out.contains("No space left on device")) << out.toStdString();
    const Spenti s = spenti(t_->databasePath());
    EXPECT_EQ(s.righe, 0);
    EXPECT_EQ(s.indici, 0); // switched on again after the failed list
    EXPECT_EQ(s.trigger, 0);
    // Without it the same list goes in.
    env.remove(QStringLiteral("KELVARA_GUASTO_SCRITTURA"));
    EXPECT_TRUE(importa(false, env).contains("OK 3000"));
    EXPECT_EQ(spenti(t_->databasePath()).righe, 3000);
}
