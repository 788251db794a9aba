// The Firebird access layer: script splitting, database creation errors, the query dataset and
// the block writer.
#include "database/UTabelleListino.h"
#include "platform/data/BatchWriter.h"
#include "platform/data/FbCreate.h"
#include "platform/data/SqlQuery.h"
#include "tests/support/TestDatabase.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using kvtest::TestDatabase;

// Semicolons inside a line comment, a quoted string, a doubled quote, a block comment or a
// double-quoted name must not end a statement. SET TERM switches the terminator and is not
// returned itself, and a trailing blank line yields no statement.
TEST(SqlScript, SplitsStatementsAndPsqlBodies) {
    const QString script = QStringLiteral(
        "-- comment; not a statement\n"
        "CREATE TABLE T (A VARCHAR(5));\n"
        "INSERT INTO T VALUES ('a;b'); /* ; */ INSERT INTO T VALUES ('it''s;');\n"
        "SET TERM ^ ;\n"
        "CREATE PROCEDURE P AS BEGIN INSERT INTO T VALUES (';'); END^\n"
        "SET TERM ; ^\n"
        "SELECT \"A;\" FROM T;\n"
        "   \n");
    // Statements come back trimmed and without their terminator, while the procedure body keeps
    // its inner semicolons because the terminator is "^" at that point.
    EXPECT_EQ(kv::splitSqlScript(script),
              QStringList({"CREATE TABLE T (A VARCHAR(5))", "INSERT INTO T VALUES ('a;b')",
                           "INSERT INTO T VALUES ('it''s;')",
                           "CREATE PROCEDURE P AS BEGIN INSERT INTO T VALUES (';'); END", "SELECT \"A;\" FROM T"}));
}

// Both failure paths of createDatabase return false and set an error text: a missing parent folder
// is reported with the word "folder", and an existing target file with "exists".
TEST(SqlScript, CreationErrorsAreClearAndLeaveNothingBehind) {
    QTemporaryDir dir;
    QString error;
    EXPECT_FALSE(kv::createDatabase(dir.filePath(QStringLiteral("no/such/folder/x.fdb")), "SYSDBA", {}, &error));
    EXPECT_TRUE(error.contains(QLatin1String("folder"))) << error.toStdString();
    const QString existing = dir.filePath(QStringLiteral("x.fdb"));
    // Creates an empty file so that the target path already exists; the open result is not checked
    // because only the file's presence matters.
    QFile(existing).open(QIODevice::WriteOnly);
    EXPECT_FALSE(kv::createDatabase(existing, "SYSDBA", {}, &error));
    EXPECT_TRUE(error.contains(QLatin1String("exists")));

    // A schema folder with a broken statement: the error names it, no half-made file stays.
    QDir(dir.path()).mkdir(QStringLiteral("schema"));
    QFile f(dir.filePath(QStringLiteral("schema/01.sql")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The first statement is valid and the second one is broken, so the failure happens after the
    // database has already been partly built.
    f.write("CREATE TABLE T (A INTEGER);\nCREATE TABLE BROKEN (;\n");
    f.close();
    const QString path = dir.filePath(QStringLiteral("made.fdb"));
    // makeDatabase runs the scripts in the schema folder and must report both the script name and
    // the failing statement text.
    EXPECT_FALSE(kv::makeDatabase(path, dir.filePath(QStringLiteral("schema")), "SYSDBA", {}, &error));
    EXPECT_TRUE(error.contains(QLatin1String("01.sql")) && error.contains(QLatin1String("BROKEN"))) << error.toStdString();
    // A failed build must delete the half-made database file.
    EXPECT_FALSE(QFile::exists(path));
}

// Builds one test database for the whole suite and opens a fresh connection for each test. Each
// test starts by emptying MET_A and MET_B, so no test sees rows left by another.
class SqlAccess : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        TestDatabase::Options o;
        o.edition = QStringLiteral("ZELVO");
        o.createModule = false;
        fixture = new TestDatabase(o);
    }
    static void TearDownTestSuite() {
        delete fixture;
        fixture = nullptr;
    }
    void SetUp() override {
        // An ASSERT failing in SetUp stops the current test before its body runs.
        ASSERT_TRUE(fixture->valid());
        db = fixture->openConnection();
        ASSERT_TRUE(db);
        // The delete results are not checked; on empty tables both statements simply affect no
        // rows.
        db->exec(QStringLiteral("delete from MET_A"));
        db->exec(QStringLiteral("delete from MET_B"));
    }
    // The fixture is shared by every test and deleted in TearDownTestSuite, while db is per test
    // and is released when the test object is destroyed.
    static TestDatabase* fixture;
    std::unique_ptr<kv::SqlDatabase> db;
};
TestDatabase* SqlAccess::fixture = nullptr;

