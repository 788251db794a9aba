// The shared grid's view: clicks and drags as the user makes them, the focused row's look, the
// column chooser, the banded header, layouts in ini files, a picture of a banded grid, printing.
#include "platform/data/MemTable.h"
#include "platform/gui/BandedHeader.h"
#include "platform/gui/GridDelegates.h"
#include "platform/gui/GridLayoutStore.h"
#include "platform/gui/GridModel.h"
#include "platform/gui/GridPrint.h"
#include "platform/gui/GridQueryModel.h"
#include "platform/gui/GridView.h"
#include "platform/text/IniFile.h"
#include "tests/support/GridTestKit.h"

#include <QApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPrinter>
#include <QScrollBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kv;
using namespace kvtest;

TEST(GridView, ClickTogglesOnceAndADoubleClickDoesNotToggleTwice) {
    MemTable t;
    fillArticles(t, 4);
    GridModel m(&t);
    m.createAllColumns();
    GridColumn* sel = m.columnByFieldName("SELEZIONATO");
    sel->setKind(GridColumnKind::CheckBox);
    GridView v;
    v.setGridModel(&m);
    v.resize(600, 300);
    v.show();
    pump();
    auto toggles = spyOn(&v, &GridView::toggleRequested);
    auto clicks = spyOn(&v, &GridView::cellClicked);
    auto doubles = spyOn(&v, &GridView::cellDoubleClicked);
    // The column number is taken from the model, so the clicks hit the check box wherever
    // createAllColumns placed it.
    const int c = m.columnOf(sel);

    // The column is read-only, so a click only sends toggleRequested: one toggle, one click, and
    // the stored value stays "N".
    click(v, cellCentre(v, 1, c));
    EXPECT_EQ(int(toggles->size()), 1);
    EXPECT_EQ(int(clicks->size()), 1);
    EXPECT_EQ(t.valueAt(1, 0).toString(), "N"); // read-only: only the request is sent

    // A double-click counts as one click plus one double-click and toggles only once, so the
    // toggle total is 2, not 3.
    doubleClick(v, cellCentre(v, 2, c));
    EXPECT_EQ(int(toggles->size()), 2);
    EXPECT_EQ(int(clicks->size()), 2);
    EXPECT_EQ(int(doubles->size()), 1);

    // A click outside the check-box column sends no toggle.
    click(v, cellCentre(v, 1, m.columnOf("DESCRIZIONE")));
    EXPECT_EQ(int(toggles->size()), 2);

    // An editable check box flips its stored value once per click and once per double-click.
    sel->setEditable(true);
    // Once editable, a click flips row 3 to "S". A double-click flips row 0 only once, to "S", and
    // the next click brings it back to "N".
    click(v, cellCentre(v, 3, c));
    EXPECT_EQ(t.valueAt(3, 0).toString(), "S");
    doubleClick(v, cellCentre(v, 0, c));
    EXPECT_EQ(t.valueAt(0, 0).toString(), "S");
    click(v, cellCentre(v, 0, c));
    EXPECT_EQ(t.valueAt(0, 0).toString(), "N");
}

