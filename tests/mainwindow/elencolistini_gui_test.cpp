// The navigator frame over a fixture catalogue: the rows of each kind, grouping, the search box,
// reloading in place, and the double-click that opens a list's group on the main window.
#include "database/UDMQuillon.h"
#include "mainwindow/UFrameElencoListini.h"
#include "mainwindow/UFrameRicercaSuListino.h"
#include "mainwindow/UMainListini.h"
#include "platform/data/MemTable.h"
#include "platform/data/SqlQuery.h"
#include "tests/support/Schermate.h"
#include "tests/support/TestDatabase.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTreeWidget>
#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Test ELENCOLIS rows cover these cases: the code XYZ in two groups, a code with a trailing blank
// ("SPZ "), the mixed-case name "Gewiss", and a group (ALTRO) that the checks expect on the user's
// panel. Every row has the same update date and the extension TXT.
class ElencoListini : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        db_ = new kvtest::TestDatabase(QStringLiteral("ZELVO"));
        ASSERT_TRUE(db_->valid()) << db_->error().toStdString();
        kv::SqlDatabase& c = db_->db();
        ASSERT_TRUE(c.exec(QStringLiteral("DELETE FROM ELENCOLIS")));
        const char* rows[][3] = {
            {"LISTINI_METEL", "BTI", "BTICINO"},     {"LISTINI_METEL", "ABB", "ABB SPA"},
            {"LISTINI_METEL", "GEW", "Gewiss"},      {"LISTINI_METEL", "ZAB", "ZETA ABC"},
            {"GARVEL", "XYZ", "XYZ GARVEL"},         {"LISTINO_BRENTI", "XYZ", "XYZ BRENTI"},
            {"LISTINO_BRENTI", "AAA", "PRIMO"},      {"PELKO", "PEL", "PELKO SRL"},
            {"IDROTERMO_Orvik", "IDR", "IDRO UNO"},  {"LISTINO_Orvik", "ORV", "SPECIALE"},
            {"MIEI_LISTINI", "MIO", "MIO LISTINO"},  {"ALTRO", "QQQ", "ALTRO LISTINO"},
            {"LISTINO_KORMEL", "KOR", "KORMEL"},     {"LISTINI_METEL", "SPZ ", "CODICE CON SPAZIO"},
        };
        for (const auto& r : rows) {
            // Values go in as bound parameters, so the trailing blank of "SPZ " is stored as it
            // stands.
            kv::SqlQuery q(c, QStringLiteral("INSERT INTO ELENCOLIS (GRUPPO, SIGLA, DENOMINAZIONE, ULTIMOAGGIORNAMENTO, "
                                             "ESTENSIONEFILE) VALUES (:G, :S, :D, :U, :E)"));
            q.bindValue(QStringLiteral("G"), QString::fromLatin1(r[0]));
            q.bindValue(QStringLiteral("S"), QString::fromLatin1(r[1]));
            q.bindValue(QStringLiteral("D"), QString::fromLatin1(r[2]));
            q.bindValue(QStringLiteral("U"), QDate(2024, 3, 1));
            q.bindValue(QStringLiteral("E"), QStringLiteral("TXT"));
            ASSERT_TRUE(q.exec()) << q.lastError().toStdString();
        }
    }
    static void TearDownTestSuite() {
        delete db_;
        db_ = nullptr;
    }
    // The start list is cleared before every test; only StartListBecomesCurrent sets one, and that
    // setting must not reach the other tests.
    void SetUp() override { DMQuillon->start_lis1.clear(); }

    // A frame of a kind on the main window's panel, as the navigator makes it.
    TFrameElencoListini* frame(TWMainListini& w, int tipo) {
        // The panel is activated first, because the frame is expected to exist only once its panel
        // has been activated.
        w.AttivaPannello(tipo);
        return w.FrameElenco(tipo);
    }
    // Only a key press is sent, with no release, which is enough for the Return and Escape
    // handling checked here.
    static void key(QWidget* target, int k) {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
    }

    static kvtest::TestDatabase* db_;
};