TEST_F(SqlAccess, QueryFieldsCursorAndCount) {
    for (int i = 0; i < 5; ++i) {
        kv::SqlQuery ins(*db, QStringLiteral("insert into MET_A (SIGLACODICE, DESCRIZIONE, PRZPUBBLICO, ULTAGGIORNAMENTO, "
                                             "RAEEVISIBLE) values (:K, :D, :P, :U, 'S')"));
        ins.bindValue(QStringLiteral("K"), QStringLiteral("A%1").arg(i));
        ins.bindValue(QStringLiteral("D"), QStringLiteral("Più è ' ; %1").arg(i));
        // The parameter name is given here with its leading colon and elsewhere without one, and
        // both forms must bind. For i = 1 the stored price is 11.12345, which is checked below.
        ins.bindValue(QStringLiteral(":P"), 10.12345 + i);
        ins.bindValue(QStringLiteral("U"), QDate(2024, 2, 29));
        ASSERT_TRUE(ins.exec()) << ins.lastError().toStdString();
        EXPECT_EQ(ins.rowsAffected(), 1);
    }
    // The ">= A1" filter keeps keys A1 to A4, which is four of the five rows inserted.
    kv::SqlQuery q(*db, QStringLiteral("select SIGLACODICE, DESCRIZIONE, PRZPUBBLICO, ULTAGGIORNAMENTO, RAEEVISIBLE, SC1, "
                                       "NPEZZI from MET_A where SIGLACODICE >= :K order by SIGLACODICE"));
    q.bindValue(QStringLiteral("K"), QStringLiteral("A1"));
    ASSERT_TRUE(q.open()) << q.lastError().toStdString();
    // A size of 0 means the size is not checked for that column; SC1 and NPEZZI were not inserted,
    // so their values are null.
    const struct { const char* name; kv::FieldType type; int size; } fields[] = {
        {"SIGLACODICE", kv::FieldType::String, 50}, {"DESCRIZIONE", kv::FieldType::String, 100},
        {"PRZPUBBLICO", kv::FieldType::Money, 0},   {"ULTAGGIORNAMENTO", kv::FieldType::Date, 0},
        {"RAEEVISIBLE", kv::FieldType::String, 1},  {"SC1", kv::FieldType::Float, 0},
        {"NPEZZI", kv::FieldType::Integer, 0}};
    ASSERT_EQ(q.fieldCount(), 7);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(q.field(i).name, QLatin1String(fields[i].name));
        EXPECT_EQ(q.field(i).type, fields[i].type) << fields[i].name;
        if (fields[i].size) {
            EXPECT_EQ(q.field(i).size, fields[i].size) << fields[i].name;
        }
    }
    // After open the cursor is already on the first row, so no first() or next() call is needed
    // before reading.
    EXPECT_EQ(q.text("SIGLACODICE"), QStringLiteral("A1"));
    EXPECT_EQ(q.text("DESCRIZIONE"), QStringLiteral("Più è ' ; 1"));
    EXPECT_DOUBLE_EQ(q.number("PRZPUBBLICO"), 11.12345);
    EXPECT_EQ(q.date("ULTAGGIORNAMENTO"), QDate(2024, 2, 29));
    EXPECT_EQ(q.text("RAEEVISIBLE"), QStringLiteral("S"));
    EXPECT_TRUE(q.isNull("SC1"));
    EXPECT_TRUE(q.next());
    // recordCount reports 4 while the cursor sits on the second row (A2).
    EXPECT_EQ(q.recordCount(), 4);
    EXPECT_EQ(q.text("SIGLACODICE"), QStringLiteral("A2")); // counting does not move the cursor
    while (q.next()) {}
    EXPECT_TRUE(q.eof());
    // Once the cursor is past the last row, value() returns an invalid QVariant instead of stale
    // data.
    EXPECT_FALSE(q.value(0).isValid());
    ASSERT_TRUE(q.first());
    EXPECT_EQ(q.text("SIGLACODICE"), QStringLiteral("A1"));
    EXPECT_FALSE(q.isEmpty());

    // When preparing a query fails, lastError must name the unknown column.
    kv::SqlQuery bad(*db, QStringLiteral("select NOPE from MET_A"));
    EXPECT_FALSE(bad.open());
    EXPECT_TRUE(bad.lastError().contains(QLatin1String("NOPE"))) << bad.lastError().toStdString();
}