TEST(GridView, DragStartsOnlyPastTheDragDistance) {
    MemTable t;
    fillArticles(t, 3);
    GridModel m(&t);
    m.createAllColumns();
    GridView v;
    v.setGridModel(&m);
    v.resize(600, 300);
    v.show();
    pump();
    int built = 0;
    QStringList dragged;
    // The drag text is built only when a drag starts. An empty string for the SELEZIONATO column
    // refuses the drag; otherwise the text of column 1 is wrapped.
    v.dragText = [&](const QModelIndex& index) {
        ++built;
        if (v.fieldNameAt(index) == "SELEZIONATO") return QString();
        return "<xml>" + index.siblingAtColumn(1).data().toString() + "</xml>";
    };
    // The executor takes the place of a real drag. It receives the mime data and deletes it.
    v.dragExecutor = [&](QMimeData* mime) {
        dragged << mime->text();
        delete mime;
    };
    const int d = QApplication::startDragDistance();
    const QPoint at = cellCentre(v, 1, 2);
    mouse(v, QEvent::MouseButtonPress, at);
    // A move of half the drag distance builds nothing. The first move past it builds the text
    // once, and further moves and the release build nothing more. One drag carries the text of row
    // 1.
    mouse(v, QEvent::MouseMove, at + QPoint(d / 2, 0));
    EXPECT_EQ(built, 0);
    mouse(v, QEvent::MouseMove, at + QPoint(d + 2, 0));
    EXPECT_EQ(built, 1);
    mouse(v, QEvent::MouseMove, at + QPoint(d + 8, 0));
    mouse(v, QEvent::MouseButtonRelease, at + QPoint(d + 8, 0), Qt::NoButton);
    EXPECT_EQ(built, 1);
    EXPECT_EQ(dragged, QStringList{"<xml>COD1</xml>"});

    // A click without movement builds no drag text.
    click(v, at); // a click without moving builds nothing
    EXPECT_EQ(built, 1);

    // On the check box of row 0 the text is built (built becomes 2), but being empty it starts no
    // drag, so only one drag was made.
    const QPoint onSel = cellCentre(v, 0, 0);
    mouse(v, QEvent::MouseButtonPress, onSel);
    mouse(v, QEvent::MouseMove, onSel + QPoint(d + 4, 0));
    mouse(v, QEvent::MouseButtonRelease, onSel + QPoint(d + 4, 0), Qt::NoButton);
    EXPECT_EQ(built, 2);
    EXPECT_EQ(dragged.size(), 1);
}

TEST(GridView, FocusedRowIsBoldInItsOwnColours) {
    MemTable t;
    fillArticles(t, 4);
    GridModel m(&t);
    m.createAllColumns();
    m.columnByFieldName("PRZPUBBLICO")->setContentStyle(QColor("#ffff00"), QColor("#000080"));
    GridView v;
    v.setGridModel(&m);
    // As the expectations show, the first pair of colours is for even rows and the second for odd
    // rows: row 1 gets #e0e0e0 and row 2 gets #ffffff.
    v.setRowStyles(QColor("#ffffff"), QColor("#000000"), QColor("#e0e0e0"), QColor("#101010"));
    // The custom hook paints column 4 red when its value is above 2. Row 3 is such a cell.
    v.customDrawCell = [](const QModelIndex& index, QStyleOptionViewItem& o) {
        if (index.column() == 4 && index.data(Qt::EditRole).toInt() > 2) o.backgroundBrush = QColor("#ff0000");
    };
    v.show();
    v.setCurrentIndex(m.index(1, 1));
    pump();
    // The lambda builds the option as the delegate would, with the cell's own background brush,
    // and lets styleCell change it.
    auto styled = [&](int row, int col) {
        QStyleOptionViewItem o;
        o.state = QStyle::State_Selected | QStyle::State_HasFocus | QStyle::State_Enabled;
        o.backgroundBrush = qvariant_cast<QBrush>(m.index(row, col).data(Qt::BackgroundRole)); // as the delegate does
        v.styleCell(o, m.index(row, col));
        return o;
    };
    // On the focused row, styleCell sets bold and clears the selected and focus flags, so the
    // style does not paint its selection colours over the row's own.
    const auto focused = styled(1, 1);
    EXPECT_TRUE(focused.font.bold());
    EXPECT_FALSE(focused.state & QStyle::State_Selected);
    EXPECT_FALSE(focused.state & QStyle::State_HasFocus);
    EXPECT_EQ(focused.backgroundBrush.color(), QColor("#e0e0e0")); // odd row
    EXPECT_FALSE(styled(2, 1).font.bold());
    EXPECT_EQ(styled(2, 1).backgroundBrush.color(), QColor("#ffffff"));
    EXPECT_EQ(styled(3, 4).backgroundBrush.color(), QColor("#ff0000"));
    // A column's own style is not replaced by the row colours.
    EXPECT_EQ(styled(2, 3).backgroundBrush.color(), QColor("#ffff00"));
    EXPECT_EQ(styled(1, 3).backgroundBrush.color(), QColor("#ffff00"));
    EXPECT_TRUE(styled(1, 3).font.bold());

    // The spin editor writes the quantity through the table.
    GridColumn* qta = m.columnByFieldName("QTA");
    qta->setKind(GridColumnKind::SpinBox);
    qta->setEditable(true);
    qta->setSpinRange(0, 999);
    auto* delegate = qobject_cast<GridDelegate*>(v.itemDelegate());
    ASSERT_NE(delegate, nullptr);
    // A SpinBox column gets a QSpinBox. setEditorData loads the stored 2, and setModelData writes
    // 17 back through the table.
    QWidget* editor = delegate->createEditor(v.viewport(), QStyleOptionViewItem(), m.index(2, 4));
    auto* spin = qobject_cast<QSpinBox*>(editor);
    ASSERT_NE(spin, nullptr);
    delegate->setEditorData(spin, m.index(2, 4));
    EXPECT_EQ(spin->value(), 2);
    spin->setValue(17);
    delegate->setModelData(spin, &m, m.index(2, 4));
    EXPECT_EQ(t.valueAt(2, 4).toInt(), 17);
    delete editor;

    // With decimals the editor shows and reads the quantity as the grid does: "1,50", not "1.50".
    qta->setSpinRange(0, 999, 2);
    editor = delegate->createEditor(v.viewport(), QStyleOptionViewItem(), m.index(2, 4));
    auto* decimali = qobject_cast<QDoubleSpinBox*>(editor);
    ASSERT_NE(decimali, nullptr);
    delegate->setEditorData(decimali, m.index(2, 4));
    EXPECT_EQ(decimali->text(), "17,00");
    decimali->setValue(1.5);
    EXPECT_EQ(decimali->text(), "1,50");
    EXPECT_DOUBLE_EQ(decimali->valueFromText("2,25"), 2.25);
    delete editor;
}