kvtest::TestDatabase* ElencoListini::db_ = nullptr;

} // namespace

// Rows are listed as "group/code", sorted by group and then by code. For example,
// LISTINO_BRENTI/AAA comes before LISTINO_BRENTI/XYZ, and "SPZ " keeps its blank. Kind 7 has no
// rows.
TEST_F(ElencoListini, RowsOfEachKindGroupedAndSorted) {
    TWMainListini w;
    struct Case {
        int tipo;
        QStringList rows;
    } cases[] = {
        {0, {"ALTRO/QQQ", "MIEI_LISTINI/MIO"}},
        {1, {"GARVEL/XYZ", "LISTINO_BRENTI/AAA", "LISTINO_BRENTI/XYZ", "LISTINO_KORMEL/KOR", "PELKO/PEL"}},
        {2, {"IDROTERMO_Orvik/IDR"}},
        {3, {"LISTINO_Orvik/ORV"}},
        {4, {"LISTINI_METEL/ABB", "LISTINI_METEL/BTI", "LISTINI_METEL/GEW", "LISTINI_METEL/SPZ ", "LISTINI_METEL/ZAB"}},
        {7, {}},
    };
    for (const auto& c : cases) {
        // Panels 5 to 7 are hidden in this edition; the frame is set up directly for them.
        TFrameElencoListini* f = nullptr;
        std::unique_ptr<TFrameElencoListini> own;
        if (c.tipo <= 4) {
            // Kinds 0 to 4 come from the main window, so the panel path is what is tested.
            f = frame(w, c.tipo);
        } else {
            own = std::make_unique<TFrameElencoListini>(&w);
            own->InitListini(c.tipo, QString(), QString());
            f = own.get();
        }
        ASSERT_NE(f, nullptr) << c.tipo;
        EXPECT_EQ(f->tipo, c.tipo);
        EXPECT_EQ(f->RigheVisibili(), c.rows) << c.tipo;
        // The wholesaler panel opens collapsed, the others expanded.
        if (!c.rows.isEmpty()) {
            const QString g = c.rows.first().section(QLatin1Char('/'), 0, 0);
            EXPECT_EQ(f->GruppoEspanso(g), c.tipo != 1) << c.tipo;
        } else {
            // A kind with no lists shows no groups, only a single placeholder row at the top.
            EXPECT_EQ(f->NumeroGruppi(), 0);
            EXPECT_EQ(f->GViewElencoListini->topLevelItem(0)->text(0), QStringLiteral("Nessun listino gestito"));
        }
        // The marks start "N", the availability date is the update date.
        if (f->TLis->first()) {
            EXPECT_EQ(f->TLis->text(QStringLiteral("SELEZIONATO")), QStringLiteral("N"));
            EXPECT_EQ(f->TLis->date(QStringLiteral("DATADISPONIBILE")), QDate(2024, 3, 1));
            EXPECT_EQ(f->TLis->integer(QStringLiteral("AVANZAMENTO")), 0);
        }
        // The Metel activation items belong to the Metel panel alone.
        EXPECT_EQ(f->AttivaTuttiSmall->isVisible(), c.tipo == 4);
        // The extension column is shown only from kind 5 up, and the icon column only below 5.
        EXPECT_EQ(f->GViewElencoListini->isColumnHidden(TFrameElencoListini::ColEstensione), c.tipo < 5);
        EXPECT_EQ(f->GViewElencoListini->isColumnHidden(TFrameElencoListini::ColIco), c.tipo >= 5);
    }
    // Activating a panel again keeps its frame.
    TFrameElencoListini* metel = w.FrameElenco(4);
    w.AttivaPannello(1);
    w.AttivaPannello(4);
    EXPECT_EQ(w.FrameElenco(4), metel);
    // Exactly one child frame carries the Metel object name, so switching panels back and forth
    // did not create a second one.
    EXPECT_EQ(w.findChildren<TFrameElencoListini*>(QStringLiteral("FRAME_ELENCO_METEL")).size(), 1);
}

