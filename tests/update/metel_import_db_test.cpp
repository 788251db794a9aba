// Import of one Metel list from an archive into the Metel partitions, and the dating of the
// code's catalogue rows.
#include "database/UDownload.h"
#include "database/UTabelleListino.h"
#include "platform/data/SqlQuery.h"
#include "platform/text/Win1252.h"
#include "tests/support/HttpServer.h"
#include "tests/support/MetelFixture.h"
#include "tests/support/TestDatabase.h"
#include "update/UAggioListiniMetel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kelvara;
using kvtest::CampiMET;
using kvtest::RigaMET;

namespace {

const QDate kOggi(2024, 5, 17);

struct Cella : DownloadTarget {
    std::vector<int> valori;
    void setCellPercent(int, int, int p) override { valori.push_back(p); }
};

class MetelImport : public kvtest::SuiteDatabase<MetelImport> {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(SuiteDatabase::SetUp());
        tmp_ = std::make_unique<QTemporaryDir>();
        temp_ = tmp_->path() + "/TEMP";
        server_ = tmp_->path() + "/server";
        QDir().mkpath(temp_);
        QDir().mkpath(server_);
        imp_ = std::make_unique<TAggioListiniMetel>(db(), dl_, temp_, "http://127.0.0.1:1/");
        imp_->Oggi = kOggi;
        imp_->Target = &cella_;
    }
    static void sql(const QString& s) { ASSERT_TRUE(db().exec(s)) << db().lastError().toStdString(); }
    static QVariant uno(const QString& s, const QVariant& p = {}) {
        kv::SqlQuery q(db(), s);
        if (p.isValid()) q.bindValue("P", p);
        if (!q.open() || q.eof()) return {};
        return q.value(0);
    }
    // Puts code + "aa.zip" with the lines into the temporary folder, as the download would.
    QString archivio(const QString& sigla, const QStringList& righe) {
        const QString z = kvtest::ScriviZipMET(server_, sigla, righe);
        const QString dest = imp_->NomeArchivio(sigla);
        QFile::remove(dest);
        EXPECT_TRUE(QFile::copy(z, dest));
        return dest;
    }
    std::unique_ptr<QTemporaryDir> tmp_;
    QString temp_, server_;
    TDownload dl_;
    Cella cella_;
    std::unique_ptr<TAggioListiniMetel> imp_;
};

CampiMET con(CampiMET c, const QString& campo, const QString& v) {
    c.append(qMakePair(campo, v));
    return c;
}

} // namespace