TEST(GridView, ColumnChooserOffersTheCustomizableColumns) {
    MemTable t;
    fillArticles(t, 2);
    GridModel m(&t);
    m.createAllColumns();
    m.columnByFieldName("SIGLACODICE")->setCustomizable(false);
    GridView v;
    v.setGridModel(&m);
    // The chooser menu is owned by the test and deleted with the unique_ptr. Each action's data
    // holds a field name.
    std::unique_ptr<QMenu> menu(v.createColumnChooser());
    QStringList offered;
    QAction* descr = nullptr;
    for (QAction* a : menu->actions()) {
        offered << a->data().toString();
        if (a->data().toString() == "DESCRIZIONE") descr = a;
    }
    // Only the customizable columns are offered, in column order, so SIGLACODICE is missing.
    EXPECT_EQ(offered, (QStringList{"SELEZIONATO", "DESCRIZIONE", "PRZPUBBLICO", "QTA"}));
    ASSERT_NE(descr, nullptr);
    auto edited = spyOn(&v, &GridView::layoutEdited);
    // Triggering an action hides its column in both the model and the view, and emits layoutEdited
    // once.
    descr->trigger();
    EXPECT_FALSE(m.columnByFieldName("DESCRIZIONE")->visible());
    EXPECT_TRUE(v.isColumnHidden(m.columnOf("DESCRIZIONE")));
    EXPECT_EQ(int(edited->size()), 1);
}

