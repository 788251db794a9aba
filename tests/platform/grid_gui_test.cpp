// The shared grid's models: values in the Italian format, the model over a memory table and the
// paged model over a forward cursor, and the model of group rows.
#include "platform/data/FbCreate.h"
#include "platform/data/MemTable.h"
#include "platform/data/SqlQuery.h"
#include "platform/gui/GridDelegates.h"
#include "platform/gui/GridGroupModel.h"
#include "platform/gui/GridModel.h"
#include "platform/gui/GridQueryModel.h"
#include "platform/gui/GridView.h"
#include "tests/support/GridTestKit.h"

#include <QApplication>
#include <QDir>
#include <QScrollBar>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kv;
using namespace kvtest;

TEST(GridFormat, ValuesInTheItalianFormat) {
    struct Case {
        QVariant value;
        FieldType type;
        const char* format;
        const char* text;
    };
    // The formats use a comma as the decimal separator and a dot for thousands. -0.125 at two
    // decimals shows as "-0,13", a float with an empty format keeps its digits ("12,25"), a date
    // given as an ISO string is parsed, and a null value gives empty text even with a format.
    const Case cases[] = {
        {1234.5, FieldType::Money, "#,##0.00", "1.234,50"},
        {-0.125, FieldType::Float, "#,##0.00", "-0,13"},
        {12.0, FieldType::Float, "#,##0", "12"},
        {12.25, FieldType::Float, "", "12,25"},
        {7, FieldType::Integer, "", "7"},
        {QDate(2014, 3, 1), FieldType::Date, "", "01/03/2014"},
        {QDate(2014, 3, 1), FieldType::Date, "dd/mm/yy", "01/03/14"},
        {QString("2014-03-01"), FieldType::Date, "", "01/03/2014"},
        {QString("testo"), FieldType::String, "", "testo"},
        {QVariant(), FieldType::Money, "#,##0.00", ""},
    };
    // The expected text is streamed so the failing case can be identified.
    for (const Case& c : cases)
        EXPECT_EQ(formatGridValue(c.value, c.type, c.format), QString::fromUtf8(c.text)) << c.text;
}

