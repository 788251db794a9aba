// The bulk upload of a memory table into a database table, and the clean-up of the downloads folder.
#include "database/UBulkUpload.h"
#include "database/UTabelleGrossista.h"
#include "platform/data/SqlQuery.h"
#include "tests/support/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using kv::FieldDef;
using kv::FieldType;

namespace {

// Every test in the suite uses one database and one TABSCOBRENTI table, made once in
// SetUpTestSuite and freed in TearDownTestSuite, so a test sees whatever rows the tests before it
// left.
class BulkUpload : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        t_ = new kvtest::TestDatabase("BRENTI");
        ASSERT_TRUE(t_->valid()) << t_->error().toStdString();
        ASSERT_TRUE(t_->dm()->CreaTabellaScontiGrossista("BRENTI"));
    }
    static void TearDownTestSuite() {
        delete t_;
        t_ = nullptr;
    }
    // Answers -1 when the query cannot open or returns no row, so a failed count is never taken
    // for an empty table.
    static int conta() {
        kv::SqlQuery q(t_->db(), "select count(*) from TABSCOBRENTI");
        return q.open() && !q.eof() ? q.value(0).toInt() : -1;
    }
    // n rows; the row at `cattiva` (0-based, -1 none) has no CODFOR, which the table refuses.
    static void riempi(kv::MemTable& m, int n, int cattiva = -1) {
        // carica maps these three columns in order onto CODFOR, CODSCO and SC1.
        m.setFields({FieldDef::str("C1", 20), FieldDef::str("C2", 20), FieldDef::of("S", FieldType::Float)});
        m.open();
        for (int i = 0; i < n; ++i) {
            m.append();
            // Codes F0, F1, … are distinct, so each row has its own key; the row at cattiva keeps
            // a null C1.
            if (i != cattiva) m.setValue("C1", QStringLiteral("F%1").arg(i));
            m.setValue("C2", "X");
            m.setValue("S", 1.5);
            m.post();
        }
    }
    // The key list "(CODFOR, CODSCO)" decides which rows are updated when svuota is false; pb is
    // optional, and its maximum and value properties are read back by the tests.
    static kelvara::EsitoUpload carica(kv::MemTable& m, bool svuota, QObject* pb = nullptr) {
        return kelvara::UploadTabella(t_->db(), m, "TABSCOBRENTI", {"C1", "C2", "S"}, {"CODFOR", "CODSCO", "SC1"},
                                      "(CODFOR, CODSCO)", svuota, pb);
    }
    static kvtest::TestDatabase* t_;
};
kvtest::TestDatabase* BulkUpload::t_ = nullptr;

} // namespace

TEST_F(BulkUpload, BatchesAreAHundredthOfTheRowsAndTheBarEndsFull) {
    struct Caso {
        int righe, blocco, esecuzioni;
    } casi[] = {{1000, 10, 100}, {250, 2, 125}, {50, 1, 50}, {1050, 10, 105}, {1055, 10, 106}};
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.righe);
        kv::MemTable m;
        riempi(m, c.righe);
        QObject barra;
        const kelvara::EsitoUpload e = carica(m, true, &barra);
        EXPECT_TRUE(e.confermato);
        EXPECT_EQ(e.dimensioneBlocco, c.blocco);
        EXPECT_EQ(e.esecuzioni, c.esecuzioni);
        EXPECT_EQ(e.scritte, c.righe);
        EXPECT_EQ(barra.property("maximum").toInt(), 100);
        EXPECT_EQ(barra.property("value").toInt(), 100);
        // What the table holds: every source row once, with its values.
        kv::SqlQuery q(t_->db(), "select count(*), count(distinct CODFOR), min(CODSCO), max(CODSCO), min(SC1), "
                                 "max(SC1), sum(SC1) from TABSCOBRENTI");
        ASSERT_TRUE(q.open() && !q.eof());
        EXPECT_EQ(q.value(0).toInt(), c.righe);
        EXPECT_EQ(q.value(1).toInt(), c.righe);
        EXPECT_EQ(q.value(2).toString(), "X");
        EXPECT_EQ(q.value(3).toString(), "X");
        EXPECT_DOUBLE_EQ(q.value(4).toDouble(), 1.5);
        EXPECT_DOUBLE_EQ(q.value(5).toDouble(), 1.5);
        EXPECT_DOUBLE_EQ(q.value(6).toDouble(), 1.5 * c.righe);
        // Checks the first, middle and last code, for 1055 rows F0, F527 and F1054.
        for (int i : {0, c.righe / 2, c.righe - 1}) {
            kv::SqlQuery r(t_->db(), "select count(*) from TABSCOBRENTI where CODFOR = :F");
            r.bindValue("F", QStringLiteral("F%1").arg(i));
            ASSERT_TRUE(r.open());
            EXPECT_EQ(r.value(0).toInt(), 1) << i;
        }
    }
}

