// Merge of the maker's manufacturer workbook into AZIENDEMETEL.
#include "platform/data/SqlQuery.h"
#include "tests/support/MetelFixture.h"
#include "tests/support/TestDatabase.h"
#include "update/UAziendeMetel.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kelvara;

namespace {

// A fixed "today" passed to the merge, so DATAULTCTRL can be compared exactly.
const QDate kOggi(2024, 5, 17);

// Each test gets a fresh database and a workbook path inside a temporary directory that disappears
// with the fixture.
class AziendeMetel : public ::testing::Test {
protected:
    void SetUp() override {
        t_ = std::make_unique<kvtest::TestDatabase>("ZELVO");
        ASSERT_TRUE(t_->valid()) << t_->error().toStdString();
        xls_ = dir_.path() + "/Aziende_Met.xls";
    }
    kv::SqlDatabase& db() { return t_->db(); }
    void sql(const QString& s) { ASSERT_TRUE(db().exec(s)) << db().lastError().toStdString(); }
    // Reads one column of the row with the given SIGLA. An invalid QVariant means the row is
    // absent, which the tests use to prove a row was not stored.
    QVariant campo(const QString& sigla, const QString& colonna) {
        kv::SqlQuery q(db(), "select " + colonna + " from AZIENDEMETEL where SIGLA=:S");
        q.bindValue("S", sigla);
        if (!q.open() || q.eof()) return {};
        return q.value(0);
    }
    // Gives -1 when the count query fails, which no expected count can match.
    int conta() {
        kv::SqlQuery q(db(), "select count(*) from AZIENDEMETEL");
        return q.open() ? q.value(0).toInt() : -1;
    }
    // Writes the headers and rows as a workbook, then merges it with kOggi as today. The error
    // text and the skipped-row count are returned only when their pointers are given.
    bool merge(const QStringList& h, const QList<QVariantList>& r, QString* e = nullptr, int* scartate = nullptr) {
        EXPECT_TRUE(kvtest::ScriviAziendeXls(xls_, h, r));
        return AggiornaMarche(db(), xls_, kOggi, {}, e, scartate);
    }
    std::unique_ptr<kvtest::TestDatabase> t_;
    QTemporaryDir dir_;
    QString xls_;
};

} // namespace

TEST_F(AziendeMetel, NewAndKnownManufacturersKeepTheUsersData) {
    // ABB is activated and has the user's own download date. ODD carries an ATTIVATA of 2 and a
    // download date from 1998; both are normalised below.
    sql("insert into AZIENDEMETEL (SIGLA, RAGSOC, ATTIVATA, DATAULTDWL, ULTAGG) values ('ABB', 'VECCHIO', 1, '2020-04-04', '2019-01-01')");
    sql("insert into AZIENDEMETEL (SIGLA, RAGSOC, ATTIVATA, DATAULTDWL) values ('ODD', 'ALTRO', 2, '1998-01-01')");
    const QStringList h = kvtest::IntestazioniAziende();
    QVariantList nuovo = kvtest::RigaAzienda(" new ", "", QDate(2023, 1, 1)); // no RAGSOC cell
    nuovo[7] = QDate(1998, 6, 15);   // DECORRENZA before 2000
    nuovo[4] = QString("x");         // FLGSMF unreadable
    nuovo[3] = QString();            // SIGLAAZIENDA missing
    QVariantList senzaData = kvtest::RigaAzienda("ND1", "NESSUNA DATA", QDate());
    // Five rows go in; the one with a blank SIGLA is not stored, which leaves ABB, NEW, ODD and
    // ND1.
    const QList<QVariantList> righe = {kvtest::RigaAzienda("ABB", "ABB ITALIA", QDate(2024, 3, 1)), nuovo,
                                       kvtest::RigaAzienda("ODD", "ODD SPA", QDate(2024, 2, 2)),
                                       QVariantList{QString("  "), QString("RIGA SENZA SIGLA")}, senzaData};
    QString e;
    ASSERT_TRUE(merge(h, righe, &e)) << e.toStdString();
    EXPECT_EQ(conta(), 4);
    // Known and activated: the server's name and date, the user's flag and download date.
    EXPECT_EQ(campo("ABB", "RAGSOC").toString(), "ABB ITALIA");
    EXPECT_EQ(campo("ABB", "ULTAGG").toDate(), QDate(2024, 3, 1));
    EXPECT_EQ(campo("ABB", "ATTIVATA").toInt(), 1);
    EXPECT_EQ(campo("ABB", "DATAULTDWL").toDate(), QDate(2020, 4, 4));
    EXPECT_EQ(campo("ABB", "DATAULTCTRL").toDate(), kOggi);
    // New: code trimmed and upper-cased, defaults, not activated, never downloaded.
    EXPECT_EQ(campo("NEW", "RAGSOC").toString(), "n.d.");
    EXPECT_EQ(campo("NEW", "SIGLAAZIENDA").toString(), "NEW");
    EXPECT_EQ(campo("NEW", "FLGSMF").toInt(), 1);
    EXPECT_EQ(campo("NEW", "ATTIVATA").toInt(), 0);
    EXPECT_EQ(campo("NEW", "DATAULTDWL").toDate(), QDate(1999, 12, 31));
    EXPECT_EQ(campo("NEW", "DECORRENZA").toDate(), QDate(2023, 1, 1));
    EXPECT_EQ(campo("NEW", "DATAULTLIS").toDate(), QDate(2023, 1, 1));
    // Flags other than 0/1 become 0; a download date before 2000 becomes 31/12/1999.
    EXPECT_EQ(campo("ODD", "ATTIVATA").toInt(), 0);
    EXPECT_EQ(campo("ODD", "DATAULTDWL").toDate(), QDate(1999, 12, 31));
    // No dates at all: 01/01/2000 for ULTAGG and the dates that follow it.
    EXPECT_EQ(campo("ND1", "ULTAGG").toDate(), QDate(2000, 1, 1));
    EXPECT_EQ(campo("ND1", "DATAULTBAR").toDate(), QDate(2000, 1, 1));
    EXPECT_EQ(campo("ND1", "URL").toString(), "");
}