TEST(BandedHeader, BandsFoundOrCreatedKeepTheirColumnsTogetherAndFreeThem) {
    MemTable t;
    t.addField(FieldDef::str("SIGLACODICE", 30));
    for (const char* f : {"QTA", "S1_SC1", "S1_NEWBASE", "S2_SC1", "S2_NEWBASE", "PRZNETTISSIMO"})
        t.addField(FieldDef::of(f, FieldType::Float));
    t.open();
    t.appendRowRaw({"A", 1, 2, 3, 4, 5, 6});
    GridModel m(&t);
    GridView v;
    v.setGridModel(&m);
    BandedHeader* h = v.bandedHeader();
    // The header's height without bands is kept, so the growth from two rows of bands can be
    // checked.
    const int plainHeight = h->sizeHint().height();
    const int band0 = h->addBand("Sconti provenienti da Listino");
    const int band1 = h->addBand("Sconti e Ricarichi utente");
    bool existed = true;
    // findOrCreateBand creates S1 under band1 the first time, and later returns the same index
    // with existed set to true. bandByCaption matches case-sensitively, so "s1" finds nothing.
    const int s1 = h->findOrCreateBand("S1", band1, &existed);
    EXPECT_FALSE(existed);
    EXPECT_EQ(h->findOrCreateBand("S1", band1, &existed), s1);
    EXPECT_TRUE(existed);
    EXPECT_EQ(h->bandByCaption("s1"), -1); // captions match exactly
    const int s2 = h->findOrCreateBand("S2", band1, &existed);
    EXPECT_EQ(h->bandRows(), 2);
    EXPECT_GT(h->sizeHint().height(), plainHeight);

    // Columns created in any order sit side by side in band order.
    for (const char* f : {"S2_SC1", "SIGLACODICE", "S1_SC1", "QTA", "S2_NEWBASE", "S1_NEWBASE", "PRZNETTISSIMO"}) {
        GridColumn* c = v.createColumn(f);
        const QString n = f;
        c->setBand(n.startsWith("S1_") ? s1 : n.startsWith("S2_") ? s2 : band0);
    }
    EXPECT_EQ(order(v), (QStringList{"SIGLACODICE", "QTA", "PRZNETTISSIMO", "S1_SC1", "S1_NEWBASE", "S2_SC1", "S2_NEWBASE"}));
    v.resize(900, 200);
    v.show();
    pump();
    // The parent band1 spans exactly from the left edge of S1 to the right edge of S2.
    const QRect r1 = h->bandRect(band1), rs1 = h->bandRect(s1), rs2 = h->bandRect(s2);
    EXPECT_EQ(r1.left(), rs1.left());
    EXPECT_EQ(r1.right(), rs2.right());
    EXPECT_EQ(rs1.width(), h->bandExtent(s1));
    EXPECT_GT(rs1.top(), r1.top()); // child bands sit under their parent
    EXPECT_EQ(h->bandAt(rs2.center()), s2);

    // A user move that would split a band is put back inside its band.
    h->moveSection(h->visualIndex(m.columnOf("S1_SC1")), 0);
    EXPECT_EQ(order(v).mid(0, 3), (QStringList{"SIGLACODICE", "QTA", "PRZNETTISSIMO"}));

    // Hiding a band hides its columns, and its child bands'.
    h->setBandVisible(band1, false);
    EXPECT_TRUE(v.isColumnHidden(m.columnOf("S2_SC1")));
    EXPECT_FALSE(v.isColumnHidden(m.columnOf("QTA")));
    h->setBandVisible(band1, true);
    EXPECT_FALSE(v.isColumnHidden(m.columnOf("S2_SC1")));

    // A band past the right edge is scrolled into view.
    v.resize(260, 200);
    pump();
    ASSERT_GT(h->bandRect(s2).right(), v.viewport()->width());
    v.scrollToBand(s2);
    pump();
    EXPECT_GT(v.horizontalScrollBar()->value(), 0);
    EXPECT_LE(h->bandRect(s2).right(), v.viewport()->width());

    // Freeing a band takes its columns; the bands after it move down one place.
    h->freeBand(s1);
    EXPECT_EQ(h->bandCount(), 3);
    EXPECT_EQ(m.columnByFieldName("S1_SC1"), nullptr);
    EXPECT_EQ(m.columnByFieldName("S1_NEWBASE"), nullptr);
    const int s2now = h->bandByCaption("S2");
    EXPECT_EQ(s2now, 2);
    EXPECT_EQ(m.columnByFieldName("S2_SC1")->band(), s2now);
    EXPECT_EQ(h->band(s2now).parent, band1);
    // Freeing band1 also removes its child S2 and its columns, leaving band0 alone.
    h->freeBand(band1); // a parent band takes its child bands with it
    EXPECT_EQ(h->bandCount(), 1);
    EXPECT_EQ(order(v), (QStringList{"SIGLACODICE", "QTA", "PRZNETTISSIMO"}));
}

