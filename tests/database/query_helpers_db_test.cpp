// Query helpers on a real embedded database.
#include "database/UFunzioniUtili.h"
#include "platform/sys/Progress.h"
#include "tests/support/TestDatabase.h"

#include <QLabel>
#include <QProgressBar>
#include <gtest/gtest.h>

namespace {

// opened counts the windows constructed. maximum and position hold the last values set, and -1
// means no maximum was ever set.
struct Recorded {
    int opened = 0;
    int maximum = -1;
    int position = 0;
};

class RecordingWindow : public kv::ProgressWindow {
public:
    // Each window made through the factory adds to the shared record at construction.
    RecordingWindow(QObject* owner, Recorded* r) : kv::ProgressWindow(owner), rec(r) { ++rec->opened; }
    void setMaximum(int m) override {
        kv::ProgressWindow::setMaximum(m);
        rec->maximum = m;
    }
    void setPosition(int p) override {
        kv::ProgressWindow::setPosition(p);
        rec->position = p;
    }
    Recorded* rec;
};

class QueryHelpersDb : public ::testing::Test {
protected:
    // A single database serves the whole suite and is made without the module. The released
    // connection is owned by db and deleted in TearDownTestSuite, before the database it connects
    // to.
    static void SetUpTestSuite() {
        kvtest::TestDatabase::Options o;
        o.createModule = false;
        fixture = new kvtest::TestDatabase(o);
        ASSERT_TRUE(fixture->valid()) << fixture->error().toStdString();
        db = fixture->openConnection().release();
        ASSERT_NE(db, nullptr);
        ASSERT_TRUE(EseguiSQL("CREATE TABLE TQH (ID INTEGER NOT NULL PRIMARY KEY, CODICE VARCHAR(20), "
                              "OLDPREZZO NUMERIC(18,5), LOOKX VARCHAR(5), DATA DATE)",
                              *db))
            << db->lastError().toStdString();
        // The 101 rows have ID 1 to 101, CODICE C001 to C101 (zero-padded to three digits),
        // OLDPREZZO i × 1.25, LOOKX 'L' and DATA 2014-01-01 plus i days. 101 is one row over the
        // threshold at which a progress window opens.
        for (int i = 1; i <= 101; ++i)
            ASSERT_TRUE(EseguiSQL("INSERT INTO TQH (ID, CODICE, OLDPREZZO, LOOKX, DATA) VALUES (:ID, :C, :P, 'L', :D)",
                                  *db, nullptr, true,
                                  {{"ID", i}, {"C", QString("C%1").arg(i, 3, 10, QChar('0'))}, {"P", i * 1.25},
                                   {"D", QDate(2014, 1, 1).addDays(i)}}))
                << db->lastError().toStdString();
    }
    static void TearDownTestSuite() {
        delete db;
        db = nullptr;
        delete fixture;
        fixture = nullptr;
    }
    void SetUp() override {
        // Every window made during a test records into rec. TearDown puts the earlier factory
        // back.
        previous = kv::setProgressFactory([this](QObject* owner) { return new RecordingWindow(owner, &rec); });
    }
    void TearDown() override { kv::setProgressFactory(previous); }

    // The four TQH columns and SOLOQUI, which TQH does not have.
    static std::unique_ptr<kv::MemTable> target() {
        auto t = std::make_unique<kv::MemTable>();
        t->addField(kv::FieldDef::of("ID", kv::FieldType::Integer));
        t->addField(kv::FieldDef::str("CODICE", 20));
        t->addField(kv::FieldDef::of("OLDPREZZO", kv::FieldType::Money));
        t->addField(kv::FieldDef::str("LOOKX", 5));
        t->addField(kv::FieldDef::str("SOLOQUI", 5));
        t->open();
        return t;
    }

    static kvtest::TestDatabase* fixture;
    static kv::SqlDatabase* db;
    Recorded rec;
    kv::ProgressFactory previous;
};

kvtest::TestDatabase* QueryHelpersDb::fixture = nullptr;
kv::SqlDatabase* QueryHelpersDb::db = nullptr;

} // namespace

