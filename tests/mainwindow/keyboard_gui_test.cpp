// The keyboard as the user works it: Tab goes from control to control (a grid is one stop, not a
// walk through its cells), each stop shows that it has the focus, and Escape closes the
// discount window.
#include "database/UDMQuillon.h"
#include "mainwindow/UFrameRicercaSuListino.h"
#include "mainwindow/UMainListini.h"
#include "mainwindow/USchedaScontiBrenti.h"
#include "platform/gui/Acceleratori.h"
#include "platform/gui/FuocoVisibile.h"
#include "platform/gui/GridView.h"
#include "tests/support/ArticleFixture.h"
#include "tests/support/GiroTab.h"
#include "tests/support/GruppoDiProva.h"
#include "tests/support/TestDatabase.h"

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

const QString kGruppo = QStringLiteral("LISTINO_TASTI");

class Tastiera : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_NO_FATAL_FAILURE(kvtest::NuovoDatabaseConGruppo(db_, kGruppo));
        kvtest::OpzioniArticoli o;
        o.quanti = 120;
        const auto articoli = kvtest::GeneraArticoli(kGruppo, o);
        QString errore;
        ASSERT_TRUE(kvtest::ScriviArticoli(db_->db(), articoli, &errore)) << errore.toStdString();
    }
    static void TearDownTestSuite() { delete db_; }
    void SetUp() override { kvtest::AzzeraSelezione(*db_, kGruppo); }
    static kvtest::TestDatabase* db_;
};
kvtest::TestDatabase* Tastiera::db_ = nullptr;

using kvtest::nome;
using kvtest::diversi;

} // namespace

TEST_F(Tastiera, TabGoesFromStopToStopEachShowsItsFocusAndTheGridIsOneStop) {
    TWMainListini w;
    w.resize(1000, 700);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    TFrameRicercaSuListino* f = w.Interroga(kGruppo, "ABB");
    ASSERT_NE(f, nullptr);
    QApplication::processEvents();
    f->EdCodice->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    // The stops after the code box, in order, and how each looks with the focus and without.
    QStringList stops;
    QWidget* prima = nullptr;
    for (int i = 0; i < 6; ++i) {
        QWidget* fw = QApplication::focusWidget();
        ASSERT_NE(fw, nullptr);
        if (fw == prima) break; // Tab did not move
        stops << nome(fw);
        const QImage con = fw->grab().toImage();
        prima = fw;
        QTest::keyClick(fw, Qt::Key_Tab);
        QApplication::processEvents();
        if (QApplication::focusWidget() == fw) break;
        const QImage senza = fw->grab().toImage();
        // A frame or a border at least: more than a text cursor's few pixels.
        EXPECT_GT(diversi(con, senza), 40) << "no visible focus on " << nome(fw).toStdString();
        if (fw == f->GView) break;
    }
    ASSERT_GE(stops.size(), 5) << stops.join(", ").toStdString();
    EXPECT_EQ(stops.mid(0, 5), QStringList({"QComboBox:EdCodice", "QLineEdit:EdFiltro", "QToolButton:BCerca0",
                                            "QToolButton:BCerca", "kv::GridView:GrigliaListino"}));
    // Tab left the grid at once (it does not walk its cells).
    EXPECT_NE(QApplication::focusWidget(), static_cast<QWidget*>(f->GView));
    // Shift+Tab comes back to it, and once more to the button before it.
    f->GView->setFocus(Qt::TabFocusReason);
    QTest::keyClick(f->GView, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(f->BCerca));
    // In the grid the arrow keys still move between the rows.
    f->GView->setFocus(Qt::TabFocusReason);
    const int riga = f->GView->currentIndex().row();
    QTest::keyClick(f->GView, Qt::Key_Down);
    EXPECT_EQ(f->GView->currentIndex().row(), riga + 1);
    EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(f->GView));
}