TEST_F(MetelImport, AwkwardContentLandsInItsColumnsAndReimportReplacesBySiglacodice) {
    sql("delete from ELENCOLIS where SIGLA='AWK'");
    sql("delete from AZIENDEMETEL where SIGLA='AWK'");
    sql("insert into ELENCOLIS (GRUPPO, SIGLA, ULTIMOAGGIORNAMENTO) values ('LISTINI_METEL', 'AWK', '2000-01-01')");
    sql("insert into ELENCOLIS (GRUPPO, SIGLA, ULTIMOAGGIORNAMENTO) values ('ALTRO_GRUPPO', 'AWK', '2001-02-03')");
    sql("insert into AZIENDEMETEL (SIGLA, ATTIVATA, DATAULTDWL) values ('AWK', 1, '2000-01-01')");
    const QString desc = QStringLiteral("PRESA CON TERRA ÀÈÉÌÒÙ ° € «X»");
    CampiMET a = kvtest::ArticoloMET("AWK", 1);
    a = con(con(con(a, "DESCRIZIONE", desc), "PRZPUBBLICO", "   1.234,56"), "ULTAGGIORNAMENTO", "31/02/2014");
    const QString corta = RigaMET(kvtest::ArticoloMET("AWK", 2)).left(200); // ends inside DESCRIZIONE
    const QStringList righe = {RigaMET(a), QString(), corta, RigaMET(con(kvtest::ArticoloMET("AWK", 3), "NPEZZI", "")),
                               QString(40, u' ')};
    const QString z = archivio("AWK", righe);
    ASSERT_TRUE(imp_->ImportaArchivio("AWK", z)) << imp_->CodiceErrore << " " << imp_->Errore.toStdString();
    EXPECT_EQ(imp_->RigheScritte, 3);
    EXPECT_EQ(imp_->RigheScartate, 0);

    kv::SqlQuery q(db(), "select * from MET_A where SIGLACODICE=:S");
    q.bindValue("S", "AWKC0000001");
    ASSERT_TRUE(q.open());
    ASSERT_FALSE(q.eof());
    EXPECT_EQ(q.text("DESCRIZIONE"), desc);
    EXPECT_DOUBLE_EQ(q.number("PRZPUBBLICO"), 1234.56);
    EXPECT_EQ(q.date("ULTAGGIORNAMENTO"), kOggi);
    EXPECT_EQ(q.date("DATAVAR"), QDate(2014, 2, 15));
    EXPECT_EQ(q.date("DATADECOR"), QDate(2014, 3, 1));
    EXPECT_EQ(q.text("SIGLA"), "AWK");
    EXPECT_EQ(q.text("CODICE"), "C0000001");
    EXPECT_EQ(q.text("CODICE2"), "K-C0000001");
    EXPECT_EQ(q.text("EAN"), "8000000000001");
    EXPECT_EQ(q.text("QUALIFBARCODE"), "E");
    EXPECT_EQ(q.text("UM"), "PZ");
    EXPECT_EQ(q.integer("NPEZZI"), 2);
    EXPECT_EQ(q.text("COD_FAMSCO"), "FS1");
    EXPECT_EQ(q.text("COD_FAMSTAT"), "ST1");
    EXPECT_EQ(q.text("PRODUTTORE"), "PRODUTTORE DI PROVA");
    EXPECT_DOUBLE_EQ(q.number("PESORAME"), 0.125);
    EXPECT_EQ(q.text("VALUTA"), "EUR");
    EXPECT_EQ(q.text("STATO"), "ATTIVO");
    EXPECT_EQ(q.text("NLISTINO"), "L2014");
    EXPECT_EQ(q.text("DESCLISTINO"), "LISTINO 2014");
    EXPECT_EQ(q.text("RAEEVISIBLE"), "N");
    // The generic edition's trigger computes the nets from the list price (no discounts).
    EXPECT_DOUBLE_EQ(q.number("PRZNETTOBASE"), 1234.56);
    EXPECT_DOUBLE_EQ(q.number("PRZNETTISSIMO"), 1234.56);
    q.close();
    EXPECT_EQ(uno("select PRZPUBBLICO from MET_A where SIGLACODICE='AWKC0000002'").toDouble(), 0.0);
    EXPECT_EQ(uno("select DESCRIZIONE from MET_A where SIGLACODICE='AWKC0000002'").toString(), "INTERRUTTORE MAGNETOTERMICO 3 PO");
    EXPECT_EQ(uno("select NPEZZI from MET_A where SIGLACODICE='AWKC0000002'").toInt(), 1);
    EXPECT_EQ(uno("select NPEZZI from MET_A where SIGLACODICE='AWKC0000003'").toInt(), 1);

    // Catalogue dates: only the Metel row of the code; both files removed.
    EXPECT_EQ(uno("select ULTIMOAGGIORNAMENTO from ELENCOLIS where SIGLA='AWK' and GRUPPO='LISTINI_METEL'").toDate(), kOggi);
    EXPECT_EQ(uno("select ULTIMOAGGIORNAMENTO from ELENCOLIS where SIGLA='AWK' and GRUPPO='ALTRO_GRUPPO'").toDate(),
              QDate(2001, 2, 3));
    EXPECT_EQ(uno("select DATAULTDWL from AZIENDEMETEL where SIGLA='AWK'").toDate(), kOggi);
    EXPECT_FALSE(QFileInfo::exists(z));
    EXPECT_FALSE(QFileInfo::exists(imp_->NomeFileTesto("AWK")));

    // Re-import: a new price for article 1, article 4 new, articles 2 and 3 not in the file stay.
    const QString z2 = archivio("AWK", {RigaMET(con(kvtest::ArticoloMET("AWK", 1), "PRZPUBBLICO", "9,90")),
                                        RigaMET(kvtest::ArticoloMET("AWK", 4))});
    ASSERT_TRUE(imp_->ImportaArchivio("AWK", z2)) << imp_->CodiceErrore;
    EXPECT_EQ(uno("select count(*) from MET_A where SIGLA='AWK'").toInt(), 4);
    EXPECT_EQ(uno("select count(*) from MET_A where SIGLACODICE='AWKC0000001'").toInt(), 1);
    EXPECT_DOUBLE_EQ(uno("select PRZPUBBLICO from MET_A where SIGLACODICE='AWKC0000001'").toDouble(), 9.9);
}