TEST(GridLayoutStore, LayoutRoundTripAndStandardLayout) {
    QTemporaryDir dir;
    const QString standardPath = dir.filePath("GrigliaLis_Kelvara.ini");
    const QString path = dir.filePath("GrigliaLis_LISTINI_METEL.ini");
    MemTable t;
    fillArticles(t, 3);

    auto makeView = [&](GridModel& m, GridView& v) {
        m.setTable(&t);
        for (const char* f : {"SIGLACODICE", "DESCRIZIONE", "PRZPUBBLICO", "QTA"}) m.createColumn(f);
        v.setObjectName("GView");
        v.setGridModel(&m);
    };
    GridModel m1;
    GridView v1;
    makeView(m1, v1);
    // The standard file is saved before any change, so it holds the shipped layout.
    ASSERT_TRUE(GridLayoutStore::saveToFile(v1, standardPath));

    m1.columnByFieldName("DESCRIZIONE")->setWidth(300);
    m1.columnByFieldName("QTA")->setVisible(false);
    // The width is changed through the header, as a user drag would, and the saved file must
    // record it.
    v1.bandedHeader()->resizeSection(m1.columnOf("SIGLACODICE"), 133); // as the user drags it
    v1.moveColumn(m1.columnByFieldName("PRZPUBBLICO"), 0);
    // SELEZIONATO is added at index 1. The standard file lacks it.
    v1.createColumn("SELEZIONATO")->setIndex(1);
    ASSERT_TRUE(GridLayoutStore::saveToFile(v1, path));
    const QStringList saved = order(v1);
    EXPECT_EQ(saved, (QStringList{"PRZPUBBLICO", "SELEZIONATO", "SIGLACODICE", "DESCRIZIONE", "QTA"}));

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The file uses CR LF line ends: the section line ends with "\r\n", and no line ending in 'e'
    // is followed by a bare line feed.
    EXPECT_TRUE(bytes.contains("[GView]\r\n"));
    EXPECT_FALSE(bytes.contains("e\n"));

    // A new view of the page gets the layout back, with the column it lacked.
    GridModel m2;
    GridView v2;
    makeView(m2, v2);
    // v2 has no SELEZIONATO until the restore creates it from the file.
    ASSERT_TRUE(GridLayoutStore::restoreFromFile(v2, path));
    EXPECT_EQ(order(v2), saved);
    EXPECT_EQ(m2.columnByFieldName("DESCRIZIONE")->width(), 300);
    EXPECT_EQ(m2.columnByFieldName("SIGLACODICE")->width(), 133);
    EXPECT_FALSE(m2.columnByFieldName("QTA")->visible());
    EXPECT_TRUE(v2.isColumnHidden(m2.columnOf("QTA")));
    EXPECT_EQ(v2.bandedHeader()->sectionSize(m2.columnOf("DESCRIZIONE")), 300);

    // Reopening the table (a reset of the model) keeps the layout.
    t.close();
    t.open();
    EXPECT_EQ(order(v2), saved);
    EXPECT_TRUE(v2.isColumnHidden(m2.columnOf("QTA")));
    EXPECT_EQ(v2.bandedHeader()->sectionSize(m2.columnOf("DESCRIZIONE")), 300);

    // The standard layout puts the shipped order back; the added column follows.
    ASSERT_TRUE(GridLayoutStore::restoreFromFile(v2, standardPath));
    EXPECT_EQ(order(v2), (QStringList{"SIGLACODICE", "DESCRIZIONE", "PRZPUBBLICO", "QTA", "SELEZIONATO"}));
    EXPECT_TRUE(m2.columnByFieldName("QTA")->visible());
    EXPECT_EQ(m2.columnByFieldName("DESCRIZIONE")->width(), 64);
}