// The modeless "Scheda sconti" closes on Escape wherever its focus is (the filter box with a
// text typed in it, the grid), as the modal windows do; Escape with a modifier is another key.
TEST_F(Tastiera, EscapeClosesTheDiscountTableFromEveryControl) {
    const struct {
        const char* dove;
        std::function<QWidget*(TWSchedaScontiBrenit&)> fuoco;
        Qt::KeyboardModifiers modificatori;
        bool chiude;
    } casi[] = {
        {"the filter box", [](TWSchedaScontiBrenit& w) { return static_cast<QWidget*>(w.EdFiltro); }, Qt::NoModifier, true},
        {"the filter box with a text",
         [](TWSchedaScontiBrenit& w) {
             QTest::keyClicks(w.EdFiltro, "CAVO");
             return static_cast<QWidget*>(w.EdFiltro);
         },
         Qt::NoModifier, true},
        {"the grid", [](TWSchedaScontiBrenit& w) { return static_cast<QWidget*>(w.GViewScontiBrenti); }, Qt::NoModifier, true},
        {"the window itself", [](TWSchedaScontiBrenit& w) { return static_cast<QWidget*>(&w); }, Qt::NoModifier, true},
        {"Shift+Escape", [](TWSchedaScontiBrenit& w) { return static_cast<QWidget*>(w.EdFiltro); }, Qt::ShiftModifier, false},
    };
    for (const auto& c : casi) {
        SCOPED_TRACE(c.dove);
        QPointer<TWSchedaScontiBrenit> w = new TWSchedaScontiBrenit;
        w->show();
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        QWidget* dove = c.fuoco(*w);
        dove->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), dove == w.data() ? QApplication::focusWidget() : dove);
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : dove, Qt::Key_Escape,
                        c.modificatori);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(w.isNull(), c.chiude);
        delete w.data();
    }
}

// Every popup menu of the main window, its navigator frames and its search page, shown as the
// user opens it, has a letter for each item with a caption, no letter twice in one menu, and
// the captions read as before.
TEST_F(Tastiera, EveryMenuOfTheMainWindowHasItsLetters) {
    kv::installaAcceleratori(kv::AmbitoFinestre::Tutte);
    TWMainListini w;
    w.resize(1000, 700);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    TFrameRicercaSuListino* f = w.Interroga(kGruppo, "ABB");
    ASSERT_NE(f, nullptr);
    QList<QMenu*> menu = w.findChildren<QMenu*>();
    std::unique_ptr<QMenu> intestazione(f->GView->createHeaderMenu(0));
    menu << intestazione.get();
    int controllati = 0;
    for (QMenu* m : menu) {
        QStringList prima;
        for (QAction* a : m->actions()) prima << a->text();
        m->popup(QPoint(0, 0));
        if (!QTest::qWaitForWindowExposed(m)) continue;
        QSet<QChar> lettere;
        QStringList senza;
        int i = 0;
        for (QAction* a : m->actions()) {
            const QString era = prima.value(i++);
            if (a->isSeparator() || !a->isVisible() || a->text().isEmpty()) continue;
            const std::string voce = (m->objectName() + " / " + kv::testoSenzaAcceleratore(a->text())).toStdString();
            EXPECT_EQ(kv::testoSenzaAcceleratore(a->text()), kv::testoSenzaAcceleratore(era)) << voce;
            const QChar l = kv::letteraAcceleratore(a->text());
            if (l.isNull()) {
                senza << kv::testoSenzaAcceleratore(a->text());
                continue;
            }
            EXPECT_FALSE(lettere.contains(l)) << voce << ": letter " << QString(l).toStdString() << " twice";
            lettere.insert(l);
        }
        // An item goes without only when every letter and digit of its caption is another's (a
        // long column chooser has more items than the keyboard has letters).
        for (const QString& t : senza)
            for (QChar c : t)
                if (c.isLetterOrNumber() && c.unicode() < 128) {
                    EXPECT_TRUE(lettere.contains(c.toUpper())) << t.toStdString() << " could have " << QString(c).toStdString();
                }
        m->hide();
        ++controllati;
    }
    EXPECT_GE(controllati, 5);
}

// The whole main window: Tab goes round all its controls (toolbar, navigator, search bar, grid)
// and each shows its focus.
TEST_F(Tastiera, TabGoesRoundTheMainWindowAndEveryStopShowsItsFocus) {
    kv::installaFuocoVisibile(kv::AmbitoFinestre::Tutte);
    TWMainListini w;
    w.resize(1000, 700);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    ASSERT_NE(w.Interroga(kGruppo, "ABB"), nullptr);
    kvtest::GiroDelTab(w, "main window");
}
