// The discount-sheet exchange text against SCHEDESCONTO on a real embedded database.
#include "database/USchedeScontoTesto.h"
#include "database/UTabelleListino.h"
#include "platform/data/SqlQuery.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct Ambiente {
    QTemporaryDir dir;
    kv::SqlDatabase db;
};
Ambiente* amb = nullptr;

// One database for the suite; each test works on sheets of its own.
class Scambio : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        amb = new Ambiente;
        QString errore;
        const QString path = amb->dir.filePath("Quillon.FDB");
        ASSERT_TRUE(kelvara::CreaDatabaseVuoto(path, "ZELVO", &errore)) << errore.toStdString();
        ASSERT_TRUE(amb->db.openFile(path));
        ASSERT_TRUE(amb->db.exec("ALTER TABLE SCHEDESCONTO ADD CONSTRAINT UNQ1_SCHEDESCONTO UNIQUE "
                                 "(ARTICOLO, FAMSTAT, FAMSCO, SIGLA, LISTINO, IDSCHEDA)"));
    }
    static void TearDownTestSuite() {
        delete amb;
        amb = nullptr;
    }
    // Every row of the table as text, in ID order.
    static QString tabella() {
        kv::SqlDatabase& db = amb->db;
        kv::SqlQuery q(db, "SELECT * FROM SCHEDESCONTO ORDER BY ID");
        EXPECT_TRUE(q.open());
        QString r;
        for (bool ok = q.first(); ok && !q.eof(); ok = q.next()) {
            for (int i = 0; i < q.fieldCount(); ++i)
                r += (q.value(i).isNull() ? QString("<null>") : q.value(i).toString()) + ";";
            r += "\n";
        }
        return r;
    }
    kv::SqlDatabase& db = amb->db;
};

QString righe(const QString& scheda, int da, int a, const QString& sigla = "S") {
    QString t;
    for (int i = da; i < a; ++i)
        t += QString("%1;G;%2;F%3;;;1000;0;0;0;0;1000;N;0;0;0;0;0;0;N;2000;0;0;0;0;2000;|").arg(scheda, sigla).arg(i);
    return t;
}

} // namespace

TEST_F(Scambio, RoundTripOfASheetWithEmptyKeysChangesNothing) {
    // Rows with empty keys, one stored with NULLs as another write path may leave them.
    ASSERT_EQ(InserisciSchedaSconti(db, "BASE;LISTINI_METEL;QZX;;;;1000;500;0;0;0;1450;N;0;0;0;0;0;0;N;2000;0;0;0;0;2000;|"
                                        "BASE;LISTINI_METEL;;;;;12;0;0;0;0;12;S;0;0;0;0;0;0;N;0;0;0;0;0;0;|"),
              "OK");
    ASSERT_TRUE(db.exec("INSERT INTO SCHEDESCONTO (IDSCHEDA, LISTINO, SUBSTBASE, SUBSTEXTRA, SC1) "
                        "VALUES ('BASE', 'ALTRO', 'N', 'N', 33)"));
    const QString testo = EsportaSchedaSconti(db, "BASE");
    EXPECT_TRUE(testo.startsWith("BASE;LISTINI_METEL;QZX;;;;1000;500;0;0;0;1450;N;0;0;0;0;0;0;N;2000;0;0;0;0;2000;|"));
    EXPECT_EQ(testo.count('|'), 3);
    const QString prima = tabella();
    ASSERT_EQ(InserisciSchedaSconti(db, testo), "OK");
    EXPECT_EQ(EsportaSchedaSconti(db, "BASE"), testo);
    const QString dopo = tabella();
    EXPECT_EQ(dopo.count('\n'), prima.count('\n')); // matched, not inserted again
    ASSERT_EQ(InserisciSchedaSconti(db, testo), "OK");
    EXPECT_EQ(tabella(), dopo);
    EXPECT_EQ(EsportaSchedaSconti(db, "NESSUNA"), "");
    EXPECT_EQ(InserisciSchedaSconti(db, "  "), "NO");
}

TEST_F(Scambio, BatchesAndAFailingBatchLeavesTheTableAsItWas) {
    ASSERT_EQ(InserisciSchedaSconti(db, righe("GRANDE", 0, 2500)), "OK");
    kv::SqlQuery c(db, "SELECT COUNT(*) FROM SCHEDESCONTO WHERE IDSCHEDA = 'GRANDE'");
    ASSERT_TRUE(c.open() && c.first());
    EXPECT_EQ(c.value(0).toInt(), 2500);
    // Updating every row again and adding one more: the rows are matched, not duplicated.
    ASSERT_EQ(InserisciSchedaSconti(db, righe("GRANDE", 0, 2501)), "OK");
    ASSERT_TRUE(c.open() && c.first());
    EXPECT_EQ(c.value(0).toInt(), 2501);

    const QString prima = tabella();
    ASSERT_TRUE(db.exec("ALTER TABLE SCHEDESCONTO ADD CONSTRAINT CHK_PROVA CHECK (SIGLA <> 'BAD')"));
    // The bad row sits in the first batch; the later batches are good.
    const QString testo = righe("NUOVA", 0, 10) + righe("NUOVA", 10, 11, "BAD") + righe("NUOVA", 11, 2100);
    EXPECT_EQ(InserisciSchedaSconti(db, testo), "NO");
    EXPECT_EQ(tabella(), prima);
}

TEST_F(Scambio, DeletingASheetButNeverTheDefaultRows) {
    ASSERT_TRUE(db.exec("INSERT INTO SCHEDESCONTO (IDSCHEDA, LISTINO, SIGLA, FAMSCO, FAMSTAT, ARTICOLO, SUBSTBASE, SUBSTEXTRA) "
                        "VALUES ('DEFAULT', 'G', '', '', '', '', 'N', 'N')"));
    ASSERT_EQ(InserisciSchedaSconti(db, righe("VIA", 0, 3)), "OK");
    // A name with an apostrophe cannot be imported (no field can bear it); stored by other means
    // it is still named safely.
    EXPECT_EQ(InserisciSchedaSconti(db, righe("O'K", 0, 1)), "NO");
    ASSERT_TRUE(db.exec("INSERT INTO SCHEDESCONTO (IDSCHEDA, LISTINO, SIGLA, FAMSCO, FAMSTAT, ARTICOLO, SUBSTBASE, SUBSTEXTRA) "
                        "VALUES ('O''K', 'G', '', '', '', '', 'N', 'N')"));
    EXPECT_FALSE(EliminaSchedaSconti(db, "DEFAULT"));
    EXPECT_TRUE(EliminaSchedaSconti(db, "VIA"));
    EXPECT_EQ(EsportaSchedaSconti(db, "VIA"), "");
    EXPECT_NE(EsportaSchedaSconti(db, "DEFAULT"), "");
    EXPECT_NE(EsportaSchedaSconti(db, "O'K"), "");
}
