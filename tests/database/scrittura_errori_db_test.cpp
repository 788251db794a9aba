// Write errors of the data layer: a row is refused only for its own values; any other error
// (a full disk, a lost connection, a lock conflict) stops the bulk writer for good and undoes
// its rows; write faults armed for tests.
#include "platform/data/BatchWriter.h"
#include "platform/data/SqlQuery.h"
#include "platform/data/WriteFaults.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>
#include <ibase.h>

namespace {

TEST(WriteFaults, TablesStatusNamesAndWhatIsAboutARow) {
    using kv::writefaults::statusByName;
    using kv::writefaults::tableOf;
    // tableOf upper-cases the table of an insert, an update-or-insert, an update or a delete. It
    // keeps a quoted name as written, without its quotes, and answers empty for a select or a
    // block.
    EXPECT_EQ(tableOf("insert into met_a values (:A)"), "MET_A");
    EXPECT_EQ(tableOf("  Update or Insert into TABSCOBRENTI (A) values (:A) matching (A)"), "TABSCOBRENTI");
    EXPECT_EQ(tableOf("update AZIENDEBRENTI set X = :X"), "AZIENDEBRENTI");
    EXPECT_EQ(tableOf("delete from LISTINO_ORVIK_A where SIGLA=:A"), "LISTINO_ORVIK_A");
    EXPECT_EQ(tableOf("insert into \"Mixed\" values (1)"), "Mixed");
    EXPECT_EQ(tableOf("select * from MET_A"), "");
    EXPECT_EQ(tableOf("EXECUTE BLOCK AS BEGIN END"), "");

    // statusByName accepts the full isc_ name, the name without the prefix, or the decimal code.
    // An unknown name or a negative number gives 0.
    EXPECT_EQ(statusByName("isc_io_error"), isc_io_error);
    EXPECT_EQ(statusByName("IO_ERROR"), isc_io_error);
    EXPECT_EQ(statusByName("335544665"), isc_unique_key_violation);
    EXPECT_EQ(statusByName("disco"), 0);
    EXPECT_EQ(statusByName("-5"), 0);

    // What the server gives for a row's own values, and what it gives for anything else.
    const struct {
        // Each case gives the status codes in the order the server's vector lists them, and
        // whether the writer counts the row as refused (true) or stops (false). A code that is not
        // about values anywhere in the vector outweighs a value code, as the last case shows.
        std::vector<long> codici;
        bool dellaRiga;
    } casi[] = {
        {{isc_arith_except, isc_string_truncation, isc_trunc_limits}, true},
        // A parameter the server could not convert comes wrapped in a statement error.
        {{isc_dsql_error, isc_sqlerr, isc_convert_error}, true},
        {{isc_dsql_error, isc_sqlerr, isc_arith_except, isc_numeric_out_of_range}, true},
        {{isc_dsql_error, isc_sqlerr, isc_dsql_field_err}, false},
        {{isc_convert_error}, true},
        {{isc_unique_key_violation}, true},
        {{isc_foreign_key}, true},
        {{isc_check_constraint}, true},
        {{isc_not_valid_for}, true},
        {{isc_except, isc_random}, true},
        {{isc_io_error, isc_io_write_err}, false},
        {{isc_lock_conflict, isc_update_conflict}, false},
        {{isc_deadlock}, false},
        {{isc_network_error}, false},
        {{isc_att_shutdown}, false},
        {{isc_cancelled}, false},
        {{isc_dsql_error}, false},
        {{}, false},
        // A value error that comes with a failed write is still not the row's fault.
        {{isc_arith_except, isc_io_error}, false},
    };
    // The trace prints the first code so a failing case can be told apart; an empty vector prints
    // 0.
    for (const auto& c : casi) EXPECT_EQ(kv::rowValueError(c.codici), c.dellaRiga) << (c.codici.empty() ? 0 : c.codici[0]);
    // rowValueSqlCode splits SQL codes the same way: -803 and -802 are the row's own, -902 and
    // -913 are not.
    EXPECT_TRUE(kv::rowValueSqlCode(-803));
    EXPECT_TRUE(kv::rowValueSqlCode(-802));
    EXPECT_FALSE(kv::rowValueSqlCode(-902));
    EXPECT_FALSE(kv::rowValueSqlCode(-913));

    // Armed faults fail their row once, counted per table.
    QString errore;
    // armFromText reads comma-separated table:row:status entries. A row of 0, an unknown status or
    // a missing status refuses the whole text, and the refusal fills the error text when one is
    // given.
    EXPECT_FALSE(kv::writefaults::armFromText("T1:0:io_error", &errore));
    EXPECT_FALSE(errore.isEmpty());
    EXPECT_FALSE(kv::writefaults::armFromText("T1:3:nessuno"));
    EXPECT_FALSE(kv::writefaults::armFromText("T1:3"));
    // "t1" arms T1, and "*" counts statements on every table. First take("T1") is T1 call 1 and
    // any-table call 1. take("T2") is any-table call 2, which fires the key fault. The next T1 is
    // T1 call 2. The one after that is T1 call 3, which fires the disk fault. Each fault fires
    // only once.
    ASSERT_TRUE(kv::writefaults::armFromText("t1:3:isc_io_error,*:2:335544665"));
    EXPECT_FALSE(kv::writefaults::take("T1")); // T1 row 1, any table row 1
    const kv::writefaults::Fault qualsiasi = kv::writefaults::take("T2");
    EXPECT_EQ(qualsiasi.status, isc_unique_key_violation);
    EXPECT_TRUE(kv::rowValueError(qualsiasi.codes));
    EXPECT_FALSE(kv::writefaults::take("T1")); // T1 row 2
    const kv::writefaults::Fault disco = kv::writefaults::take("T1");
    ASSERT_TRUE(disco);
    EXPECT_FALSE(kv::rowValueError(disco.codes));
    // An armed disk fault carries a text like the server's, so code that shows the message sees a
    // realistic one.
    EXPECT_TRUE(disco.text.contains("No space left on device")) << disco.text.toStdString();
    EXPECT_FALSE(kv::writefaults::take("T1"));
    // Armed faults persist between calls, so they are cleared before leaving the test.
    kv::writefaults::clear();
}

class ErroriScrittura : public kvtest::SuiteDatabase<ErroriScrittura> {
protected:
    static void SetUpTestSuite() {
        SuiteDatabase::SetUpTestSuite();
        if (!t_->valid()) return;
        // T_REF holds the one key R1 for the foreign key. T_ERR gives each refusal a rule to
        // break: a five-character primary key, an integer, a three-character column whose check
        // refuses 'NO', a reference to T_REF and a date.
        for (const char* s : {"create table T_REF (K varchar(5) not null primary key)",
                              "create table T_ERR (K varchar(5) not null primary key, N integer, "
                              "C varchar(3) check (C is null or C <> 'NO'), R varchar(5) references T_REF (K), "
                              "D date)",
                              "insert into T_REF (K) values ('R1')"})
            EXPECT_TRUE(db().exec(QString::fromLatin1(s))) << s << db().lastError().toStdString();
    }
    // Each test starts with no armed faults and an empty T_ERR, so rows and counts from an earlier
    // test cannot leak in.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(SuiteDatabase::SetUp());
        kv::writefaults::clear();
        ASSERT_TRUE(db().exec("delete from T_ERR"));
    }
    // Clearing again keeps a fault left armed by a failing test from hitting the next one.
    void TearDown() override { kv::writefaults::clear(); }
    static int conta() {
        kv::SqlQuery q(db(), "select count(*) from T_ERR");
        // -1 stands for a failed read; a real count can never be -1.
        return q.open() && !q.eof() ? q.value(0).toInt() : -1;
    }
    static QString chiavi() {
        // Keys come sorted and comma-joined, so one string compare checks the whole table; a
        // failed read gives an empty string.
        kv::SqlQuery q(db(), "select list(K, ',') from (select K from T_ERR order by K)");
        return q.open() && !q.eof() ? q.value(0).toString() : QString();
    }
    static const QString kInsert;
};
// Only four of the five columns are bound, so D stays null in every row written through kInsert.
const QString ErroriScrittura::kInsert = QStringLiteral("insert into T_ERR (K, N, C, R) values (:K, :N, :C, :R)");