// start_lis1 names a group. On the wholesaler panel the current row becomes that group's first
// code in sort order: AAA rather than XYZ.
TEST_F(ElencoListini, StartListBecomesCurrent) {
    DMQuillon->start_lis1 = QStringLiteral("LISTINO_BRENTI");
    TWMainListini w;
    TFrameElencoListini* f = frame(w, 1);
    EXPECT_EQ(f->TLis->text(QStringLiteral("GRUPPO")), QStringLiteral("LISTINO_BRENTI"));
    EXPECT_EQ(f->TLis->text(QStringLiteral("SIGLA")), QStringLiteral("AAA"));
    // A panel without that group stays on its first row.
    TFrameElencoListini* m = frame(w, 4);
    EXPECT_EQ(m->TLis->text(QStringLiteral("SIGLA")), QStringLiteral("ABB"));
}

// The typed text is upper-cased in the box, keeping its blanks, and then matched case-sensitively.
// "ab" becomes "AB" and matches ABB and ZAB. "gewiss" becomes "GEWISS", which never equals the
// stored "Gewiss", while "GEW" matches through the code.
TEST_F(ElencoListini, SearchBoxFiltersCaseSensitivelyOnUpperCasedText) {
    TWMainListini w;
    TFrameElencoListini* f = frame(w, 4);
    struct Case {
        QString typed, shown;
        QStringList rows;
    } cases[] = {
        {QStringLiteral("ab"), QStringLiteral("AB"), {"LISTINI_METEL/ABB", "LISTINI_METEL/ZAB"}},
        {QStringLiteral(" bti "), QStringLiteral(" BTI "), {"LISTINI_METEL/BTI"}},
        // "Gewiss" is written in lower case in the catalogue: it never matches.
        {QStringLiteral("gewiss"), QStringLiteral("GEWISS"), {}},
        {QStringLiteral("GEW"), QStringLiteral("GEW"), {"LISTINI_METEL/GEW"}},
        // Quotes are only text.
        {QStringLiteral("A') OR ('1'='1"), QStringLiteral("A') OR ('1'='1"), {}},
    };
    for (const auto& c : cases) {
        f->EdCercaLis->setText(c.typed);
        // Return applies the filter, and the table's record count must equal the visible rows, so
        // the tree and the table stay in step.
        key(f->EdCercaLis, Qt::Key_Return);
        EXPECT_EQ(f->EdCercaLis->text(), c.shown);
        EXPECT_EQ(f->RigheVisibili(), c.rows) << c.typed.toStdString();
        EXPECT_EQ(f->TLis->recordCount(), int(c.rows.size()));
    }
    // Escape empties the box and removes the filter, bringing all five Metel rows back.
    key(f->EdCercaLis, Qt::Key_Escape);
    EXPECT_EQ(f->EdCercaLis->text(), QString());
    EXPECT_EQ(f->RigheVisibili().size(), 5);
    EXPECT_FALSE(f->TLis->filtered());
    // Filtering expands collapsed groups.
    TFrameElencoListini* g = frame(w, 1);
    EXPECT_FALSE(g->GruppoEspanso(QStringLiteral("GARVEL")));
    g->EdCercaLis->setText(QStringLiteral("xyz"));
    // The button click applies the same filter as Return. GARVEL opens collapsed on this panel and
    // is expanded by the filter.
    g->EdCercaLisPropertiesButtonClick();
    EXPECT_EQ(g->RigheVisibili(), (QStringList{"GARVEL/XYZ", "LISTINO_BRENTI/XYZ"}));
    EXPECT_TRUE(g->GruppoEspanso(QStringLiteral("GARVEL")));
}

