// The grid's filter row and group-by box: what a filter value matches, a paged cursor filtered
// and grouped in memory, the two strips around the header, and their place in layouts.
#include "platform/data/MemTable.h"
#include "platform/gui/GridFilter.h"
#include "platform/gui/GridFilterRow.h"
#include "platform/gui/GridGroupBox.h"
#include "platform/gui/GridLayoutStore.h"
#include "platform/gui/GridPrint.h"
#include "platform/gui/GridQueryModel.h"
#include "platform/gui/GridView.h"
#include "platform/text/IniFile.h"

#include <QApplication>
#include <QComboBox>
#include <QDropEvent>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QSet>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

using namespace kv;

namespace {

// Runs five passes of the Qt event loop so that work posted by show(), resize() and filter or
// group changes has run before a test reads geometry or row counts.
void pump() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

// 20 articles over three families; the cursor is read five rows at a time.
void fillArticles(MemTable& t) {
    // The table is closed and its fields cleared first, so the schema is rebuilt from nothing on
    // each call.
    t.close();
    t.clearFields();
    t.addField(FieldDef::str("SIGLACODICE", 30, "Codice"));
    t.addField(FieldDef::str("SIGLA", 3, "Sigla"));
    t.addField(FieldDef::str("FAMSCO", 30, "Famiglia"));
    t.addField(FieldDef::str("DESCRIZIONE", 60, "Descrizione"));
    t.open();
    // Family is fam[i % 3]: i = 0 gives Tubi, 1 Cavi, 2 Valvole. That makes 7 Tubi (0,3,…,18), 7
    // Cavi (1,4,…,19) and 6 Valvole, which are the group counts the grouping test expects.
    const char* fam[] = {"Tubi", "Cavi", "Valvole"};
    for (int i = 0; i < 20; ++i) {
        // Odd rows get ABB and even rows BTI, so each prefix has 10 rows.
        const QString sigla = i % 2 ? QStringLiteral("ABB") : QStringLiteral("BTI");
        // The number is zero-padded to three digits: i = 1 gives ABB001 and i = 0 gives BTI000.
        t.appendRowRaw({QStringLiteral("%1%2").arg(sigla).arg(i, 3, 10, QChar('0')), sigla, fam[i % 3],
                        QStringLiteral("Articolo %1").arg(i)});
    }
    // Leaves the cursor on the first row before the model is attached.
    t.first();
}

// A five-column grid over fillArticles' data, read five rows per page. It has a filter row and a
// group-by box, and SELEZIONATO, SIGLA and FAMSCO are the filterable and groupable columns.
struct Grid {
    // Declared first so it is destroyed last. The model keeps a pointer to it from setDataSet.
    MemTable table{QStringLiteral("TArt")};
    // Codes counted as selected. The SELEZIONATO lambda reads this set only when the model
    // recomputes, so tests call refreshCalculated or refreshRow after changing it.
    QSet<QString> selected;
    std::unique_ptr<QueryGridModel> model;
    // Declared after model so the view, which holds the model pointer, is destroyed before it.
    std::unique_ptr<GridView> view;