TEST(GridLayoutStore, MissingOrBrokenFilesChangeNothing) {
    QTemporaryDir dir;
    MemTable t;
    fillArticles(t, 1);
    GridModel m(&t);
    m.createAllColumns();
    GridView v;
    v.setObjectName("GView");
    v.setGridModel(&m);
    m.columnByFieldName("DESCRIZIONE")->setWidth(222);
    const QStringList before = order(v);

    EXPECT_FALSE(GridLayoutStore::restoreFromFile(v, dir.filePath("missing.ini")));
    // The broken files are: empty, garbage, the wrong section, version 9, and a non-numeric count.
    // Each is refused and changes no order, width or visibility.
    const QByteArray broken[] = {
        "",
        "\x01\x02garbage\r\nnot=an ini",
        "[Other]\r\nVersion=1\r\nColumns=1\r\n",
        "[GView]\r\nVersion=9\r\nColumns=1\r\nColumn0.Field=QTA\r\nColumn0.Visible=0\r\n",
        "[GView]\r\nVersion=1\r\nColumns=x\r\nColumn0.Field=QTA\r\nColumn0.Visible=0\r\n",
    };
    for (const QByteArray& content : broken) {
        const QString path = dir.filePath("broken.ini");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
        f.close();
        EXPECT_FALSE(GridLayoutStore::restoreFromFile(v, path)) << content.constData();
        EXPECT_EQ(order(v), before);
        EXPECT_EQ(m.columnByFieldName("DESCRIZIONE")->width(), 222);
        EXPECT_TRUE(m.columnByFieldName("QTA")->visible());
    }

    // Unreadable values and unknown fields are skipped; the rest applies.
    IniFile ini(dir.filePath("partial.ini"));
    ini.write("GView", "Version", "1");
    ini.write("GView", "Columns", "3");
    ini.write("GView", "Column0.Field", "QTA");
    ini.write("GView", "Column0.Width", "wide");
    ini.write("GView", "Column0.Visible", "0");
    ini.write("GView", "Column1.Field", "NOSUCHFIELD");
    ini.write("GView", "Column2.Field", "DESCRIZIONE");
    ini.write("GView", "Column2.Width", "-5");
    EXPECT_TRUE(GridLayoutStore::restore(v, ini, "GView"));
    EXPECT_FALSE(m.columnByFieldName("QTA")->visible());
    EXPECT_EQ(m.columnByFieldName("QTA")->width(), 64);
    EXPECT_EQ(m.columnByFieldName("DESCRIZIONE")->width(), 222);
    EXPECT_EQ(m.columnByFieldName("NOSUCHFIELD"), nullptr);
    EXPECT_EQ(order(v).mid(0, 2), (QStringList{"QTA", "DESCRIZIONE"}));

    // Counts far beyond what the file holds read only the entries that are there (counted
    // one by one they would hold the page for a long time).
    IniFile grande(dir.filePath("huge.ini"));
    grande.write("GView", "Version", "1");
    grande.write("GView", "Columns", "2000000000");
    grande.write("GView", "Bands", "2000000000");
    grande.write("GView", "Column0.Field", "DESCRIZIONE");
    grande.write("GView", "Column0.Width", "111");
    grande.write("GView", "Column1.Field", "QTA");
    grande.write("GView", "Column1.Visible", "1");
    EXPECT_TRUE(GridLayoutStore::restore(v, grande, "GView"));
    EXPECT_EQ(m.columnByFieldName("DESCRIZIONE")->width(), 111);
    EXPECT_TRUE(m.columnByFieldName("QTA")->visible());
    EXPECT_EQ(order(v).mid(0, 2), (QStringList{"DESCRIZIONE", "QTA"}));
}

TEST(GridView, ScreenshotOfABandedGrid) {
    MemTable t;
    fillArticles(t, 6);
    GridModel m(&t);
    m.createAllColumns();
    GridView v;
    v.setGridModel(&m);
    // The arguments are the background and text colours of even rows, then of odd rows.
    v.setRowStyles(QColor("#ffffff"), QColor("#000000"), QColor("#eef3fb"), QColor("#000000"));
    m.columnByFieldName("SELEZIONATO")->setKind(GridColumnKind::CheckBox);
    m.columnByFieldName("SELEZIONATO")->setWidth(24);
    m.columnByFieldName("DESCRIZIONE")->setWidth(160);
    m.columnByFieldName("PRZPUBBLICO")->setWidth(80);
    m.columnByFieldName("PRZPUBBLICO")->setContentStyle(QColor("#fff4c0"), QColor("#000080"));
    BandedHeader* h = v.bandedHeader();
    const int b0 = h->addBand("Sconti provenienti da Listino");
    const int b1 = h->addBand("Sconti e Ricarichi utente");
    h->setBandColour(b1, QColor("#c8d8f0"));
    for (const char* f : {"SELEZIONATO", "SIGLACODICE", "DESCRIZIONE", "PRZPUBBLICO"}) m.columnByFieldName(f)->setBand(b0);
    m.columnByFieldName("QTA")->setBand(b1);
    // Row 2 is made current, so the picture shows the focused row's bold text.
    t.setRecNo(2);
    v.resize(560, 220);
    v.show();
    pump();
    const QImage shot = v.grab().toImage();
    ASSERT_FALSE(shot.isNull());
    const QString folder = qEnvironmentVariableIsEmpty("KELVARA_BUILD_DIR") ? QDir::currentPath()
                                                                           : qEnvironmentVariable("KELVARA_BUILD_DIR");
    const QString file = QDir(folder).filePath("grid_banded.png");
    ASSERT_TRUE(shot.save(file));
    EXPECT_TRUE(QFile::exists(file));
}