// The second connection must not see the uncommitted R1. After R1 is rolled back and R2 committed,
// it must see exactly one row.
TEST_F(SqlAccess, TransactionsCommitAndRollBack) {
    ASSERT_TRUE(db->transaction());
    EXPECT_TRUE(db->exec(QStringLiteral("insert into MET_A (SIGLACODICE) values ('R1')")));
    auto other = fixture->openConnection();
    kv::SqlQuery seen(*other, QStringLiteral("select count(*) from MET_A"));
    ASSERT_TRUE(seen.open());
    EXPECT_EQ(seen.value(0).toInt(), 0); // not committed yet
    EXPECT_TRUE(db->rollback());
    EXPECT_TRUE(db->transaction());
    EXPECT_TRUE(db->exec(QStringLiteral("insert into MET_A (SIGLACODICE) values ('R2')")));
    EXPECT_TRUE(db->commit());
    // Reopening the query runs it again, so it reads the count as of now and not the value cached
    // from the first open.
    ASSERT_TRUE(seen.open());
    EXPECT_EQ(seen.value(0).toInt(), 1);
}

namespace {
// Builds one value per column of RecordArticolo, in the same order. A null key becomes a NULL
// value. Strings are dimensione letters 'è' shortened by i % 3; dates are 2024-01-01 plus i days;
// integers are i; SC1 and SC2 are 10 and other floats 0; every other type gets 1.5 + i. For i = 5
// this gives a 98-letter DESCRIZIONE, 2024-01-06 and 6.5.
QVariantList articleRow(int i, const QString& key) {
    QVariantList row;
    for (const auto& c : kelvara::RecordArticolo) {
        const QString name = QLatin1String(c.nome);
        if (name == QLatin1String("SIGLACODICE")) row << (key.isNull() ? QVariant() : QVariant(key));
        else if (c.tipo == kv::FieldType::String) row << QString(c.dimensione, QChar(u'è')).left(c.dimensione - (i % 3));
        else if (c.tipo == kv::FieldType::Date) row << QDate(2024, 1, 1).addDays(i);
        else if (c.tipo == kv::FieldType::Integer) row << i;
        else if (c.tipo == kv::FieldType::Float) row << (name == QLatin1String("SC1") || name == QLatin1String("SC2") ? 10.0 : 0.0);
        else row << 1.5 + i;
    }
    return row;
}

// Lists every column with a parameter of the same name; MATCHING (SIGLACODICE) turns a repeated
// key into an update of the existing row.
QString upsertAll(const QString& table) {
    QStringList cols, params;
    for (const auto& c : kelvara::RecordArticolo) {
        cols << QLatin1String(c.nome);
        params << u':' + QLatin1String(c.nome);
    }
    return QStringLiteral("UPDATE OR INSERT INTO %1 (%2) VALUES (%3) MATCHING (SIGLACODICE)")
        .arg(table, cols.join(u','), params.join(u','));
}
} // namespace