TEST(GridModel, FollowsTheTableAndEditsThroughIt) {
    MemTable t("TMemSelezionati");
    fillArticles(t, 3);
    GridModel m(&t);
    m.createAllColumns();
    // The five columns are created from the table's fields by createAllColumns.
    ASSERT_EQ(m.columnCount(), 5);
    EXPECT_EQ(m.headerData(1, Qt::Horizontal).toString(), "Codice");
    // The vertical header has empty text, so the row indicator shows no numbers.
    EXPECT_EQ(m.headerData(1, Qt::Vertical).toString(), QString()); // no row numbers in the indicator
    EXPECT_EQ(m.rowCount(), 3);
    EXPECT_EQ(m.data(m.index(1, 3)).toString(), "2.469,00");
    // Only the right-alignment bit is checked, because vertical alignment flags may be set in the
    // same value.
    EXPECT_EQ(m.data(m.index(1, 3), Qt::TextAlignmentRole).toInt() & Qt::AlignRight, int(Qt::AlignRight));

    // The spy records the dataChanged signals the model emits when the table posts.
    auto changed = spyOn(&m, &QAbstractItemModel::dataChanged);
    t.setRecNo(0);
    t.edit();
    t.setValue("DESCRIZIONE", "Cambiato");
    t.post();
    EXPECT_GE(int(changed->size()), 1);
    EXPECT_EQ(m.data(m.index(0, 2)).toString(), "Cambiato");

    // Appending and posting after the last row grows the model to 4 rows, with the new row at
    // index 3.
    t.append();
    t.setValue("SIGLACODICE", "NUOVO");
    t.post();
    EXPECT_EQ(m.rowCount(), 4);
    EXPECT_EQ(m.data(m.index(3, 1)).toString(), "NUOVO");

    // After deleting row 1, the row that followed it moves up to index 1.
    t.setRecNo(1);
    t.deleteRecord();
    EXPECT_EQ(m.rowCount(), 3);
    EXPECT_EQ(m.data(m.index(1, 1)).toString(), "COD2");

    // The filter leaves only the matching row; clearing it brings back all 3.
    t.setFilter("SIGLACODICE = 'NUOVO'");
    EXPECT_EQ(m.rowCount(), 1);
    EXPECT_EQ(m.data(m.index(0, 1)).toString(), "NUOVO");
    t.clearFilter();
    EXPECT_EQ(m.rowCount(), 3);

    // Editing through the model posts into the table; a read-only column refuses.
    EXPECT_FALSE(m.setData(m.index(0, 2), "no"));
    m.columnByFieldName("QTA")->setEditable(true);
    // setData posts into the table: the table returns to Browse and the value is stored at row 2,
    // field 4.
    EXPECT_TRUE(m.setData(m.index(2, 4), 42));
    EXPECT_EQ(t.state(), MemTable::State::Browse);
    EXPECT_EQ(t.valueAt(2, 4).toInt(), 42);

    // A failing post is given back and reported.
    t.close();
    // Field 2 is made required while the table is closed. As row 0 shows, the reopened table holds
    // only the raw row appended next.
    t.fieldDef(2).required = true;
    t.open();
    t.appendRowRaw({"N", "X", "desc", 1.0, 1});
    m.columnByFieldName("DESCRIZIONE")->setEditable(true);
    auto failed = spyOn(&m, &GridModelBase::editFailed);
    // An empty string in a required field makes the post fail. The model returns false, emits
    // editFailed once, puts the table back in Browse, and keeps the old value.
    EXPECT_FALSE(m.setData(m.index(0, 2), QString()));
    EXPECT_EQ(int(failed->size()), 1);
    EXPECT_EQ(t.state(), MemTable::State::Browse);
    EXPECT_EQ(t.valueAt(0, 2).toString(), "desc");

    t.close();
    // Closing the table leaves no rows, but the columns stay.
    EXPECT_EQ(m.rowCount(), 0);
    EXPECT_EQ(m.columnCount(), 5); // the columns stay, found by name when the table reopens
}

// Setting the table's record moves the view's current row, and setting the view's current index
// moves the table's record.
TEST(GridModel, CurrentRowIsSharedWithTheTable) {
    MemTable t;
    fillArticles(t, 5);
    GridModel m(&t);
    m.createAllColumns();
    GridView v;
    v.setGridModel(&m);
    v.resize(500, 300);
    v.show();
    pump();
    t.setRecNo(3);
    EXPECT_EQ(v.currentIndex().row(), 3);
    v.setCurrentIndex(m.index(1, 2));
    EXPECT_EQ(t.recNo(), 1);
}