TEST_F(QueryHelpersDb, EseguiSQLAndLeggiValoreSQL) {
    QVariant v;
    int rows = -1;
    // The value comes from the first row, and rows counts all rows. For ID > 99 the rows are 100
    // and 101, giving rows 2 and C100, and the field name matches regardless of case. No rows
    // answers true with a null value. An unknown field or malformed SQL answers false.
    ASSERT_TRUE(LeggiValoreSQL("SELECT COUNT(*) AS N FROM TQH", *db, "N", nullptr, v, rows));
    EXPECT_EQ(v.toInt(), 101);
    EXPECT_EQ(rows, 1);
    ASSERT_TRUE(LeggiValoreSQL("SELECT CODICE FROM TQH WHERE ID > :ID ORDER BY ID", *db, "codice", nullptr, v, rows,
                               {{"ID", 99}}));
    EXPECT_EQ(v.toString(), "C100");
    EXPECT_EQ(rows, 2);
    ASSERT_TRUE(LeggiValoreSQL("SELECT CODICE FROM TQH WHERE ID < 0", *db, "CODICE", nullptr, v, rows));
    EXPECT_TRUE(v.isNull());
    EXPECT_EQ(rows, 0);
    EXPECT_FALSE(LeggiValoreSQL("SELECT CODICE FROM TQH", *db, "MANCA", nullptr, v, rows));
    EXPECT_FALSE(LeggiValoreSQL("SELECT FROM", *db, "X", nullptr, v, rows));

    // A failing statement answers false and leaves the table as it was, with or without a
    // transaction of its own.
    for (bool own : {true, false}) {
        // Setting every ID to 1 breaks the primary key.
        EXPECT_FALSE(EseguiSQL("UPDATE TQH SET ID = 1", *db, nullptr, own)) << own; // duplicate key
        EXPECT_FALSE(EseguiSQL("UPDATE NOTABLE SET X = 1", *db, nullptr, own)) << own;
        EXPECT_FALSE(db->inTransaction());
    }
    ASSERT_TRUE(LeggiValoreSQL("SELECT SUM(ID) AS S FROM TQH", *db, "S", nullptr, v, rows));
    // 1 + … + 101 = 5151, so neither failed update left anything behind.
    EXPECT_EQ(v.toLongLong(), 101 * 102 / 2);

    // Inside the caller's transaction the statement is left for the caller to commit or undo.
    ASSERT_TRUE(db->transaction());
    ASSERT_TRUE(EseguiSQL("UPDATE TQH SET LOOKX = 'T' WHERE ID = 1", *db, nullptr, true));
    EXPECT_TRUE(db->inTransaction());
    ASSERT_TRUE(db->rollback());
    ASSERT_TRUE(LeggiValoreSQL("SELECT LOOKX FROM TQH WHERE ID = 1", *db, "LOOKX", nullptr, v, rows));
    EXPECT_EQ(v.toString(), "L");
}

TEST_F(QueryHelpersDb, CaricaQueryInMemTableProgressAndNameFlags) {
    // At 100 rows no window opens, and at 101 one does. The window's maximum is then 100, while
    // the external bar's maximum and value are the row count, 101.
    for (int n : {100, 101}) {
        rec = {};
        auto t = target();
        // This row stays in place: the loaded rows are appended after it, giving n + 1. With
        // vaiPrimo the current row ends up on it.
        t->appendRowRaw({0, "keep"});
        int scrolls = 0;
        t->afterScroll = [&](kv::MemTable&) { ++scrolls; };
        QLabel caption;
        QProgressBar bar;
        OpzioniCaricaQuery o;
        o.didascalia = "Carico";
        o.controlloDidascalia = &caption;
        o.barraEsterna = &bar;
        o.vaiPrimo = true;
        CaricaQueryInMemTable("SELECT * FROM TQH WHERE ID <= :N ORDER BY ID", *db, *t, o, {{"N", n}});
        EXPECT_EQ(t->recordCount(), n + 1) << n;
        EXPECT_EQ(rec.opened, n > 100 ? 1 : 0) << n;
        if (n > 100) {
            EXPECT_EQ(rec.maximum, 100);
            EXPECT_EQ(bar.maximum(), 101);
            EXPECT_EQ(bar.value(), 101);
        }
        EXPECT_EQ(caption.text(), "Carico");
        EXPECT_EQ(t->text("CODICE"), "keep"); // go to first
        // Record numbers count from 0 here, so 1 is the first loaded row.
        t->setRecNo(1);
        EXPECT_EQ(t->text("CODICE"), "C001");
        EXPECT_DOUBLE_EQ(t->number("OLDPREZZO"), 1.25); // "OLD" fields are loaded
        EXPECT_TRUE(t->isNull("LOOKX"));                 // "LOOK" fields are not
        EXPECT_TRUE(t->isNull("SOLOQUI"));
        EXPECT_FALSE(t->controlsDisabled());
        EXPECT_EQ(scrolls, 1); // only the setRecNo above: the hook was off while loading
    }

    // Structure from the query, emptied first, back on the first new row.
    rec = {};
    auto t = target();
    t->appendRowRaw({0, "old"});
    OpzioniCaricaQuery o;
    o.senzaGauge = true;
    o.creaStruttura = true;
    o.svuotaPrima = true;
    o.tornaAlPrimoNuovo = true;
    CaricaQueryInMemTable("SELECT ID, CODICE, DATA FROM TQH WHERE ID BETWEEN 5 AND 7 ORDER BY ID", *db, *t, o);
    ASSERT_EQ(t->fieldCount(), 3);
    EXPECT_EQ(t->field(2).type, kv::FieldType::Date);
    EXPECT_EQ(t->recordCount(), 3);
    EXPECT_EQ(t->text("CODICE"), "C005");
    EXPECT_EQ(t->date("DATA"), QDate(2014, 1, 6));
    EXPECT_EQ(rec.opened, 0);

    // A failing statement loads nothing and leaves the table usable.
    CaricaQueryInMemTable("SELECT * FROM NOTABLE", *db, *t, o);
    EXPECT_EQ(t->recordCount(), 3);
    EXPECT_FALSE(t->controlsDisabled());
}