    Grid() {
        fillArticles(table);
        model = std::make_unique<QueryGridModel>();
        model->setPageSize(5);
        // Computes S or N for each row from the row's own SIGLACODICE. It captures this, so it
        // reads the live selected set.
        model->setCalculated("SELEZIONATO", [this](const GridModelBase& m, int row) -> QVariant {
            return selected.contains(m.value(row, "SIGLACODICE").toString()) ? "S" : "N";
        });
        model->setDataSet(&table);
        view = std::make_unique<GridView>();
        view->setObjectName("GView");
        view->setGridModel(model.get());
        for (const char* f : {"SELEZIONATO", "SIGLACODICE", "SIGLA", "FAMSCO", "DESCRIZIONE"}) view->createColumn(f);
        GridColumn* sel = view->columnByFieldName("SELEZIONATO");
        // A CheckBox column gets a combo editor in the filter row rather than a line edit.
        sel->setKind(GridColumnKind::CheckBox);
        for (const char* f : {"SELEZIONATO", "SIGLA", "FAMSCO"}) {
            view->columnByFieldName(f)->setFilterable(true);
            view->columnByFieldName(f)->setGroupable(true);
        }
        // The 15-pixel indicator offsets every filter editor; the filter-row test adds this 15
        // when it checks the SIGLA editor's left edge.
        view->setRowIndicatorWidth(15);
        view->setFilterRowVisible(true);
        view->setGroupByBoxVisible(true);
        view->resize(700, 400);
        view->show();
        pump();
    }
    // Returns the SIGLACODICE of each shown data row in display order. Group header rows are
    // skipped because they carry no field values.
    QStringList codes() const {
        QStringList out;
        for (int r = 0; r < model->rowCount(); ++r)
            if (!model->isGroupRow(r)) out << model->value(r, "SIGLACODICE").toString();
        return out;
    }
};

// Counts the layout requests a widget receives.
struct LayoutRequests : QObject {
    int count = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::LayoutRequest) ++count;
        // Returning false only observes, so the widget still gets every layout request.
        return false;
    }
};

} // namespace

TEST(GridFilter, ValuesMatchCellsAsContainsOrAsLikePatterns) {
    struct Case {
        const char* text;
        const char* value;
        bool match;
    } cases[] = {
        {"Tubo rame 12", "rame", true},       // contains
        {"Tubo rame 12", "RAME", true},       // ignoring case
        {"Tubo rame 12", "  rame ", true},    // blanks around the value do not count
        {"Tubo rame 12", "ottone", false},
        {"ÈLITE", "èli", true},               // accented letters ignore case too
        {"Tubo rame 12", "tubo%", true},      // a pattern matches the whole cell
        {"Tubo rame 12", "rame%", false},     // ... so it is anchored at the start
        {"Tubo rame 12", "%rame%", true},
        {"Tubo rame 12", "%12", true},
        {"Tubo rame 12", "tubo rame 1_", true},
        {"Tubo rame 12", "tubo rame _", false},
        {"Tubo rame 12", "t%o%e%2", true},
        {"ABB001", "abb___", true},
        {"ABB001", "abb__", false},
        {"", "%", true},
        {"", "a", false},
        {"01/02/2024", "02/2024", true},      // dates as shown
    };
    // The streamed text and value name the failing case.
    for (const Case& c : cases)
        EXPECT_EQ(GridFilter::matchesText(QString::fromUtf8(c.text), QString::fromUtf8(c.value)), c.match)
            << c.text << " / " << c.value;

    GridFilter f;
    // Field names match in any case. fields() returns them uppercased, in the order they were
    // first set.
    f.setValue("sigla", "abb");
    f.setValue("FAMSCO", "tubi");
    EXPECT_EQ(f.fields(), QStringList({"SIGLA", "FAMSCO"}));
    EXPECT_EQ(f.value("Sigla"), "abb");
    // A value of blanks only removes its field rather than storing an empty filter.
    f.setValue("SIGLA", "   "); // blanks remove the value
    EXPECT_EQ(f.fields(), QStringList({"FAMSCO"}));
}

