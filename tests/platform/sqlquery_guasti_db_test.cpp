// The data layer on its own (a database made by the client library, no data module): a fetch,
// a count or a blob segment that fails ends the rows with an error, never with their end; the
// faults are made only when asked; a statement path that keeps no Qt SQL branch.
#include "platform/data/FbCreate.h"
#include "platform/data/FetchFaults.h"
#include "platform/data/SqlDatabase.h"
#include "platform/data/SqlQuery.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Number of rows the suite setup inserts into T. The tests compare read counts against it, and
// kRighe + 1 names the fetch that comes after the last row.
constexpr int kRighe = 500;

// Arms a fetch fault at row riga for the statement that testo matches, and disarms it in the
// destructor with an empty text and 0. An assertion that leaves the test early therefore cannot
// leave the fault armed for later statements.
struct Guasto {
    Guasto(const QString& testo, int riga) { kv::fb::setFetchFault(testo, riga); }
    ~Guasto() { kv::fb::setFetchFault(QString(), 0); }
};

// One database file and one connection serve the whole suite through static members. A change one
// test makes stays for the next: the blob test fills B of row 7.
class DatiGuasti : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new QTemporaryDir;
        ASSERT_TRUE(dir_->isValid());
        path_ = dir_->filePath(QStringLiteral("G.FDB"));
        QString e;
        ASSERT_TRUE(kv::createDatabase(path_, QStringLiteral("SYSDBA"), QString(), &e)) << e.toStdString();
        db_ = new kv::SqlDatabase;
        ASSERT_TRUE(db_->openFile(path_)) << db_->lastError().toStdString();
        // The insert below leaves B null; only the blob test writes it, and only for ID 7.
        ASSERT_TRUE(db_->exec(QStringLiteral("CREATE TABLE T (ID INTEGER, B BLOB SUB_TYPE 0, M BLOB SUB_TYPE TEXT)")));
        ASSERT_TRUE(db_->transaction());
        // One prepared insert is bound again for each row, so M holds "riga 1" to "riga 500". All
        // of it runs in a single transaction.
        kv::SqlQuery ins(*db_, QStringLiteral("INSERT INTO T (ID, M) VALUES (:I, :M)"));
        for (int i = 1; i <= kRighe; ++i) {
            ins.bindValue(QStringLiteral("I"), i);
            ins.bindValue(QStringLiteral("M"), QStringLiteral("riga %1").arg(i));
            ASSERT_TRUE(ins.exec()) << ins.lastError().toStdString();
        }
        // The rows are committed before any test opens a second connection on the same file, which
        // must see all of them.
        ASSERT_TRUE(db_->commit());
    }
    static void TearDownTestSuite() {
        // The connection is deleted before the temporary folder, so the database is closed before
        // its file is removed.
        delete db_;
        delete dir_;
    }
    // Counts the rows by first/next until eof or a step that fails, and returns 0 if open fails.
    // With a fault at row 3, rows 1 and 2 are counted and the result is 2, that is riga - 1.
    static int leggi(kv::SqlQuery& q) {
        int n = 0;
        if (q.open())
            for (bool ok = q.first(); ok && !q.eof(); ok = q.next()) ++n;
        return n;
    }
    static inline QTemporaryDir* dir_ = nullptr;
    static inline kv::SqlDatabase* db_ = nullptr;
    static inline QString path_;
};

} // namespace

TEST_F(DatiGuasti, EveryConnectionGoesStraightThroughTheClient) {
    EXPECT_NE(db_->fbHandle(), 0u);
    // The environment that once chose another path changes nothing now.
    qputenv("KELVARA_SQL_NATIVE", "0");
    // Opened while the variable is set to "0", then unset at once so that no later test sees it.
    kv::SqlDatabase altra;
    ASSERT_TRUE(altra.openFile(path_)) << altra.lastError().toStdString();
    qunsetenv("KELVARA_SQL_NATIVE");
    EXPECT_NE(altra.fbHandle(), 0u);
    kv::SqlQuery q(altra, QStringLiteral("select ID from T order by ID"));
    EXPECT_EQ(leggi(q), kRighe);
}

TEST_F(DatiGuasti, AFetchThatFailsAtAnyRowIsAnError) {
    const QString sql = QStringLiteral("select ID, M from T order by ID");
    // Row 1 fails on the first fetch, so nothing is read. kRighe + 1 fails on the fetch after row
    // 500: all rows are counted, yet the end is still reported as an error.
    for (int riga : {1, 2, 3, 250, kRighe, kRighe + 1}) {
        Guasto g(QStringLiteral("from T order"), riga);
        kv::SqlQuery q(*db_, sql);
        EXPECT_EQ(leggi(q), riga - 1) << riga;
        EXPECT_TRUE(q.isError()) << riga;
        // After the failure no current row remains.
        EXPECT_EQ(q.recNo(), -1);
        EXPECT_TRUE(q.errorText().contains(QStringLiteral("row %1").arg(riga))) << q.errorText().toStdString();
        // The database's last error repeats the query's own text.
        EXPECT_EQ(db_->lastError(), q.errorText());
    }
    // Another statement is not touched by the fault, and the same one runs again without it.
    {
        Guasto g(QStringLiteral("from T order"), 5);
        kv::SqlQuery altra(*db_, QStringLiteral("select ID from T where ID > 0"));
        EXPECT_EQ(leggi(altra), kRighe);
        EXPECT_FALSE(altra.isError());
    }
    // With the guard gone, the same statement reads every row and its record count agrees.
    kv::SqlQuery q(*db_, sql);
    EXPECT_EQ(leggi(q), kRighe);
    EXPECT_FALSE(q.isError());
    EXPECT_EQ(q.recordCount(), kRighe);
}