TEST_F(MetelImport, ProgressEveryThreeHundredRowsAndAllRowsWritten) {
    QStringList righe;
    for (int i = 0; i < 3001; ++i) righe << RigaMET(kvtest::ArticoloMET("0PR", i));
    ASSERT_TRUE(imp_->ImportaArchivio("0PR", archivio("0PR", righe))) << imp_->CodiceErrore;
    EXPECT_EQ(imp_->RigheScritte, 3001);
    EXPECT_EQ(uno("select count(*) from MET_0 where SIGLA='0PR'").toInt(), 3001);
    // 0 at the start, ten steps, 0 at the end.
    ASSERT_EQ(cella_.valori.size(), 12u);
    EXPECT_EQ(cella_.valori.front(), 0);
    EXPECT_EQ(cella_.valori.back(), 0);
    for (size_t i = 1; i + 1 < cella_.valori.size(); ++i) {
        EXPECT_GE(cella_.valori[i], cella_.valori[i - 1]);
        EXPECT_LE(cella_.valori[i], 100);
    }
    EXPECT_GE(cella_.valori[10], 95);
}

TEST_F(MetelImport, FailuresGiveTheirCodesAndDateNothing) {
    sql("delete from ELENCOLIS where SIGLA='BAD'");
    sql("insert into ELENCOLIS (GRUPPO, SIGLA, ULTIMOAGGIORNAMENTO) values ('LISTINI_METEL', 'BAD', '2000-01-01')");
    const QString dest = imp_->NomeArchivio("BAD");

    // Header only.
    EXPECT_FALSE(imp_->ImportaArchivio("BAD", archivio("BAD", {})));
    EXPECT_EQ(imp_->CodiceErrore, 310);
    // Header and blank lines only.
    EXPECT_FALSE(imp_->ImportaArchivio("BAD", archivio("BAD", {"", "   "})));
    EXPECT_EQ(imp_->CodiceErrore, 310);
    // No text file of the code in the archive, with a stale one of an earlier run in the folder.
    ASSERT_TRUE(kvtest::ScriviFileMET(imp_->NomeFileTesto("BAD"), {RigaMET(kvtest::ArticoloMET("BAD", 1))}));
    ASSERT_TRUE(kvtest::ScriviZipMembri(dest, {{"ALTRO_MET.txt", "x\r\n"}}));
    EXPECT_FALSE(imp_->ImportaArchivio("BAD", dest));
    EXPECT_EQ(imp_->CodiceErrore, 309);
    EXPECT_EQ(uno("select count(*) from MET_B where SIGLA='BAD'").toInt(), 0);
    // Not an archive.
    {
        QFile f(dest);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<html>404</html>");
    }
    EXPECT_FALSE(imp_->ImportaArchivio("BAD", dest));
    EXPECT_EQ(imp_->CodiceErrore, 308);
    // Codes that name no partition or would name other files.
    for (const char* s : {"_X", "-AB", "", "A/../B", "A B"}) {
        EXPECT_FALSE(imp_->AggioListiniMetelNoThread(QString::fromUtf8(s))) << s;
        EXPECT_EQ(imp_->CodiceErrore, 301) << s;
    }
    EXPECT_EQ(uno("select ULTIMOAGGIORNAMENTO from ELENCOLIS where SIGLA='BAD'").toDate(), QDate(2000, 1, 1));
}

TEST_F(MetelImport, HostileArchiveIsRefusedAndWritesNothingOutside) {
    const QString dest = imp_->NomeArchivio("EVL");
    const QString fuori = QFileInfo(temp_ + "/../x").absoluteFilePath();
    for (const QString& nome : {QStringLiteral("../x"), tmp_->path() + "/abs_x"}) {
        ASSERT_TRUE(kvtest::ScriviZipMembri(dest, {{"EVL_MET.txt", "H\r\nEVL1\r\n"}, {nome, "boom"}}));
        EXPECT_FALSE(imp_->ImportaArchivio("EVL", dest)) << nome.toStdString();
        EXPECT_EQ(imp_->CodiceErrore, 308);
    }
    EXPECT_FALSE(QFileInfo::exists(fuori));
    EXPECT_FALSE(QFileInfo::exists(tmp_->path() + "/abs_x"));
    EXPECT_FALSE(QFileInfo::exists(imp_->NomeFileTesto("EVL")));
}