TEST(QueryGridModel, AMillionRowCursorIsReadOnlyAsFarAsTheViewScrolls) {
    // CountingCursor records how far it was read and how often it was counted or rewound, so the
    // test can see what the model reads.
    CountingCursor cursor(1000000);
    QueryGridModel m;
    m.setPageSize(200);
    int calcCalls = 0;
    // The calculated column is evaluated once per fetched row: 200 calls for the first page. Codes
    // ending in 7 get "S", so row 7 is checked and row 8 is not.
    m.setCalculated("SELEZIONATO", [&](const GridModelBase& model, int row) {
        ++calcCalls;
        return model.value(row, "SIGLACODICE").toString().endsWith('7') ? QString("S") : QString("N");
    });
    auto fetched = spyOn(&m, &QueryGridModel::rowsFetched);
    m.setDataSet(&cursor);
    m.createAllColumns();
    m.columnByFieldName("SELEZIONATO")->setKind(GridColumnKind::CheckBox);

    GridView v;
    v.setGridModel(&m);
    v.resize(600, 400);
    v.show();
    pump();
    EXPECT_EQ(m.rowCount(), 200);
    // furthest is the deepest row read. It stays within the first page.
    EXPECT_LE(cursor.furthest, 200);
    // countCalls stays 0: the model never counts the whole result.
    EXPECT_EQ(cursor.countCalls, 0); // never counts the whole result
    EXPECT_EQ(calcCalls, 200);
    EXPECT_EQ(m.data(m.index(0, 2)).toString(), "1.000,50");
    EXPECT_TRUE(m.data(m.index(7, 3), GridModelBase::CheckedRole).toBool());
    EXPECT_FALSE(m.data(m.index(8, 3), GridModelBase::CheckedRole).toBool());
    ASSERT_FALSE(fetched->empty());
    // The first argument of the last rowsFetched signal is 200 after the first page.
    EXPECT_EQ(std::get<0>(fetched->back()), 200);

    // Each scroll to the bottom fetches one more page of 200: 400 after page 2 and 600 after page
    // 3, with the cursor read no further.
    for (int page = 2; page <= 3; ++page) {
        v.scrollToBottom();
        v.verticalScrollBar()->setValue(v.verticalScrollBar()->maximum());
        pump();
        EXPECT_EQ(m.rowCount(), 200 * page);
        EXPECT_LE(cursor.furthest, 200 * page);
    }
    EXPECT_EQ(m.data(m.index(599, 0)).toString(), "ABC0000599");
    // More rows remain. firstCalls of 1 shows that the cursor was never rewound.
    EXPECT_TRUE(m.canFetchMore(QModelIndex()));
    EXPECT_EQ(cursor.firstCalls, 1);
}

TEST(QueryGridModel, PagesARealDatabaseCursor) {
    QTemporaryDir dir;
    const QString path = dir.filePath("grid.fdb");
    QString error;
    // The database file is created in a temporary folder, so each run starts empty.
    ASSERT_TRUE(createDatabase(path, "SYSDBA", "masterkey", &error)) << error.toStdString();
    SqlDatabase db;
    ASSERT_TRUE(db.openFile(path)) << db.lastError().toStdString();
    ASSERT_TRUE(db.exec("CREATE TABLE ART (SIGLACODICE VARCHAR(30) NOT NULL PRIMARY KEY, PRZPUBBLICO NUMERIC(18,5))"));
    // LPAD pads the number to 5 digits, so the keys sort in numeric order. Row 199 has key C00199
    // and price 199 * 1.5 = 298.5, shown as "298,50".
    ASSERT_TRUE(db.exec("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 5000) DO BEGIN "
                        "INSERT INTO ART VALUES ('C' || LPAD(:I, 5, '0'), :I * 1.5); I = I + 1; END END"))
        << db.lastError().toStdString();
    SqlQuery q(db, "SELECT SIGLACODICE, PRZPUBBLICO FROM ART ORDER BY SIGLACODICE");
    ASSERT_TRUE(q.open()) << q.lastError().toStdString();

    QueryGridModel m;
    m.setWaitCursor(true);
    bool waitShown = false;
    // beforeFetch runs inside the fetch. It sees the override cursor set, and after setDataSet the
    // cursor is gone again.
    m.beforeFetch = [&] { waitShown = QApplication::overrideCursor() != nullptr; };
    m.setDataSet(&q);
    m.createAllColumns();
    m.columnByFieldName("PRZPUBBLICO")->setDisplayFormat("#,##0.00");
    EXPECT_TRUE(waitShown);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    GridView v;
    v.setGridModel(&m);
    v.resize(400, 300);
    v.show();
    pump();
    EXPECT_EQ(m.rowCount(), 200);
    // The query's record number shows it was read no further than the first page.
    EXPECT_LE(q.recNo(), 200);
    EXPECT_EQ(m.data(m.index(199, 0)).toString(), "C00199");
    EXPECT_EQ(m.data(m.index(199, 1)).toString(), "298,50");
    v.scrollToBottom();
    pump();
    EXPECT_EQ(m.rowCount(), 400);
    // fetchAll reads to the end. The last price is 4999 * 1.5 = 7498.5, shown as "7.498,50".
    m.fetchAll();
    EXPECT_EQ(m.rowCount(), 5000);
    EXPECT_TRUE(m.atEnd());
    EXPECT_EQ(m.data(m.index(4999, 1)).toString(), "7.498,50");

    // The query run again (a new search) shows its first page again.
    q.setSql("SELECT SIGLACODICE, PRZPUBBLICO FROM ART WHERE SIGLACODICE STARTING WITH 'C0490' ORDER BY 1");
    ASSERT_TRUE(q.open());
    m.reload();
    EXPECT_EQ(m.rowCount(), 10);
    EXPECT_EQ(m.data(m.index(0, 0)).toString(), "C04900");
}