// Headers are matched whatever their case and column order, and the unknown IGNOTA is ignored. Of
// the two RAGSOC columns the rightmost, "SECONDA", wins, "zz1" is stored as ZZ1, and the absent
// SITO gets "n.d.".
TEST_F(AziendeMetel, HeadersInAnyOrderAndCaseRightmostWins) {
    const QStringList h = {"ragsoc", "Ultagg", "IGNOTA", "sigla", "RAGSOC"};
    ASSERT_TRUE(merge(h, {{QString("PRIMA"), QDate(2022, 2, 2), QString("?"), QString("zz1"), QString("SECONDA")}}));
    EXPECT_EQ(campo("ZZ1", "RAGSOC").toString(), "SECONDA");
    EXPECT_EQ(campo("ZZ1", "ULTAGG").toDate(), QDate(2022, 2, 2));
    EXPECT_EQ(campo("ZZ1", "SITO").toString(), "n.d.");
}

// A four-letter code and a 60-character name do not fit the table, so both rows are skipped whole
// rather than cut; no "BTI" row appears. The other two rows are still merged.
TEST_F(AziendeMetel, RowsTheTableCannotHoldAreSkippedAndTheOthersMerged) {
    sql("insert into AZIENDEMETEL (SIGLA, RAGSOC, ATTIVATA) values ('ABB', 'VECCHIO', 1)");
    const QList<QVariantList> righe = {kvtest::RigaAzienda("ABB", "NUOVO", QDate(2024, 1, 1)),
                                       kvtest::RigaAzienda("BTIX", "CODICE DI QUATTRO", QDate(2024, 1, 1)),
                                       kvtest::RigaAzienda("GEW", QString(60, u'G'), QDate(2024, 1, 1)),
                                       kvtest::RigaAzienda("NEW", "NUOVA AZIENDA", QDate(2024, 2, 2))};
    QString e;
    int scartate = -1;
    EXPECT_TRUE(merge(kvtest::IntestazioniAziende(), righe, &e, &scartate)) << e.toStdString();
    EXPECT_EQ(scartate, 2);
    // BTIX is the second data row yet is reported as "Riga 3", so the count includes the header
    // row.
    EXPECT_TRUE(e.startsWith("Riga 3 (BTIX)")) << e.toStdString();
    // Plural for two, singular for one, and an empty text for none.
    EXPECT_EQ(TestoRigheScartate(scartate), "Aziende Metel: 2 righe scartate");
    EXPECT_EQ(TestoRigheScartate(1), "Aziende Metel: 1 riga scartata");
    EXPECT_EQ(TestoRigheScartate(0), "");
    EXPECT_EQ(campo("ABB", "RAGSOC").toString(), "NUOVO");
    // The merge replaced ABB's name but kept the user's activation flag.
    EXPECT_EQ(campo("ABB", "ATTIVATA").toInt(), 1);
    EXPECT_EQ(campo("NEW", "RAGSOC").toString(), "NUOVA AZIENDA");
    EXPECT_EQ(campo("NEW", "ULTAGG").toDate(), QDate(2024, 2, 2));
    EXPECT_FALSE(campo("BTIX", "RAGSOC").isValid());
    EXPECT_FALSE(campo("BTI", "RAGSOC").isValid());
    EXPECT_FALSE(campo("GEW", "RAGSOC").isValid());
    EXPECT_EQ(conta(), 2);
}

// A failed merge must leave the existing rows untouched.
TEST_F(AziendeMetel, AWorkbookThatCannotBeMergedChangesNothing) {
    sql("insert into AZIENDEMETEL (SIGLA, RAGSOC, ATTIVATA) values ('ABB', 'VECCHIO', 1)");
    // Without a SIGLA column nothing can be merged.
    EXPECT_FALSE(merge({"RAGSOC"}, {{QString("X")}}));
    // Not a workbook.
    EXPECT_FALSE(AggiornaMarche(db(), dir_.path() + "/manca.xls", kOggi));
    EXPECT_EQ(campo("ABB", "RAGSOC").toString(), "VECCHIO");
    EXPECT_EQ(conta(), 1);
}