TEST(GridFilter, PagedModeIsUntouchedUntilAFilterReadsTheWholeResult) {
    Grid g;
    // Nothing set: the pages the view asked for, more on demand.
    EXPECT_LT(g.model->fetchedCount(), 20);
    // Rows are read in whole pages of five, so the count read so far is a multiple of 5.
    EXPECT_EQ(g.model->fetchedCount() % 5, 0);
    EXPECT_EQ(g.model->rowCount(), g.model->fetchedCount());
    EXPECT_FALSE(g.model->atEnd());
    EXPECT_TRUE(g.model->canFetchMore({}));
    EXPECT_EQ(g.model->shownCount(), g.model->fetchedCount());

    int resets = 0, fetched = 0;
    QObject::connect(g.model.get(), &QAbstractItemModel::modelReset, [&] { ++resets; });
    g.model->afterFetch = [&] { ++fetched; };
    // Setting a filter reads the cursor to its end before filtering. One reset and one afterFetch
    // call show it happens in a single pass, not page by page.
    g.view->setFilterValue("SIGLA", "abb");
    EXPECT_TRUE(g.model->atEnd());
    EXPECT_EQ(g.model->fetchedCount(), 20);
    EXPECT_FALSE(g.model->canFetchMore({}));
    EXPECT_EQ(resets, 1);  // read to the end and shown in one go
    EXPECT_EQ(fetched, 1);
    // 10 of the 20 rows start with ABB.
    EXPECT_EQ(g.model->rowCount(), 10);
    EXPECT_EQ(g.model->shownCount(), 10);
    for (const QString& c : g.codes()) EXPECT_TRUE(c.startsWith("ABB")) << c.toStdString();
    // Row numbers are the rows shown; the model maps them to the rows read.
    EXPECT_EQ(g.model->value(0, "SIGLACODICE").toString(), "ABB001");
    // Shown row 0 is ABB001, which is source row 1 (i = 1). Source row 0 is BTI000, which is
    // filtered out, so rowOfSource gives -1.
    EXPECT_EQ(g.model->sourceRow(0), 1);
    EXPECT_EQ(g.model->rowOfSource(1), 0);
    EXPECT_EQ(g.model->rowOfSource(0), -1);
    // data() through a QModelIndex uses the same mapping: shown row 1 is source row 3, ABB003.
    EXPECT_EQ(g.model->data(g.model->index(1, g.model->columnOf("SIGLACODICE"))).toString(), "ABB003");

    // Two columns: both must match.
    g.view->setFilterValue("FAMSCO", "cavi");
    // ABB needs an odd i and Cavi needs i % 3 == 1, which leaves i = 1, 7, 13 and 19.
    EXPECT_EQ(g.codes(), QStringList({"ABB001", "ABB007", "ABB013", "ABB019"}));
    // A new result (the query opened again) gets the same filter.
    g.model->reload();
    EXPECT_EQ(g.codes(), QStringList({"ABB001", "ABB007", "ABB013", "ABB019"}));
    // No value left: every row read is shown again, as rows of the cursor.
    g.view->clearFilter();
    EXPECT_EQ(g.model->rowCount(), 20);
    // With no filter, row numbers are cursor rows again, so row 0 is source row 0.
    EXPECT_EQ(g.model->value(0, "SIGLACODICE").toString(), "BTI000");
    EXPECT_FALSE(g.model->isGroupRow(0));
}

TEST(GridFilter, TheCheckColumnAndComputedValuesFollowTheSelection) {
    Grid g;
    g.selected = {"BTI000", "ABB003"};
    // Without this recompute the SELEZIONATO values still reflect the empty set from before the
    // assignment.
    g.model->refreshCalculated();
    g.view->setFilterValue("SELEZIONATO", "S");
    EXPECT_EQ(g.codes(), QStringList({"BTI000", "ABB003"}));
    g.view->setFilterValue("SELEZIONATO", "N");
    // Two of the 20 rows are selected, which leaves 18 N rows.
    EXPECT_EQ(g.model->rowCount(), 18);
    // A row that changes its computed value leaves the filter.
    g.view->setFilterValue("SELEZIONATO", "S");
    g.selected.remove("BTI000");
    // Shown row 0 under the S filter is BTI000. Recomputing that row alone turns it to N, and the
    // filter drops it at once.
    g.model->refreshRow(0);
    EXPECT_EQ(g.codes(), QStringList({"ABB003"}));
}