TEST(QueryGridModel, RefreshRowRecomputesOneRowWithoutReadingAgain) {
    CountingCursor cursor(50);
    QSet<QString> selected;
    QueryGridModel m;
    m.setCalculated("SELEZIONATO", [&](const GridModelBase& model, int row) {
        return selected.contains(model.value(row, "SIGLACODICE").toString()) ? QString("S") : QString("N");
    });
    m.setDataSet(&cursor);
    m.createAllColumns();
    ASSERT_EQ(m.rowCount(), 50);
    // All 50 rows arrive in the first page, so there is nothing more to fetch.
    EXPECT_FALSE(m.canFetchMore(QModelIndex()));
    const int read = cursor.furthest;
    const int sel = m.columnOf("SELEZIONATO");

    selected << "ABC0000005" << "ABC0000006";
    auto changed = spyOn(&m, &QAbstractItemModel::dataChanged);
    // refreshRow recomputes only row 5. It emits one dataChanged whose top-left and bottom-right
    // indexes are both in row 5.
    m.refreshRow(5);
    ASSERT_EQ(int(changed->size()), 1);
    EXPECT_EQ(std::get<0>(changed->at(0)).row(), 5);
    EXPECT_EQ(std::get<1>(changed->at(0)).row(), 5);
    EXPECT_EQ(m.data(m.index(5, sel)).toString(), "S");
    EXPECT_EQ(m.data(m.index(6, sel)).toString(), "N"); // kept until refreshed
    m.refreshCalculated();
    EXPECT_EQ(m.data(m.index(6, sel)).toString(), "S");
    // furthest is unchanged and firstCalls is still 1: the recomputation used the rows already
    // held, without reading the cursor again.
    EXPECT_EQ(cursor.furthest, read);
    EXPECT_EQ(cursor.firstCalls, 1);

    // A new search: the model reads from the top again.
    m.reload();
    EXPECT_EQ(cursor.firstCalls, 2);
    EXPECT_EQ(m.rowCount(), 50);
}