TEST_F(QueryHelpersDb, CaricaListaDaQueryAndQueryOwnership) {
    QStringList list{"stale"};
    // With both flags set, "stale" is cleared, an empty entry comes first and the values follow in
    // query order. With both unset, the value is appended to the four entries already there.
    ASSERT_TRUE(CaricaListaDaQuery("SELECT CODICE FROM TQH WHERE ID <= 3 ORDER BY ID DESC", *db, list, nullptr,
                                   "CODICE", true, true));
    EXPECT_EQ(list, QStringList({"", "C003", "C002", "C001"}));
    ASSERT_TRUE(CaricaListaDaQuery("SELECT CODICE FROM TQH WHERE ID = :ID", *db, list, nullptr, "CODICE", false, false,
                                   {{"ID", 50}}));
    EXPECT_EQ(list.size(), 5);
    EXPECT_EQ(list.last(), "C050");
    // An unknown field answers false.
    EXPECT_FALSE(CaricaListaDaQuery("SELECT CODICE FROM TQH", *db, list, nullptr, "NOPE"));

    kv::SqlQuery* q = nullptr;
    {
        QObject owner;
        // The query is created with owner as its parent. LiberaQuery frees it and sets the pointer
        // to null, and freeing a null pointer answers false.
        ASSERT_TRUE(CreaQuery(q, "SELECT CODICE FROM TQH WHERE ID = 2", *db, &owner));
        ASSERT_TRUE(q->open());
        EXPECT_EQ(q->text("CODICE"), "C002");
        EXPECT_TRUE(LiberaQuery(q));
        EXPECT_EQ(q, nullptr);
    } // the owner goes without freeing the query twice
    EXPECT_FALSE(LiberaQuery(q));
    // A query left to its owner goes with it: the read transaction of its open cursor ends.
    auto transazioni = [&] {
        kv::SqlQuery m(*db, "SELECT COUNT(*) FROM MON$TRANSACTIONS WHERE MON$ATTACHMENT_ID = CURRENT_CONNECTION");
        return m.open() && !m.eof() ? m.value(0).toInt() : -1;
    };
    const int prima = transazioni();
    ASSERT_GE(prima, 1);
    {
        QObject owner;
        ASSERT_TRUE(CreaQuery(q, "SELECT CODICE FROM TQH WHERE ID = 3", *db, &owner));
        ASSERT_TRUE(q->open());
        EXPECT_EQ(q->text("CODICE"), "C003");
        // The open cursor keeps one more transaction. Deleting the owner frees the query and ends
        // it.
        EXPECT_EQ(transazioni(), prima + 1);
    } // freed with its owner
    EXPECT_EQ(transazioni(), prima);
}