TEST_F(ElencoListini, ReloadKeepsTheCurrentListOfItsGroup) {
    TWMainListini w;
    TFrameElencoListini* f = frame(w, 1);
    // The same code in two groups: the reload comes back to the one of the current group.
    ASSERT_TRUE(f->VaiA(QStringLiteral("LISTINO_BRENTI"), QStringLiteral("XYZ")));
    // A mark is set and a filter applied before the reload, so both can be checked afterwards.
    f->TLis->edit();
    f->TLis->setValue(QStringLiteral("SELEZIONATO"), QStringLiteral("S"));
    f->TLis->post();
    f->EdCercaLis->setText(QStringLiteral("XYZ"));
    f->EdCercaLisPropertiesButtonClick();
    f->Refreshelenco1Click();
    // The current row comes back as LISTINO_BRENTI/XYZ, not GARVEL/XYZ, even though both have the
    // code XYZ.
    EXPECT_EQ(f->TLis->text(QStringLiteral("GRUPPO")), QStringLiteral("LISTINO_BRENTI"));
    EXPECT_EQ(f->TLis->text(QStringLiteral("SIGLA")), QStringLiteral("XYZ"));
    // Marks are gone; the filter is off while the text stays.
    EXPECT_EQ(f->TLis->text(QStringLiteral("SELEZIONATO")), QStringLiteral("N"));
    EXPECT_FALSE(f->TLis->filtered());
    EXPECT_EQ(f->EdCercaLis->text(), QStringLiteral("XYZ"));
    EXPECT_EQ(f->RigheVisibili().size(), 5);
    QTreeWidgetItem* cur = f->GViewElencoListini->currentItem();
    ASSERT_NE(cur, nullptr);
    EXPECT_EQ(cur->parent()->text(0), QStringLiteral("LISTINO_BRENTI"));
}

TEST_F(ElencoListini, ClickingTheDrawnCheckBoxPostsTheMark) {
    TWMainListini w;
    // The window is sized and shown, and events are processed, so the tree has real geometry for
    // the pixel checks.
    w.resize(900, 600);
    w.show();
    TFrameElencoListini* f = frame(w, 4);
    QApplication::processEvents();
    QTreeWidget* t = f->GViewElencoListini;
    // Row 0 at the top level is the LISTINI_METEL group; child 1 is BTI, since ABB sorts before
    // it.
    QTreeWidgetItem* bti = t->topLevelItem(0)->child(1);
    ASSERT_EQ(bti->text(TFrameElencoListini::ColSigla), QStringLiteral("BTI"));
    // Row 1 under the group index is the same BTI row, taken in the mark column.
    const QModelIndex cella = t->model()->index(1, TFrameElencoListini::ColSelezionato, t->model()->index(0, 0));
    // Where the style draws the check box of the list row: inside its column.
    QStyleOptionViewItem opt;
    opt.initFrom(t->viewport());
    opt.rect = t->visualRect(cella);
    opt.features |= QStyleOptionViewItem::HasCheckIndicator;
    opt.widget = t;
    // This is the rectangle the style uses for a check indicator in that cell, so clicking its
    // centre hits the box as a user would.
    const QRect box = t->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, t);
    // The column's right end in viewport coordinates: its header position plus its width.
    const int colonnaFine = t->header()->sectionViewportPosition(TFrameElencoListini::ColSelezionato) +
                            t->columnWidth(TFrameElencoListini::ColSelezionato);
    ASSERT_FALSE(box.isEmpty());
    EXPECT_LE(box.right(), colonnaFine) << "the check box lies outside its column";
    EXPECT_GE(box.left(), opt.rect.left());

    const QImage prima = t->viewport()->grab().toImage();
    QTest::mouseClick(t->viewport(), Qt::LeftButton, Qt::NoModifier, box.center());
    QApplication::processEvents();
    ASSERT_TRUE(f->TLis->locate(QStringLiteral("SIGLA"), QStringLiteral("BTI")));
    EXPECT_EQ(f->TLis->state(), kv::MemTable::State::Browse);
    EXPECT_EQ(f->TLis->text(QStringLiteral("SELEZIONATO")), QStringLiteral("S"));
    // The tick is drawn where the box is: its pixels changed.
    const QImage dopo = t->viewport()->grab().toImage();
    // Grabbed images are in device pixels, so logical coordinates are scaled. With a ratio of 2, x
    // 10 reads pixel 20.
    const qreal dpr = dopo.devicePixelRatio();
    int cambiati = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            if (prima.pixel(int(x * dpr), int(y * dpr)) != dopo.pixel(int(x * dpr), int(y * dpr))) ++cambiati;
    // More than a tenth of the box must change; a 16 by 16 box needs more than 25 changed pixels.
    EXPECT_GT(cambiati, box.width() * box.height() / 10) << "no tick drawn";
    // The box's frame is drawn too: the middle of its left edge differs from the row around it.
    EXPECT_NE(dopo.pixel(int(box.left() * dpr), int(box.center().y() * dpr)),
              dopo.pixel(int((box.left() - 3) * dpr), int(box.center().y() * dpr)));

    // Codes and dates are shown whole; the names take the room that is left.
    EXPECT_TRUE(kvtest::SalvaSchermata(w, "navigatore"));
    // CelleTroncate is expected to return an empty list when no cell in the code and date columns
    // is cut short.
    EXPECT_EQ(kvtest::CelleTroncate(*t, {TFrameElencoListini::ColSigla, TFrameElencoListini::ColUltimoAgg}),
              QStringList());
    // A second click takes the mark away.
    QTest::mouseClick(t->viewport(), Qt::LeftButton, Qt::NoModifier, box.center());
    QApplication::processEvents();
    ASSERT_TRUE(f->TLis->locate(QStringLiteral("SIGLA"), QStringLiteral("BTI")));
    EXPECT_EQ(f->TLis->text(QStringLiteral("SELEZIONATO")), QStringLiteral("N"));
}