TEST(GridFilter, TheFilterRowSitsUnderTheHeadersAndEditsTheFilter) {
    Grid g;
    GridFilterRow* row = g.view->filterRow();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->prompt(), "Clicca qui per definire un filtro");
    const QRect header = g.view->bandedHeader()->geometry();
    // From top to bottom the group box, the header, the filter row and the viewport each start one
    // pixel below the one above.
    EXPECT_EQ(g.view->groupByBox()->geometry().bottom() + 1, header.top());
    EXPECT_EQ(row->geometry().top(), header.bottom() + 1);
    EXPECT_EQ(g.view->viewport()->geometry().top(), row->geometry().bottom() + 1);
    // The clear button shows only while some filter value is set.
    EXPECT_FALSE(row->clearButton()->isVisible());
    // Placing the strips settles: no layout requests keep coming while the grid is idle.
    LayoutRequests requests;
    g.view->installEventFilter(&requests);
    g.view->bandedHeader()->installEventFilter(&requests);
    g.view->viewport()->update();
    // Ten passes let any layout work triggered by the update finish. The count taken then must not
    // grow over 50 more idle passes, which would mean the strips keep asking for layout in a loop.
    for (int i = 0; i < 10; ++i) QApplication::processEvents();
    const int settled = requests.count;
    for (int i = 0; i < 50; ++i) QApplication::processEvents();
    EXPECT_EQ(requests.count, settled);
    g.view->removeEventFilter(&requests);
    g.view->bandedHeader()->removeEventFilter(&requests);

    // A click opens one editor per shown column; only the filterable ones take a value.
    g.view->columnByFieldName("DESCRIZIONE")->setVisible(false);
    // The press is in filter-row coordinates, 60 pixels in, where the columns start after the
    // indicator.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(60, 5), row->mapToGlobal(QPointF(60, 5)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(row, &press);
    ASSERT_TRUE(row->editing());
    // A hidden column gets no editor at all. A shown column that is not filterable gets a disabled
    // one.
    EXPECT_EQ(row->editor("DESCRIZIONE"), nullptr);
    ASSERT_NE(row->editor("SIGLACODICE"), nullptr);
    EXPECT_FALSE(row->editor("SIGLACODICE")->isEnabled());
    auto* sigla = qobject_cast<QLineEdit*>(row->editor("SIGLA"));
    ASSERT_NE(sigla, nullptr);
    EXPECT_TRUE(sigla->isEnabled());
    auto* check = qobject_cast<QComboBox*>(row->editor("SELEZIONATO"));
    ASSERT_NE(check, nullptr);
    // The CheckBox column's combo holds three entries; the first is the entry that sets no value.
    EXPECT_EQ(check->count(), 3);
    EXPECT_EQ(check->itemText(0), "(tutti)");
    // The editor sits over its column.
    const int logical = g.model->columnOf("SIGLA");
    // The editor's left edge is the 15-pixel indicator plus the section's position in the header
    // viewport.
    EXPECT_EQ(row->editor("SIGLA")->geometry().left(),
              15 + g.view->bandedHeader()->sectionViewportPosition(logical));

    sigla->setText("bti");
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // Return applies the editor's text: bti keeps the 10 even rows.
    QApplication::sendEvent(sigla, &enter);
    EXPECT_EQ(g.view->filter().value("SIGLA"), "bti");
    EXPECT_EQ(g.model->rowCount(), 10);
    // isVisibleTo the view checks the button's own visibility within the grid.
    EXPECT_TRUE(row->clearButton()->isVisibleTo(g.view.get()));
    // Escape leaves without applying; the "x" removes the filter.
    sigla->setText("zzz");
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Escape ends editing and discards zzz, so the applied value stays bti.
    QApplication::sendEvent(sigla, &esc);
    EXPECT_FALSE(row->editing());
    EXPECT_EQ(g.view->filter().value("SIGLA"), "bti");
    row->clearButton()->click();
    EXPECT_TRUE(g.view->filter().isEmpty());
    EXPECT_EQ(g.model->rowCount(), 20);

    // Leaving the row applies what the editors hold.
    row->startEditing("FAMSCO");
    qobject_cast<QLineEdit*>(row->editor("FAMSCO"))->setText("valv");
    // finishEditing applies the editors just as Return does. valv is contained in Valvole, which
    // covers 6 rows.
    row->finishEditing();
    EXPECT_EQ(g.view->filter().value("FAMSCO"), "valv");
    EXPECT_EQ(g.model->rowCount(), 6);
}