TEST_F(BulkUpload, ARefusedRowIsSkippedAndAnEmptySourceChangesNothing) {
    kv::MemTable m;
    riempi(m, 30, 14);
    const kelvara::EsitoUpload e = carica(m, true);
    EXPECT_TRUE(e.confermato);
    EXPECT_EQ(e.scartate, 1);
    EXPECT_EQ(conta(), 29);
    // F13 and F15 sit on each side of the refused row and are still there, so only that row was
    // lost.
    kv::SqlQuery q(t_->db(), "select count(*) from TABSCOBRENTI where CODFOR in ('F13', 'F15')");
    ASSERT_TRUE(q.open());
    EXPECT_EQ(q.value(0).toInt(), 2);

    kv::MemTable vuota;
    riempi(vuota, 0);
    // An empty source is not run at all, so svuota does not clear the 29 rows.
    EXPECT_FALSE(carica(vuota, true).eseguito);
    EXPECT_EQ(conta(), 29);
    // Without emptying first, rows of the same key are updated.
    kv::MemTable altre;
    // The 28 existing codes F0 to F29, without F14, are updated; F14 and F30 to F39 are added,
    // giving 40.
    riempi(altre, 40);
    EXPECT_TRUE(carica(altre, false).confermato);
    EXPECT_EQ(conta(), 40);
    // Names that are not names reach no statement.
    EXPECT_FALSE(kelvara::UploadTabella(t_->db(), altre, "TABSCOBRENTI; drop table X", {"C1"}, {"CODFOR"}, "", true).eseguito);
    EXPECT_FALSE(kelvara::UploadTabella(t_->db(), altre, "TABSCOBRENTI", {"C1"}, {"CODFOR) values (1); --"}, "", true).eseguito);
    EXPECT_EQ(conta(), 40);
}

TEST(EliminaTemporanei, OnlyTheDownloadedFilesGo) {
    QTemporaryDir d;
    auto crea = [&](const QString& nome) {
        QFile f(d.filePath(nome));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    };
    crea("impostazioni.txt");
    crea("a.zip");
    crea("b.zip");
    QDir(d.path()).mkpath("TEMP");
    crea("TEMP/dentro.txt");
    // The keep-downloads code on the command line: nothing goes.
    EXPECT_EQ(kelvara::EliminaTemporanei(d.path(), "TIENI", "TIENI"), 0);
    EXPECT_TRUE(QFile::exists(d.filePath("a.zip")));
    // An empty code never matches an empty argument.
    EXPECT_EQ(kelvara::EliminaTemporanei(d.path(), "", ""), 2);
    EXPECT_TRUE(QFile::exists(d.filePath("impostazioni.txt")));
    EXPECT_FALSE(QFile::exists(d.filePath("a.zip")));
    EXPECT_FALSE(QFile::exists(d.filePath("b.zip")));
    EXPECT_TRUE(QFile::exists(d.filePath("TEMP/dentro.txt")));
}