// Each case's second row breaks one rule. The key has 11 characters against varchar(5), 'abc' is
// no integer, 2^40 is out of the integer range, K1 repeats the first row, the key is null, 'NO'
// fails the check, and RX is not in T_REF.
TEST_F(ErroriScrittura, ARowIsRefusedForItsOwnValuesAndTheOthersAreWritten) {
    const struct {
        const char* nome;
        QVariantList riga;
    } casi[] = {
        {"a key too long", {QStringLiteral("TROPPOLUNGA"), 1, QStringLiteral("a"), QVariant()}},
        {"a text that is no number", {QStringLiteral("K2"), QStringLiteral("abc"), QStringLiteral("a"), QVariant()}},
        {"a number out of range", {QStringLiteral("K2"), qint64(1) << 40, QStringLiteral("a"), QVariant()}},
        {"a duplicate key", {QStringLiteral("K1"), 2, QStringLiteral("a"), QVariant()}},
        {"a null key", {QVariant(), 2, QStringLiteral("a"), QVariant()}},
        {"a check it breaks", {QStringLiteral("K2"), 2, QStringLiteral("NO"), QVariant()}},
        {"a missing referenced row", {QStringLiteral("K2"), 2, QStringLiteral("a"), QStringLiteral("RX")}},
    };
    // Blocks and single rows must agree: the bad row is counted as failed, the rows around it are
    // written, and finish still succeeds.
    for (const bool blocchi : {true, false})
        for (const auto& c : casi) {
            SCOPED_TRACE(std::string(c.nome) + (blocchi ? " (blocks)" : " (rows)"));
            // Every case reuses the keys K1 and K3, so the table is emptied first.
            ASSERT_TRUE(db().exec("delete from T_ERR"));
            kv::BatchWriter w(db(), kInsert);
            w.setTypesFromTable("T_ERR");
            w.setUseBlocks(blocchi);
            ASSERT_TRUE(w.begin());
            EXPECT_TRUE(w.addRow({QStringLiteral("K1"), 1, QStringLiteral("a"), QStringLiteral("R1")}));
            EXPECT_TRUE(w.addRow(c.riga));
            EXPECT_TRUE(w.addRow({QStringLiteral("K3"), 3, QStringLiteral("b"), QVariant()}));
            EXPECT_TRUE(w.finish()) << w.lastError().toStdString();
            EXPECT_EQ(w.written(), 2);
            EXPECT_EQ(w.failed(), 1);
            EXPECT_EQ(chiavi(), "K1,K3");

            // The same values in one statement: its error says it is about them.
            kv::SqlQuery q(db(), kInsert);
            // Run alone as one statement, the same values fail, and the query layer itself must
            // classify that error as about the row.
            const char* nomi[] = {"K", "N", "C", "R"};
            for (int i = 0; i < 4; ++i) q.bindValue(nomi[i], c.riga[i]);
            EXPECT_FALSE(q.exec());
            EXPECT_TRUE(q.lastErrorAboutRow()) << q.lastError().toStdString();
        }
}