TEST_F(MetelImport, CancelStopsAfterTheCurrentLineAndDropsTheQueuedRows) {
    sql("delete from ELENCOLIS where SIGLA='CNC'");
    sql("insert into ELENCOLIS (GRUPPO, SIGLA, ULTIMOAGGIORNAMENTO) values ('LISTINI_METEL', 'CNC', '2000-01-01')");
    QStringList righe;
    for (int i = 0; i < 2000; ++i) righe << RigaMET(kvtest::ArticoloMET("CNC", i));
    const QString z = archivio("CNC", righe);
    int chiamate = 0;
    imp_->Annullato = [&] { return ++chiamate > 1600; };
    EXPECT_FALSE(imp_->ImportaArchivio("CNC", z));
    EXPECT_EQ(imp_->CodiceErrore, 120);
    EXPECT_EQ(imp_->RigheLette, 1600);
    EXPECT_EQ(uno("select count(*) from MET_C where SIGLA='CNC'").toInt(), 1500);
    EXPECT_EQ(uno("select ULTIMOAGGIORNAMENTO from ELENCOLIS where SIGLA='CNC'").toDate(), QDate(2000, 1, 1));
    EXPECT_TRUE(QFileInfo::exists(z)); // a failed code's files stay
}

TEST_F(MetelImport, RefusedRowIsSkippedButAFailedBatchFailsTheImport) {
    // A row the database refuses: a trigger that refuses one code.
    sql("CREATE EXCEPTION E_RIFIUTO 'rifiuto'");
    sql("CREATE TRIGGER T_RIFIUTO FOR MET_R BEFORE INSERT POSITION 5 AS BEGIN "
        "IF (NEW.SIGLACODICE = 'REFC0000002') THEN EXCEPTION E_RIFIUTO; END");
    QStringList righe;
    for (int i = 0; i < 5; ++i) righe << RigaMET(kvtest::ArticoloMET("REF", i));
    ASSERT_TRUE(imp_->ImportaArchivio("REF", archivio("REF", righe))) << imp_->CodiceErrore;
    EXPECT_EQ(imp_->RigheScritte, 4);
    EXPECT_EQ(imp_->RigheScartate, 1);
    EXPECT_EQ(uno("select count(*) from MET_R where SIGLA='REF'").toInt(), 4);
    sql("DROP TRIGGER T_RIFIUTO");
    sql("DROP EXCEPTION E_RIFIUTO");

    // The code's partition is gone: the batch cannot be written, and the import fails undated.
    sql("delete from ELENCOLIS where SIGLA='QQQ'");
    sql("insert into ELENCOLIS (GRUPPO, SIGLA, ULTIMOAGGIORNAMENTO) values ('LISTINI_METEL', 'QQQ', '2000-01-01')");
    sql("DROP TABLE MET_Q");
    QStringList righeQ;
    for (int i = 0; i < 5; ++i) righeQ << RigaMET(kvtest::ArticoloMET("QQQ", i));
    EXPECT_FALSE(imp_->ImportaArchivio("QQQ", archivio("QQQ", righeQ)));
    EXPECT_EQ(imp_->CodiceErrore, 312);
    EXPECT_EQ(uno("select ULTIMOAGGIORNAMENTO from ELENCOLIS where SIGLA='QQQ'").toDate(), QDate(2000, 1, 1));
    EXPECT_TRUE(CreaTabellaListino(db(), "MET", "ZELVO"));
}

namespace {

// The text file of a code as the maker writes it: the header in the standard form ("LISTINO
// METEL" in positions 1-20, the maker's code in 21-23), then the lines.
QByteArray FileMETConIntestazione(const QString& produttore, const QStringList& righe) {
    QByteArray b = QByteArray("LISTINO METEL").leftJustified(20, ' ') + produttore.toLatin1().leftJustified(3, ' ') +
                   "00000000000 LISTINO PREZZI 2024\r\n";
    for (const QString& r : righe) b += kv::toWin1252(r) + "\r\n";
    return b;
}

QStringList ArticoliMET(const QString& sigla, int n, int da = 0) {
    QStringList v;
    for (int i = da; i < da + n; ++i) v << RigaMET(kvtest::ArticoloMET(sigla, i));
    return v;
}

} // namespace