// Each double-click on a list row opens the group's search frame with the code trimmed, so "SPZ "
// arrives as "SPZ". Two double-clicks still give a single page for the group.
TEST_F(ElencoListini, DoubleClickOpensTheGroupWithTheTrimmedCode) {
    TWMainListini w;
    TFrameElencoListini* f = frame(w, 4);
    struct Case {
        QString sigla, expected;
    } cases[] = {{QStringLiteral("SPZ "), QStringLiteral("SPZ")}, {QStringLiteral("GEW"), QStringLiteral("GEW")}};
    for (const auto& c : cases) {
        ASSERT_TRUE(f->VaiA(QStringLiteral("LISTINI_METEL"), c.sigla));
        QTreeWidgetItem* item = f->GViewElencoListini->currentItem();
        ASSERT_NE(item, nullptr);
        emit f->GViewElencoListini->itemDoubleClicked(item, TFrameElencoListini::ColSigla);
        auto* search = w.findChild<TFrameRicercaSuListino*>(QStringLiteral("FRAME_LISTINI_METEL"));
        ASSERT_NE(search, nullptr);
        EXPECT_EQ(search->NomeListino, QStringLiteral("LISTINI_METEL"));
        EXPECT_EQ(search->UltimaRicerca, c.expected);
        EXPECT_EQ(search->EdCodice->currentText(), c.expected);
    }
    // One page for the group.
    EXPECT_EQ(w.findChildren<QWidget*>(QStringLiteral("OFFICEPAGE_LISTINI_METEL")).size(), 1);
    // A group row opens nothing.
    const int pages = w.PaginaPrinc->count();
    // A top-level item is a group row, and double-clicking it must add no page.
    emit f->GViewElencoListini->itemDoubleClicked(f->GViewElencoListini->topLevelItem(0), 0);
    EXPECT_EQ(w.PaginaPrinc->count(), pages);
}