TEST(GridGroupModel, GroupRowsCollapseExpandAndMapToTheTable) {
    MemTable t("TLis");
    t.addField(FieldDef::str("GRUPPO", 50));
    t.addField(FieldDef::str("SIGLA", 10));
    t.addField(FieldDef::str("DENOMINAZIONE", 50));
    t.addField(FieldDef::str("SELEZIONATO", 1));
    t.open();
    // The six rows form three groups: three LISTINI_METEL rows, one PELKO row and two ZUB rows.
    for (const auto& [g, s] : {std::pair{"LISTINI_METEL", "ABB"}, {"LISTINI_METEL", "BTI"}, {"LISTINI_METEL", "GEW"},
                               {"PELKO", "PEL"}, {"ZUB", "ZU1"}, {"ZUB", "ZU2"}})
        t.appendRowRaw({g, s, QStringLiteral("Listino %1").arg(s), "N"});
    t.first();
    GridModel source(&t);
    GridGroupModel m(&source, "GRUPPO");
    GridColumn* sel = m.createColumn("SELEZIONATO", " ");
    sel->setKind(GridColumnKind::CheckBox);
    sel->setEditable(true);
    m.createColumn("SIGLA");
    m.createColumn("DENOMINAZIONE");
    GridView v;
    v.setGridModel(&m);
    v.setGroupRowStyle(QColor("#d8e4f8"), QColor("#000040"));
    v.resize(420, 260);
    v.show();
    pump();

    // Three group rows plus six data rows make 9. The group rows sit at 0, 4 and 6, and their
    // caption in column 1 carries the group's count.
    ASSERT_EQ(m.rowCount(), 9);
    EXPECT_TRUE(m.isGroupRow(0));
    EXPECT_EQ(m.data(m.index(0, 1)).toString(), "LISTINI_METEL (3)");
    EXPECT_EQ(m.data(m.index(2, 1)).toString(), "BTI");
    // Model row 5 is PEL, which is table row 3. The group row spans all three columns.
    EXPECT_EQ(m.sourceRow(5), 3);
    EXPECT_EQ(v.columnSpan(0, 0), 3);

    // Collapsing all leaves the 3 group rows. Expanding ZUB adds its 2 rows, with ZU1 at row 3.
    m.collapseAll();
    EXPECT_EQ(m.rowCount(), 3);
    m.setExpanded("ZUB", true);
    EXPECT_EQ(m.rowCount(), 5);
    EXPECT_EQ(m.data(m.index(3, 1)).toString(), "ZU1");
    // A double-click on a group row toggles it. Collapsing ZUB at row 2 leaves 3 rows; expanding
    // LISTINI_METEL at row 0 adds its 3 rows, making 6.
    doubleClick(v, cellCentre(v, 2, 1)); // the group row of ZUB
    EXPECT_EQ(m.rowCount(), 3);
    doubleClick(v, cellCentre(v, 0, 1));
    EXPECT_EQ(m.rowCount(), 6);
    m.expandAll();

    // The check box of a data row writes into the table's row; a group row has none.
    click(v, cellCentre(v, 5, 0)); // PEL
    EXPECT_EQ(t.valueAt(3, 3).toString(), "S");
    EXPECT_EQ(t.recNo(), 3);
    const int before = m.rowCount();
    // A click in the check-box column of a group row changes nothing, not even the expansion.
    click(v, cellCentre(v, 0, 0));
    EXPECT_EQ(m.rowCount(), before);

    // The table's cursor and the view's current row follow each other.
    ASSERT_TRUE(t.locate("SIGLA", "ZU2"));
    // ZU2 is at model row 8, and as the current row it is drawn bold.
    EXPECT_EQ(v.currentIndex().row(), 8);
    EXPECT_TRUE(styledBold(v, m.index(8, 1)));

    // A new row of the table lands in its group.
    t.append();
    t.setValue("GRUPPO", "PELKO");
    t.setValue("SIGLA", "PE2");
    t.post();
    // After sorting, PE2 comes before PEL because '2' sorts before 'L'. PELKO's group row stays at
    // 4 with a count of 2, and the total is 10 rows.
    t.sortBy({"GRUPPO", "SIGLA"});
    EXPECT_EQ(m.rowCount(), 10);
    EXPECT_EQ(m.data(m.index(4, 1)).toString(), "PELKO (2)");
    EXPECT_EQ(m.data(m.index(5, 1)).toString(), "PE2");

    // The picture goes into the folder named by KELVARA_BUILD_DIR, or into the current folder when
    // that variable is empty.
    const QString folder = qEnvironmentVariableIsEmpty("KELVARA_BUILD_DIR") ? QDir::currentPath()
                                                                           : qEnvironmentVariable("KELVARA_BUILD_DIR");
    EXPECT_TRUE(v.grab().toImage().save(QDir(folder).filePath("grid_grouped.png")));
}