TEST_F(ErroriScrittura, AnyOtherErrorStopsTheWriterAndUndoesItsRows) {
    // The row OLD is written before any writer starts, so seeing it survive every case shows that
    // the undo reaches only the writer's rows.
    ASSERT_TRUE(db().exec("insert into T_ERR (K, N) values ('OLD', 0)"));
    const struct {
        const char* nome;
        const char* stato;
    } guasti[] = {{"disk full", "isc_io_error"},        {"lock conflict", "isc_lock_conflict"},
                  {"deadlock", "isc_deadlock"},         {"update conflict", "isc_update_conflict"},
                  {"lost connection", "isc_lost_db_connection"}, {"network", "isc_network_error"},
                  {"cancelled", "isc_cancelled"}};
    // Every fault is tried in both modes, and both with the writer's own transaction and inside
    // one the caller has already opened.
    for (const bool blocchi : {true, false})
        for (const bool propria : {true, false})
            for (const auto& g : guasti) {
                SCOPED_TRACE(std::string(g.nome) + (blocchi ? " blocks" : " rows") + (propria ? " own" : " caller's"));
                kv::writefaults::clear();
                // The fault is armed on the 37th T_ERR row, inside the fourth block of ten (rows
                // 31 to 40).
                kv::writefaults::arm("T_ERR", 37, kv::writefaults::statusByName(g.stato));
                if (!propria) {
                    ASSERT_TRUE(db().transaction());
                }
                kv::BatchWriter w(db(), kInsert);
                w.setTypesFromTable("T_ERR");
                w.setUseBlocks(blocchi);
                w.setBlockSize(10);
                ASSERT_TRUE(w.begin());
                int accettate = 0;
                for (int i = 0; i < 100; ++i) {
                    if (!w.addRow({QStringLiteral("N%1").arg(i), i, QStringLiteral("a"), QVariant()})) break;
                    ++accettate;
                }
                // In both modes the failure appears only when the fortieth row completes that
                // block. addRow refuses it, which leaves 39 accepted.
                EXPECT_EQ(accettate, 39); // the block holding row 37 goes when row 40 is queued
                EXPECT_TRUE(w.stopped());
                // After the stop, addRow and finish both refuse, and the error text carries the
                // simulated-fault marker.
                EXPECT_FALSE(w.addRow({QStringLiteral("Z1"), 1, QStringLiteral("a"), QVariant()}));
                EXPECT_FALSE(w.finish());
                EXPECT_TRUE(w.lastError().contains(QLatin1String("[guasto di scrittura simulato]")))
                    << w.lastError().toStdString();
                EXPECT_EQ(w.failed(), 0); // nothing was counted as a bad row
                // Once stopped, the writer writes nothing more in this transaction.
                EXPECT_FALSE(w.begin());
                // When the caller opened the transaction, the caller's rollback ends it, and the
                // table must again hold only OLD.
                if (!propria) {
                    ASSERT_TRUE(db().rollback());
                }
                EXPECT_EQ(chiavi(), "OLD");
            }
}