// An archive published under one code holding another maker's list, over a loopback server:
// refused whole when its header names the other maker (or no line is of the code), with the
// code's earlier rows and dates untouched; lines of another maker among the code's own are
// skipped and counted.
TEST_F(MetelImport, AnArchiveHoldingAnotherMakersListStoresNothingUnderTheCode) {
    QTemporaryDir radice;
    const QString cartella = radice.path() + "/Metel2";
    QDir().mkpath(cartella);
    kv::test::HttpServer server(radice.path());
    TAggioListiniMetel imp(db(), dl_, temp_, server.url("/Metel2/"));
    imp.Oggi = kOggi;
    const QDate prima(2000, 1, 1);
    sql("delete from ELENCOLIS where SIGLA='QZX'");
    sql("delete from AZIENDEMETEL where SIGLA='QZX'");
    sql("insert into ELENCOLIS (GRUPPO, SIGLA, ULTIMOAGGIORNAMENTO) values ('LISTINI_METEL', 'QZX', '2000-01-01')");
    sql("insert into AZIENDEMETEL (SIGLA, RAGSOC, ATTIVATA, DATAULTDWL) values ('QZX', 'QUZEX', 1, '2000-01-01')");
    auto pubblica = [&](const QByteArray& testo) {
        ASSERT_TRUE(kvtest::ScriviZipMembri(cartella + "/QZXZIP.zip", {{"QZX_MET.txt", testo}}));
    };
    // The code's list as the user has it: 30 articles.
    pubblica(FileMETConIntestazione("QZX", ArticoliMET("QZX", 30)));
    ASSERT_TRUE(imp.AggioListiniMetelNoThread("QZX")) << imp.CodiceErrore << " " << imp.Errore.toStdString();
    sql("update ELENCOLIS set ULTIMOAGGIORNAMENTO='2000-01-01' where SIGLA='QZX'");
    sql("update AZIENDEMETEL set DATAULTDWL='2000-01-01' where SIGLA='QZX'");
    auto invariato = [&] {
        EXPECT_EQ(uno("select count(*) from MET_Q where SIGLA='QZX'").toInt(), 30);
        EXPECT_EQ(uno("select count(*) from MET_Q where SIGLA='ABB' or SIGLACODICE starting with 'ABB'").toInt(), 0);
        EXPECT_EQ(uno("select ULTIMOAGGIORNAMENTO from ELENCOLIS where SIGLA='QZX'").toDate(), prima);
        EXPECT_EQ(uno("select DATAULTDWL from AZIENDEMETEL where SIGLA='QZX'").toDate(), prima);
    };

    const struct {
        const char* caso;
        QByteArray testo;
    } rifiutati[] = {
        // ABB's header and articles under the code.
        {"header of another maker", FileMETConIntestazione("ABB", ArticoliMET("ABB", 1000))},
        // The header names another maker, the lines are the code's: the header decides.
        {"header of another maker, lines of the code", FileMETConIntestazione("abb", ArticoliMET("QZX", 10))},
        // A header in another form names no maker: the lines do, and none is of the code.
        {"lines of another maker only",
         QByteArray("LISTINO PREZZI\r\n") + kv::toWin1252(ArticoliMET("ABB", 20).join("\r\n")) + "\r\n"},
    };
    for (const auto& c : rifiutati) {
        SCOPED_TRACE(c.caso);
        pubblica(c.testo);
        EXPECT_FALSE(imp.AggioListiniMetelNoThread("QZX"));
        EXPECT_EQ(imp.CodiceErrore, 313);
        EXPECT_FALSE(imp.Errore.isEmpty());
        EXPECT_EQ(imp.RigheScritte, 0);
        invariato();
        // Asked again the same day, the code fails again: nothing counts it as done.
        EXPECT_FALSE(imp.AggioListiniMetelNoThread("QZX"));
        EXPECT_EQ(imp.CodiceErrore, 313);
        invariato();
    }
    EXPECT_TRUE(imp.Errore.contains("QZX")) << imp.Errore.toStdString();

    // 100 ABB lines among 1,000 of the code: the code's own are stored and dated, ABB's skipped.
    QStringList misto = ArticoliMET("QZX", 900, 100);
    for (int i = 0; i < 100; ++i) misto.insert(i * 9, RigaMET(kvtest::ArticoloMET("ABB", i)));
    pubblica(FileMETConIntestazione("QZX", misto));
    ASSERT_TRUE(imp.AggioListiniMetelNoThread("QZX")) << imp.CodiceErrore << " " << imp.Errore.toStdString();
    EXPECT_EQ(imp.RigheAltroProduttore, 100);
    EXPECT_EQ(imp.RigheScritte, 900);
    EXPECT_EQ(uno("select count(*) from MET_Q where SIGLA='QZX'").toInt(), 930); // 30 earlier (0-29), 900 new (100-999)
    EXPECT_EQ(uno("select count(*) from MET_Q where SIGLA='ABB' or SIGLACODICE starting with 'ABB'").toInt(), 0);
    EXPECT_EQ(uno("select count(*) from MET_A where SIGLA='ABB'").toInt(), 0);
    EXPECT_EQ(uno("select ULTIMOAGGIORNAMENTO from ELENCOLIS where SIGLA='QZX'").toDate(), kOggi);
}