TEST(GridGroupBox, GroupingByAHeaderGivesCollapsibleGroupsAndUngroups) {
    Grid g;
    // The header menu offers grouping only for a groupable column.
    std::unique_ptr<QMenu> plain(g.view->createHeaderMenu(g.model->columnOf("DESCRIZIONE")));
    for (QAction* a : plain->actions()) EXPECT_NE(a->text(), "Raggruppa per questa colonna");
    std::unique_ptr<QMenu> menu(g.view->createHeaderMenu(g.model->columnOf("FAMSCO")));
    QAction* group = nullptr;
    for (QAction* a : menu->actions())
        if (a->text() == "Raggruppa per questa colonna") group = a;
    ASSERT_NE(group, nullptr);
    group->trigger();

    EXPECT_EQ(g.view->groupField(), "FAMSCO");
    // Grouping reads the whole cursor, as filtering does.
    EXPECT_TRUE(g.model->atEnd());
    // Three group rows (Cavi, Tubi, Valvole) plus 20 data rows.
    ASSERT_EQ(g.model->rowCount(), 23); // 3 groups + 20 rows
    // Groups in order of their value, each row under its own.
    EXPECT_TRUE(g.model->isGroupRow(0));
    // Groups are sorted by value, so Cavi comes first. The label is the column caption, the value
    // and the row count: 7 for Cavi.
    EXPECT_EQ(g.model->data(g.model->index(0, 0)).toString(), "Famiglia: Cavi (7)");
    EXPECT_TRUE(g.model->data(g.model->index(0, 0), GridModelBase::GroupRowRole).toBool());
    EXPECT_EQ(g.model->value(1, "FAMSCO").toString(), "Cavi");
    // A group row has no field values, only its label in column 0.
    EXPECT_EQ(g.model->value(0, "SIGLACODICE"), QVariant());
    const int tubi = g.model->groupRowOf("Tubi");
    EXPECT_EQ(g.model->data(g.model->index(tubi, 0)).toString(), "Famiglia: Tubi (7)");
    EXPECT_EQ(g.view->rowSpan(tubi, 0), 1);
    // A group row spans every column in one row.
    EXPECT_EQ(g.view->columnSpan(tubi, 0), g.model->columnCount());
    // The box shows the column's button instead of its hint.
    GridGroupBox* box = g.view->groupByBox();
    EXPECT_TRUE(box->groupButton()->isVisibleTo(box));
    EXPECT_EQ(box->groupButton()->text(), "Famiglia");

    // A double-click on a group row collapses it; a filter applies inside the groups.
    const QPoint at = g.view->visualRect(g.model->index(0, 1)).center();
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(at), g.view->viewport()->mapToGlobal(QPointF(at)),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(g.view->viewport(), &dbl);
    EXPECT_FALSE(g.model->isExpanded("Cavi"));
    EXPECT_EQ(g.model->rowCount(), 16);
    g.view->setFilterValue("SIGLA", "abb");
    // shownCount counts data rows that pass the filter, including those in the collapsed Cavi
    // group: 4 Cavi, 3 Tubi and 3 Valvole ABB rows.
    EXPECT_EQ(g.model->shownCount(), 10);
    // The group label counts only the filtered rows: ABB and Tubi needs an odd i with i % 3 == 0,
    // which gives 3, 9 and 15.
    EXPECT_EQ(g.model->data(g.model->index(g.model->groupRowOf("Tubi"), 0)).toString(), "Famiglia: Tubi (3)");
    g.view->clearFilter();

    // Printing shows the group rows.
    QImage page(800, 1600, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter p(&page);
    // Painting the grouped grid with its title into the 800x1600 image returns 1.
    EXPECT_EQ(paintGrid(*g.view, p, page.rect(), "Articoli", {}), 1);
    p.end();

    // The button's menu ungroups.
    std::unique_ptr<QMenu> bm(box->createButtonMenu());
    // The box button's menu holds one action, which ungroups and hides the button again.
    ASSERT_EQ(bm->actions().size(), 1);
    EXPECT_EQ(bm->actions()[0]->text(), "Rimuovi raggruppamento");
    bm->actions()[0]->trigger();
    EXPECT_EQ(g.view->groupField(), "");
    EXPECT_EQ(g.model->rowCount(), 20);
    EXPECT_FALSE(box->groupButton()->isVisibleTo(box));
}

TEST(GridGroupBox, DraggingAHeaderIntoTheBoxGroupsAndBackUngroups) {
    Grid g;
    std::unique_ptr<QMimeData> dragged;
    // Replaces the real drag loop. The test keeps the mime data the view builds so it can drop it
    // by hand.
    g.view->columnDragExecutor = [&](QMimeData* m) { dragged.reset(m); };
    QWidget* hv = g.view->bandedHeader()->viewport();
    const int logical = g.model->columnOf("SIGLA");
    // The press point is 20 pixels into the SIGLA section and 8 pixels down in the header
    // viewport.
    const QPoint from(g.view->bandedHeader()->sectionViewportPosition(logical) + 20, 8);
    const QStringList before = [&] {
        QStringList o;
        for (GridColumn* c : g.view->columnsInOrder()) o << c->fieldName();
        return o;
    }();
    auto send = [&](QEvent::Type t, QPoint p, Qt::MouseButtons b) {
        QMouseEvent e(t, QPointF(p), hv->mapToGlobal(QPointF(p)), Qt::LeftButton, b, Qt::NoModifier);
        QApplication::sendEvent(hv, &e);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    // A sideways move first starts the header's own section move. Moving 30 pixels up out of the
    // header then turns it into a column drag toward the box.
    send(QEvent::MouseMove, from + QPoint(12, 0), Qt::LeftButton);
    send(QEvent::MouseMove, from + QPoint(12, -30), Qt::LeftButton); // up into the box
    ASSERT_TRUE(dragged);
    EXPECT_EQ(GridGroupBox::fieldOf(g.view.get(), dragged.get(), false), "SIGLA");
    // The header's own move of the column was undone.
    QStringList after;
    for (GridColumn* c : g.view->columnsInOrder()) after << c->fieldName();
    // The section move begun by the first mouse move is undone once the drag starts, so the column
    // order matches the snapshot.
    EXPECT_EQ(after, before);

    GridGroupBox* box = g.view->groupByBox();
    // The box accepts the enter only for a groupable column of its own grid; the drop then groups
    // by it.
    QDragEnterEvent enter(QPoint(20, 5), Qt::MoveAction, dragged.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(20, 5), Qt::MoveAction, dragged.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box, &drop);
    EXPECT_EQ(g.view->groupField(), "SIGLA");
    // ABB sorts before BTI, so the first group is ABB with its 10 rows.
    EXPECT_EQ(g.model->data(g.model->index(0, 0)).toString(), "Sigla: ABB (10)");

    // Another grid's header, or a column that is not groupable, is refused.
    GridView other;
    // The mime names a different view, so this box refuses it even though FAMSCO is groupable
    // there.
    std::unique_ptr<QMimeData> foreign(GridGroupBox::columnMime(&other, "FAMSCO", false));
    QDragEnterEvent enter2(QPoint(20, 5), Qt::MoveAction, foreign.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box, &enter2);
    EXPECT_FALSE(enter2.isAccepted());
    std::unique_ptr<QMimeData> nogroup(GridGroupBox::columnMime(g.view.get(), "DESCRIZIONE", false));
    QDragEnterEvent enter3(QPoint(20, 5), Qt::MoveAction, nogroup.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box, &enter3);
    EXPECT_FALSE(enter3.isAccepted());
    // Neither refused drag changed the grouping.
    EXPECT_EQ(g.view->groupField(), "SIGLA");

    // The button dropped back on the headers ungroups.
    std::unique_ptr<QMimeData> back(GridGroupBox::columnMime(g.view.get(), "SIGLA", true));
    // The header viewport accepts the box button's mime; dropping it there ungroups.
    QDragEnterEvent enter4(from, Qt::MoveAction, back.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(hv, &enter4);
    EXPECT_TRUE(enter4.isAccepted());
    QDropEvent drop4(QPointF(from), Qt::MoveAction, back.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(hv, &drop4);
    EXPECT_EQ(g.view->groupField(), "");
}

TEST(GridLayoutStore, FilterAndGroupingGoWithTheLayoutAndOldFilesStillLoad) {
    // The directory and the files in it are removed when dir goes out of scope.
    QTemporaryDir dir;
    const QString file = dir.filePath("GrigliaLis_TEST.ini");
    {
        Grid g;
        // a% is anchored at the start, so only ABB codes match. SELEZIONATO N matches every row
        // because nothing is selected, which leaves 10 rows.
        g.view->setFilterValue("SIGLA", "a%");
        g.view->setFilterValue("SELEZIONATO", "N");
        g.view->groupBy("FAMSCO");
        ASSERT_TRUE(GridLayoutStore::saveToFile(*g.view, file));
    }
    IniFile ini(file);
    // Entries go in a section named after the view's objectName, GView. Filters holds the count of
    // saved values.
    EXPECT_EQ(ini.read("GView", "GroupField"), "FAMSCO");
    EXPECT_EQ(ini.read("GView", "Filters"), "2");

    Grid g;
    ASSERT_TRUE(GridLayoutStore::restoreFromFile(*g.view, file));
    // Filters come back in the order they were set.
    EXPECT_EQ(g.view->filter().fields(), QStringList({"SIGLA", "SELEZIONATO"}));
    EXPECT_EQ(g.view->filter().value("SIGLA"), "a%");
    EXPECT_EQ(g.view->groupField(), "FAMSCO");
    EXPECT_EQ(g.model->shownCount(), 10);
    EXPECT_EQ(g.view->groupByBox()->groupButton()->text(), "Famiglia");

    // A file written before filters existed, or naming fields the grid lacks, sets none.
    IniFile old(dir.filePath("old.ini"));
    old.write("GView", "Version", "1");
    old.write("GView", "Columns", "1");
    old.write("GView", "Column0.Field", "SIGLACODICE");
    old.write("GView", "Column0.Visible", "1");
    old.write("GView", "Column0.Width", "140");
    old.write("GView", "Filters", "1");
    // NONESISTE is not a field of this grid, so the filter entry and the GroupField entry are both
    // ignored, while the column width still loads.
    old.write("GView", "Filter0.Field", "NONESISTE");
    old.write("GView", "Filter0.Value", "x");
    old.write("GView", "GroupField", "NONESISTE");
    ASSERT_TRUE(old.save());
    ASSERT_TRUE(GridLayoutStore::restoreFromFile(*g.view, dir.filePath("old.ini")));
    EXPECT_EQ(g.view->columnByFieldName("SIGLACODICE")->width(), 140);
    EXPECT_TRUE(g.view->filter().isEmpty());
    EXPECT_EQ(g.view->groupField(), "");
    // No filter or grouping was restored, so all 20 rows show.
    EXPECT_EQ(g.model->rowCount(), 20);
}
