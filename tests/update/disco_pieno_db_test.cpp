// A real full disk under the database: a small memory file system mounted for the test holds
// the database file, and a Metel import and the replacement of the wholesaler's discount table
// run until it fills. Each answers failure with the error, and the earlier rows and dates stay.
// Mounting needs root (CI runs as root); elsewhere the test says why it does not run.
#include "database/UDownload.h"
#include "platform/data/SqlQuery.h"
#include "tests/support/BrentiFixture.h"
#include "tests/support/GrossistaFixture.h"
#include "tests/support/MetelFixture.h"
#include "tests/support/Montaggi.h"
#include "update/UAggioListiniMetel.h"
#include "update/UListiniDaAggiornareBrenti_Import.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kelvara;

namespace {

const QDate kPrima(2024, 1, 10);

QVariant uno(kv::SqlDatabase& db, const QString& s) {
    kv::SqlQuery q(db, s);
    if (!q.open() || q.eof()) return {};
    return q.value(0);
}

void sql(kv::SqlDatabase& db, const QString& s) {
    kv::SqlQuery q(db, s);
    ASSERT_TRUE(q.exec()) << s.toStdString() << ": " << q.lastError().toStdString();
}

} // namespace

TEST(DiscoPieno, MetelImportAndDiscountReplacementKeepTheOldDataOnAFullDisk) {
    const QString perche = kvtest::MontaggioImpossibile();
    if (!perche.isEmpty()) GTEST_SKIP() << perche.toStdString();

    QTemporaryDir dir;
    std::unique_ptr<kvtest::TestDatabase> t;
    std::unique_ptr<kv::test::HttpServer> server;
    ASSERT_TRUE(kvtest::PreparaGrossista(dir.path(), t, server, kvtest::TabelleGrossista::Si));
    const QString base = dir.path() + "/BRENTILIS", temp = dir.path() + "/TEMP";
    QDir().mkpath(base);
    QDir().mkpath(temp);

    // The earlier data: a Metel list dated kPrima, and a discount table of an earlier day.
    auto importaMetel = [&](int righe, const QDate& oggi, TAggioListiniMetel& imp) {
        QStringList l;
        for (int i = 0; i < righe; ++i) l << kvtest::RigaMET(kvtest::ArticoloMET("ABC", i));
        const QString z = kvtest::ScriviZipMET(dir.path() + "/metel", "ABC", l);
        QFile::remove(imp.NomeArchivio("ABC"));
        EXPECT_TRUE(QFile::copy(z, imp.NomeArchivio("ABC")));
        imp.Oggi = oggi;
        return imp.ImportaArchivio("ABC", imp.NomeArchivio("ABC"));
    };
    auto importaSconti = [&](int righe, TImportaBrenti& imp) {
        QStringList g, n;
        for (int i = 0; i < righe; ++i) {
            g << kvtest::RigaSconto(QStringLiteral("P%1").arg(i / 100, 5, 10, QLatin1Char('0')),
                                    QStringLiteral("%1").arg(i % 100, 2, 10, QLatin1Char('0')), "L1", "",
                                    QStringLiteral("FAMIGLIA %1 CON UNA DESCRIZIONE LUNGA").arg(i), {"10", "5"});
            n << kvtest::RigaPrezzoNetto(QStringLiteral("%1").arg(100000000 + i), "", "L1", "1,50", "1");
        }
        auto file = [&](const QString& nome, const QStringList& r) {
            EXPECT_TRUE(kvtest::ScriviFileBrenti(base + "/" + nome, r));
            return base + "/" + nome;
        };
        return imp.ImportaScontiPrezziNettiBrenti(file("g.txt", g), QString(), file("n.txt", n), QString());
    };
    TDownload dl;
    {
        TAggioListiniMetel metel(t->db(), dl, temp, "http://127.0.0.1:1/");
        sql(t->db(), "update or insert into ELENCOLIS (GRUPPO, SIGLA, ULTIMOAGGIORNAMENTO) values ('LISTINI_METEL', "
                     "'ABC', '2024-01-10') matching (GRUPPO, SIGLA)");
        ASSERT_TRUE(importaMetel(100, kPrima, metel)) << metel.CodiceErrore;
        sql(t->db(), "update MET_A set DESCRIZIONE='VECCHIA' where SIGLA='ABC'");
        sql(t->db(), "update ELENCOLIS set ULTIMOAGGIORNAMENTO='2024-01-10' where SIGLA='ABC'");
        TImportaBrenti brenti(*t->dm(), t->db(), base);
        ASSERT_EQ(importaSconti(2000, brenti), 0) << brenti.LastErrorSconti.toStdString();
        sql(t->db(), "alter trigger TABSCOBRENTI_BIU0 inactive");
        sql(t->db(), "update TABSCOBRENTI set DATAULT='2024-01-10', DESCSCO='VECCHIA'");
        sql(t->db(), "alter trigger TABSCOBRENTI_BIU0 active");
    }
    const int scontiPrima = uno(t->db(), "select count(*) from TABSCOBRENTI").toInt();
    ASSERT_GT(scontiPrima, 2000);
    t->destroyModule();

    // The database moves to a file system with little room left.
    const QString archivio = QFileInfo(t->databasePath()).absolutePath();
    const QString fuori = dir.path() + "/Quillon.FDB";
    ASSERT_TRUE(QFile::rename(t->databasePath(), fuori));
    const qint64 dimensione = QFileInfo(fuori).size();
    QString motivo;
    auto disco = kvtest::Montaggio::memoria(archivio, int(dimensione / 1024) + 2048, &motivo);
    if (!disco) GTEST_SKIP() << motivo.toStdString();
    ASSERT_TRUE(QFile::copy(fuori, t->databasePath()));
    ASSERT_TRUE(t->createModule()) << t->messages().join(" | ").toStdString();
    t->dm()->CODCLIBRENTI = QStringLiteral("C001"); // the customer and list of the earlier start
    t->dm()->LISUTENTEBRENTI = QStringLiteral("L1");

    struct Esito {
        bool ok;
        QString errore;
    };
    // A Metel list far larger than the room left.
    Esito metel;
    {
        TAggioListiniMetel imp(t->db(), dl, temp, "http://127.0.0.1:1/");
        metel.ok = importaMetel(40000, QDate(2024, 5, 17), imp);
        metel.errore = imp.Errore;
        EXPECT_NE(imp.CodiceErrore, 0);
    }
    EXPECT_FALSE(metel.ok);
    EXPECT_FALSE(metel.errore.isEmpty());
    // The discount table replaced by one far larger.
    Esito sconti;
    {
        TImportaBrenti brenti(*t->dm(), t->db(), base);
        sconti.ok = importaSconti(40000, brenti) == 0;
        sconti.errore = brenti.LastErrorSconti;
    }
    EXPECT_FALSE(sconti.ok);
    EXPECT_FALSE(sconti.errore.isEmpty());
    std::printf("Metel import on the full disk: %s\nDiscount table on the full disk: %s\n",
                qPrintable(metel.errore), qPrintable(sconti.errore));

    // What is stored, read again after a fresh start on the same disk.
    t->destroyModule();
    kv::SqlDatabase db;
    ASSERT_TRUE(db.openFile(t->databasePath())) << db.lastError().toStdString();
    EXPECT_EQ(uno(db, "select count(*) from MET_A where SIGLA='ABC'").toInt(), 100);
    EXPECT_EQ(uno(db, "select count(*) from MET_A where SIGLA='ABC' and DESCRIZIONE='VECCHIA'").toInt(), 100);
    EXPECT_EQ(uno(db, "select ULTIMOAGGIORNAMENTO from ELENCOLIS where SIGLA='ABC'").toDate(), kPrima);
    EXPECT_EQ(uno(db, "select count(*) from TABSCOBRENTI").toInt(), scontiPrima);
    EXPECT_EQ(uno(db, "select count(*) from TABSCOBRENTI where DESCSCO='VECCHIA'").toInt(), scontiPrima);
    EXPECT_EQ(uno(db, "select max(DATAULT) from TABSCOBRENTI").toDate(), kPrima);
    db.close();
}