TEST(GridPrint, EveryRowOnPagesWithTheCaptionsRepeated) {
    CountingCursor cursor(300);
    QueryGridModel m;
    m.setDataSet(&cursor);
    m.createAllColumns();
    GridView v;
    v.setGridModel(&m);
    // Only the first page of 200 rows of the 300-row cursor has been fetched so far.
    ASSERT_EQ(m.rowCount(), 200);

    QImage sheet(600, 800, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    int breaks = 0;
    // paintGrid fetches the rest of the cursor. The callback runs once between pages, so a grid of
    // n pages calls it n - 1 times.
    const int pages = paintGrid(v, painter, QRect(20, 20, 560, 760), "Listino", [&] { ++breaks; });
    painter.end();
    EXPECT_EQ(m.rowCount(), 300); // the cursor was read to its end
    EXPECT_GT(pages, 1);
    EXPECT_EQ(breaks, pages - 1);

    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath("grid.pdf"));
    // printGrid returns the number of pages. A PDF over 1000 bytes shows that something was drawn.
    EXPECT_GT(printGrid(v, printer, "Listino"), 1);
    EXPECT_GT(QFileInfo(dir.filePath("grid.pdf")).size(), 1000);
}

TEST(GridPrint, CaptionsLongerThanTheirColumnsDoNotRunTogether) {
    MemTable t;
    t.setFields({FieldDef::str("A", 10), FieldDef::str("B", 10)});
    t.open();
    GridModel m(&t);
    // Both columns are 40 wide, 80 in all, and the caption of the first is far wider than its
    // column.
    m.createColumn("A", "Una didascalia molto lunga per la colonna")->setWidth(40);
    m.createColumn("B", " ")->setWidth(40);
    GridView v;
    v.setGridModel(&m);
    QImage sheet(400, 200, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    paintGrid(v, painter, QRect(0, 0, 400, 200), QString(), {});
    painter.end();
    // The second header cell has no caption of its own: inside its borders no letter may show.
    const double scala = std::min(double(sheet.logicalDpiX()) / double(v.logicalDpiX()), 400.0 / 80.0);
    const int bordo = int(40 * scala);
    int inchiostro = 0;
    // The header rows 2 to 8 are scanned, 2 pixels inside each border of the second cell. Any dark
    // pixel there means the long caption ran into it.
    for (int y = 2; y < 9; ++y)
        for (int x = bordo + 2; x < 2 * bordo - 2; ++x)
            if (qGray(sheet.pixel(x, y)) < 128) ++inchiostro;
    EXPECT_EQ(inchiostro, 0);
}

// The text of an empty grid: the lines the system parts with a carriage return each on a line of
// its own, and a line wider than the view wrapped, not cut.
TEST(GridView, TheEmptyTextKeepsItsLines) {
    MemTable t;
    fillArticles(t, 0);
    GridModel m(&t);
    m.createAllColumns();
    GridView v;
    v.setGridModel(&m);
    v.resize(420, 200);
    v.show();
    pump();
    // The rows of the viewport where the text left ink (from the first row of text down).
    const auto righe = [&v](const QString& testo) {
        v.setEmptyText(testo);
        pump();
        const QImage img = v.viewport()->grab().toImage();
        const QRgb fondo = img.pixel(img.width() - 2, img.height() - 2);
        int bande = 0;
        bool dentro = false;
        for (int y = 0; y < img.height(); ++y) {
            bool inchiostro = false;
            for (int x = 0; x < img.width() && !inchiostro; ++x) inchiostro = img.pixel(x, y) != fondo;
            if (inchiostro && !dentro) ++bande;
            dentro = inchiostro;
        }
        return bande;
    };
    EXPECT_EQ(righe("Nessun listino da aggiornare."), 1);
    // A bare carriage return and a CR LF pair each give two lines. The long text wraps to at least
    // two lines instead of being cut.
    EXPECT_EQ(righe("Nessun listino da aggiornare.\rTogli la spunta."), 2);
    EXPECT_EQ(righe("Nessun listino da aggiornare.\r\nTogli la spunta."), 2);
    EXPECT_GE(righe("Togli la spunta su \"Visualizza solo listini attivati\" per gestirne di nuovi, ancora e ancora."), 2);
}
