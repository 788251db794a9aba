// The codes of a list group's partitions: the skip scan gives the codes that SELECT DISTINCT
// gives, in the same order, reading a few index entries per code instead of every article; the
// partitions it cannot serve (index switched off, more codes than the engine's recursion allows)
// are read as before.
#include "database/USigleListino.h"
#include "database/UTabelleListino.h"
#include "platform/data/SqlQuery.h"
#include "tests/support/LettureTabelle.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

namespace {

const QString kGruppo = QStringLiteral("LISTINO_SIGLE");

// The codes as the page listed them before: SELECT DISTINCT over the partitions, ordered.
QStringList sigleDistinct(kv::SqlDatabase& db) {
    QStringList parti;
    for (const QString& p : kelvara::PartizioniListino())
        parti << QStringLiteral("SELECT DISTINCT SIGLA from ") + kelvara::GetNomeTabella(kGruppo, p);
    kv::SqlQuery q(db, parti.join(QStringLiteral(" union ")) + QStringLiteral(" order by 1"));
    EXPECT_TRUE(q.open()) << q.lastError().toStdString();
    QStringList out;
    for (bool ok = !q.eof(); ok; ok = q.next()) {
        const QString c = q.value(0).toString().trimmed();
        if (!c.isEmpty()) out << c;
    }
    return out;
}

// `righe` rows of one code (NULL when `sigla` is null) in a partition, numbered from `da`.
void scrivi(kv::SqlDatabase& db, const QString& partizione, const QVariant& sigla, int righe, int da) {
    const QString t = kelvara::GetNomeTabella(kGruppo, partizione);
    const QString valore = sigla.isNull() ? QStringLiteral("NULL")
                                          : QLatin1Char('\'') + sigla.toString().replace('\'', "''") + QLatin1Char('\'');
    ASSERT_TRUE(db.exec(QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < %1) DO BEGIN "
                                       "INSERT INTO %2 (SIGLACODICE, SIGLA) VALUES ('R' || (%3 + :I), %4); I = I + 1; "
                                       "END END")
                            .arg(righe)
                            .arg(t)
                            .arg(da)
                            .arg(valore)))
        << db.lastError().toStdString();
}

class SigleListino : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        db_ = new kvtest::TestDatabase(QStringLiteral("ZELVO"));
        ASSERT_TRUE(db_->valid()) << db_->error().toStdString();
        ASSERT_TRUE(db_->dm()->CreaTabellaListino(kGruppo));
        kv::SqlDatabase& db = db_->db();
        int n = 0;
        auto riga = [&](const QString& p, const QVariant& s, int righe) {
            scrivi(db, p, s, righe, n);
            n += righe;
        };
        // Partition A: many rows of few codes, codes that begin one another, a lower-case code,
        // empty, blank and missing codes, a code with trailing blanks.
        riga("A", "ABB", 3000);
        riga("A", "AB", 5);
        riga("A", "ABB1", 7);
        riga("A", "ABB ", 2);
        riga("A", "ACQ", 1500);
        riga("A", "abb", 4);
        riga("A", QVariant(), 800);
        riga("A", "", 300);
        riga("A", "   ", 3);
        riga("A", "A'X", 1);
        // Digits, accented letters (a code filed in the partition of its plain letter).
        riga("0", "3MI", 400);
        riga("0", "0PL", 10);
        riga("E", QStringLiteral("ÈLE"), 12);
        riga("E", "EDI", 20);
        riga("Z", "ZEN", 50);
        riga("Z", "Z", 1);
    }
    static void TearDownTestSuite() { delete db_; }
    static kvtest::TestDatabase* db_;
};
kvtest::TestDatabase* SigleListino::db_ = nullptr;

TEST_F(SigleListino, TheSameCodesInTheSameOrderReadingAFewIndexEntriesPerCode) {
    kv::SqlDatabase& db = db_->db();
    const QStringList attese = sigleDistinct(db);
    ASSERT_EQ(attese, QStringList({"0PL", "3MI", "A'X", "AB", "ABB", "ABB1", "ACQ", "EDI", "Z", "ZEN", "abb",
                                   QStringLiteral("ÈLE")}));
    for (const kelvara::PartizioneSigle& p : kelvara::PartizioniSigle(db, kGruppo)) EXPECT_TRUE(p.scansione) << p.tabella.toStdString();

    bool ok = false;
    kelvara::SigleListino(db, kGruppo, &ok); // statements prepared, metadata loaded
    const auto prima = kvtest::LettureTabelle(db);
    EXPECT_EQ(kelvara::SigleListino(db, kGruppo, &ok), attese);
    EXPECT_TRUE(ok);
    const auto dopo = kvtest::LettureTabelle(db);
    // Partition A holds 5,600 articles of 8 codes: the scan reads a few entries per code.
    const kvtest::Letture a = kvtest::LettureTra(prima, dopo, kelvara::GetNomeTabella(kGruppo, "A"));
    EXPECT_EQ(a.sequenziali, 0);
    EXPECT_LT(a.indicizzate, 40);
    const kvtest::Letture z = kvtest::LettureTra(prima, dopo, kelvara::GetNomeTabella(kGruppo, "0"));
    EXPECT_LT(z.totale(), 10);
}

TEST_F(SigleListino, PartitionsTheScanCannotServeAreReadAsBefore) {
    kv::SqlDatabase& db = db_->db();
    const QString b = kelvara::GetNomeTabella(kGruppo, "B");
    const QString c = kelvara::GetNomeTabella(kGruppo, "C");
    // B: its index switched off (as during a bulk load); C: more codes than the recursion allows.
    scrivi(db, "B", "BTI", 30, 100000);
    ASSERT_TRUE(db.exec("ALTER INDEX " + b + "_SIGLA INACTIVE")) << db.lastError().toStdString();
    ASSERT_TRUE(db.exec("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 1100) DO BEGIN "
                        "INSERT INTO " + c + " (SIGLACODICE, SIGLA) VALUES ('C' || :I, 'C' || LPAD(:I, 4, '0')); "
                        "I = I + 1; END END"))
        << db.lastError().toStdString();
    bool scansioneB = true;
    for (const kelvara::PartizioneSigle& p : kelvara::PartizioniSigle(db, kGruppo))
        if (p.tabella == b) scansioneB = p.scansione;
    EXPECT_FALSE(scansioneB);

    bool ok = false;
    const QStringList sigle = kelvara::SigleListino(db, kGruppo, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(sigle, sigleDistinct(db));
    EXPECT_TRUE(sigle.contains("BTI"));
    EXPECT_TRUE(sigle.contains("C1099"));

    ASSERT_TRUE(db.exec("ALTER INDEX " + b + "_SIGLA ACTIVE")) << db.lastError().toStdString();
    ASSERT_TRUE(db.exec("DELETE FROM " + c)) << db.lastError().toStdString();
    ASSERT_TRUE(db.exec("DELETE FROM " + b)) << db.lastError().toStdString();
}

TEST_F(SigleListino, AGroupWithoutPartitionsHasNoCodes) {
    bool ok = false;
    EXPECT_TRUE(kelvara::SigleListino(db_->db(), "LISTINO_NESSUNO", &ok).isEmpty());
    EXPECT_TRUE(ok);
    EXPECT_TRUE(kelvara::IstruzioneSigle({}).isEmpty());
}

} // namespace