TEST_F(SqlAccess, BatchWriterSendsWideRowsInBlocksAndSkipsBadRows) {
    // The same 501 rows go through once with column types read from the table and once with
    // inferred types and blocks forced on.
    for (const bool typed : {true, false}) {
        SCOPED_TRACE(typed ? "typed" : "inferred");
        db->exec(QStringLiteral("delete from MET_A"));
        kv::BatchWriter w(*db, upsertAll(QStringLiteral("MET_A")));
        // One parameter per RecordArticolo column.
        ASSERT_EQ(w.paramNames().size(), 52);
        if (typed) {
            ASSERT_TRUE(w.setTypesFromTable(QStringLiteral("MET_A"))); // wide rows: row by row
        } else {
            w.setUseBlocks(true);
        }
        ASSERT_TRUE(w.begin());
        for (int i = 0; i < 500; ++i) {
            QString key = QStringLiteral("A%1").arg(i, 4, 10, QChar(u'0'));
            if (i == 77) key = QString();                                 // NULL key: refused
            if (i == 301) key = QString(60, QChar(u'x'));                 // too long: refused
            // With failed rows being skipped, addRow still returns true for the two bad rows;
            // their failure is only counted.
            ASSERT_TRUE(w.addRow(articleRow(i, key)));
        }
        ASSERT_TRUE(w.addRow(articleRow(5, QStringLiteral("A0005")))); // updates an existing row
        ASSERT_TRUE(w.finish()) << w.lastError().toStdString();
        // 501 rows sent minus 2 refused gives 499 written, and that includes the update of A0005.
        // The table holds 500 distinct keys minus 2 refused, which is 498.
        EXPECT_EQ(w.written(), 499);
        EXPECT_EQ(w.failed(), 2);
        EXPECT_EQ(w.rowErrors().size(), 2);
        if (typed) {
            EXPECT_EQ(w.blocksSent(), 0);
            EXPECT_EQ(w.rowsSentSingly(), 501);
        } else {
            EXPECT_GT(w.blocksSent(), 10); // blocks, not rows, carried the data
            EXPECT_LT(w.rowsSentSingly(), 150);
        }

        kv::SqlQuery q(*db, QStringLiteral("select count(*), min(SCACC), max(char_length(DESCRIZIONE)), "
                                           "sum(NPEZZI) from MET_A"));
        ASSERT_TRUE(q.open());
        EXPECT_EQ(q.value(0).toInt(), 498);
        EXPECT_NEAR(q.value(1).toDouble(), 19.0, 1e-9); // the trigger ran for every row
        // Rows with i % 3 == 0 keep all 100 letters of DESCRIZIONE, so 100 is the longest value.
        EXPECT_EQ(q.value(2).toInt(), 100);
        kv::SqlQuery r(*db, QStringLiteral("select DESCRIZIONE, ULTAGGIORNAMENTO, PRZPUBBLICO from MET_A where SIGLACODICE = 'A0005'"));
        ASSERT_TRUE(r.open());
        EXPECT_EQ(r.text("DESCRIZIONE"), QString(98, QChar(u'è')));
        EXPECT_EQ(r.date("ULTAGGIORNAMENTO"), QDate(2024, 1, 6));
        EXPECT_DOUBLE_EQ(r.number("PRZPUBBLICO"), 6.5);
    }
}

// When skipping is off, the NULL key at i == 60 makes addRow return false and the loop stop.
// finish then fails as well, nothing of rows 0 to 59 stays in MET_B, and no transaction is left
// open.
TEST_F(SqlAccess, BatchWriterStopsAndRollsBackWhenRowsMayNotBeSkipped) {
    kv::BatchWriter w(*db, QStringLiteral("INSERT INTO MET_B (SIGLACODICE, DESCRIZIONE) VALUES (:K, :D)"));
    w.setSkipFailedRows(false);
    ASSERT_TRUE(w.begin());
    bool ok = true;
    for (int i = 0; i < 120 && ok; ++i)
        ok = w.addRow({i == 60 ? QVariant() : QVariant(QStringLiteral("B%1").arg(i)), QStringLiteral("d")});
    EXPECT_FALSE(ok);
    EXPECT_FALSE(w.finish());
    EXPECT_FALSE(w.lastError().isEmpty());
    kv::SqlQuery q(*db, QStringLiteral("select count(*) from MET_B"));
    ASSERT_TRUE(q.open());
    EXPECT_EQ(q.value(0).toInt(), 0);
    EXPECT_FALSE(db->inTransaction());
}