TEST_F(DatiGuasti, ACountThatFailsIsNoCountAndEndsTheRows) {
    kv::SqlQuery q(*db_, QStringLiteral("select ID from T order by ID"));
    ASSERT_TRUE(q.open());
    ASSERT_TRUE(q.next());
    {
        Guasto g(QStringLiteral("from T order"), 100);
        // The count has to reach row 100 for the fault to fire, so it reads past the current row.
        // Its value is ignored; only the error state is checked.
        q.recordCount();
    }
    EXPECT_TRUE(q.isError());
    // The loop that goes on ends at once with the error.
    EXPECT_FALSE(q.next());
    EXPECT_TRUE(q.eof());
    EXPECT_TRUE(q.isError());
}

TEST_F(DatiGuasti, ABlobSegmentThatFailsIsAnErrorAndTheBlobIsNotHalfRead) {
    QByteArray dati(100000, 'x');
    // The bytes follow i % 251, so a lost or repeated segment changes what is compared.
    for (int i = 0; i < dati.size(); ++i) dati[i] = char(i % 251);
    kv::SqlQuery up(*db_, QStringLiteral("update T set B = :B where ID = 7"));
    up.bindValue(QStringLiteral("B"), dati);
    ASSERT_TRUE(up.exec()) << up.lastError().toStdString();
    const QString sql = QStringLiteral("select B from T where ID = 7");
    {
        // A clean read first shows that the blob was stored whole.
        kv::SqlQuery q(*db_, sql);
        ASSERT_TRUE(q.open());
        EXPECT_EQ(q.value(0).toByteArray(), dati);
    }
    // Because the fault at 7 fires and the one at 50 does not, this blob has between 7 and 49
    // segments.
    for (int segmento : {1, 3, 7}) {
        kv::fb::setBlobFault(QStringLiteral("from T where ID = 7"), segmento);
        kv::SqlQuery q(*db_, sql);
        ASSERT_TRUE(q.open());
        // The failed blob comes back null, not as its first segments.
        EXPECT_TRUE(q.value(0).isNull()) << segmento;
        // The fault is disarmed before isError is checked, so the error seen is the one already
        // recorded.
        kv::fb::setBlobFault(QString(), 0);
        EXPECT_TRUE(q.isError()) << segmento;
        EXPECT_FALSE(q.next());
    }
    // A blob of fewer segments than the fault's number is read whole.
    kv::fb::setBlobFault(QStringLiteral("from T where ID = 7"), 50);
    kv::SqlQuery q(*db_, sql);
    ASSERT_TRUE(q.open());
    EXPECT_EQ(q.value(0).toByteArray(), dati);
    EXPECT_FALSE(q.isError());
    kv::fb::setBlobFault(QString(), 0);
}

TEST_F(DatiGuasti, AnAttachmentEndedByAnotherEndsTheCursorWithTheError) {
    QStringList perdite;
    // Collects each lost-connection message. The handler that was there before is kept and put
    // back at the end.
    auto prima = kv::setLostConnectionHandler([&](const QString& e) { perdite << e; });
    kv::SqlDatabase vittima;
    ASSERT_TRUE(vittima.openFile(path_));
    kv::SqlQuery id(vittima, QStringLiteral("select current_connection from rdb$database"));
    ASSERT_TRUE(id.open());
    const qint64 numero = id.value(0).toLongLong();
    id.close();
    // The cross join gives 500 × 500 = 250000 rows, far more than the 20 fetched before the
    // attachment is ended.
    kv::SqlQuery q(vittima, QStringLiteral("select a.ID from T a cross join T b"));
    ASSERT_TRUE(q.open());
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(q.next());
    // From the other connection, deleting the victim's row in mon$attachments ends its attachment
    // while the cursor is still open.
    kv::SqlQuery d(*db_, QStringLiteral("delete from mon$attachments where mon$attachment_id = :A"));
    d.bindValue(QStringLiteral("A"), numero);
    ASSERT_TRUE(d.exec()) << d.lastError().toStdString();
    int dopo = 0;
    while (q.next()) ++dopo;
    // Fewer rows than the full join shows that the cursor stopped at the lost attachment instead
    // of running to its end.
    EXPECT_LT(dopo, kRighe * kRighe);
    EXPECT_TRUE(q.isError());
    EXPECT_FALSE(perdite.isEmpty());
    kv::setLostConnectionHandler(std::move(prima));
}