TEST_F(ErroriScrittura, AnArmedRowValueFaultIsARefusedRow) {
    // A value fault armed on row 5 behaves like a real bad value: N4 is left out, the other seven
    // rows are written, and finish succeeds.
    kv::writefaults::arm("T_ERR", 5, isc_string_truncation);
    kv::BatchWriter w(db(), kInsert);
    w.setTypesFromTable("T_ERR");
    w.setUseBlocks(true);
    ASSERT_TRUE(w.begin());
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(w.addRow({QStringLiteral("N%1").arg(i), i, QStringLiteral("a"), QVariant()}));
    ASSERT_TRUE(w.finish()) << w.lastError().toStdString();
    EXPECT_EQ(w.written(), 7);
    EXPECT_EQ(w.failed(), 1);
    EXPECT_EQ(chiavi(), "N0,N1,N2,N3,N5,N6,N7");
}

TEST_F(ErroriScrittura, ARowOfMoreValuesThanParametersIsAnErrorInBothModes) {
    for (const bool blocchi : {true, false}) {
        SCOPED_TRACE(blocchi ? "blocks" : "rows");
        ASSERT_TRUE(db().exec("delete from T_ERR"));
        // A row with more values than parameters is not a refused row. That addRow and every later
        // one fail, finish fails with a text, and a count of 0 shows that even row A was undone.
        kv::BatchWriter w(db(), "insert into T_ERR (K, N) values (:K, :N)");
        w.setTypesFromTable("T_ERR");
        w.setUseBlocks(blocchi);
        ASSERT_TRUE(w.begin());
        EXPECT_TRUE(w.addRow({QStringLiteral("A"), 1}));
        EXPECT_FALSE(w.addRow({QStringLiteral("B"), 2, 99}));
        EXPECT_FALSE(w.addRow({QStringLiteral("C"), 3}));
        EXPECT_FALSE(w.finish());
        EXPECT_FALSE(w.lastError().isEmpty());
        EXPECT_EQ(conta(), 0);

        // Fewer values than parameters: the missing ones are NULL.
        kv::BatchWriter m(db(), "insert into T_ERR (K, N, C) values (:K, :N, :C)");
        m.setTypesFromTable("T_ERR");
        m.setUseBlocks(blocchi);
        ASSERT_TRUE(m.begin());
        // D leaves C null, and E leaves both N and C null, so the count of rows with a null C and
        // an N that is 4 or null must be 2.
        EXPECT_TRUE(m.addRow({QStringLiteral("D"), 4}));
        EXPECT_TRUE(m.addRow({QStringLiteral("E")}));
        ASSERT_TRUE(m.finish()) << m.lastError().toStdString();
        kv::SqlQuery q(db(), "select count(*) from T_ERR where C is null and (N = 4 or N is null)");
        ASSERT_TRUE(q.open());
        EXPECT_EQ(q.value(0).toInt(), 2);
    }
}

TEST_F(ErroriScrittura, AnArmedFaultFailsAStatementAsTheServerWould) {
    // S1 is written. S2 fails with the disk fault, which is not about the row. S3 fails with the
    // key fault, which is. S4 is written again.
    kv::writefaults::arm("T_ERR", 2, isc_io_error);
    kv::writefaults::arm("T_ERR", 2, isc_unique_key_violation); // the second statement after the first fault
    kv::SqlQuery q(db(), kInsert);
    q.bindValue("K", "S1");
    EXPECT_TRUE(q.exec()) << q.lastError().toStdString();
    q.bindValue("K", "S2");
    EXPECT_FALSE(q.exec());
    EXPECT_FALSE(q.lastErrorAboutRow());
    EXPECT_TRUE(q.lastError().contains("No space left on device")) << q.lastError().toStdString();
    q.bindValue("K", "S3");
    EXPECT_FALSE(q.exec());
    EXPECT_TRUE(q.lastErrorAboutRow());
    q.bindValue("K", "S4");
    EXPECT_TRUE(q.exec());
    // Statements on other tables are not counted, nor reads.
    kv::writefaults::arm("T_ERR", 1, isc_io_error);
    kv::SqlQuery r(db(), "select count(*) from T_ERR");
    EXPECT_TRUE(r.open());
    kv::SqlQuery altra(db(), "update T_REF set K = K");
    EXPECT_TRUE(altra.exec());
    EXPECT_EQ(chiavi(), "S1,S4");
}

} // namespace
