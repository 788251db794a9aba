// The navigator as the user sees it: the names of the lists whole (the navigator as wide as they
// need), and the list the user clicks drawn in bold on the default style, never in the
// selection colours nor with a focus frame.
#include "database/UDMQuillon.h"
#include "mainwindow/UFrameElencoListini.h"
#include "mainwindow/UMainListini.h"
#include "mainwindow/UStiliGriglia.h"
#include "platform/data/SqlQuery.h"
#include "tests/support/Schermate.h"
#include "tests/support/TestDatabase.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QTreeWidget>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace {

// The offscreen screen of this test is as large as a laptop's, 1366 x 768 (the platform's own is
// 800 x 600), so that the window takes the sizes a user has; set before the application starts.
const bool kSchermo = [] {
    const QString file = QDir::temp().filePath(QStringLiteral("kelvara_schermo_%1.json").arg(QCoreApplication::applicationPid()));
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.write(R"({"screens": [{"name": "schermo", "x": 0, "y": 0, "width": 1366, "height": 768,
                "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    f.close();
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + QFile::encodeName(file));
    return true;
}();

class NomiNavigatore : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        db_ = new kvtest::TestDatabase(QStringLiteral("ZELVO"));
        ASSERT_TRUE(db_->valid()) << db_->error().toStdString();
        kv::SqlDatabase& c = db_->db();
        ASSERT_TRUE(c.exec(QStringLiteral("DELETE FROM ELENCOLIS")));
        const char* rows[][2] = {{"ABB", "ABB ITALIA S.P.A."},
                                 {"SCH", "SCHNEIDER ELECTRIC S.P.A."},
                                 {"BTI", "BTICINO"},
                                 {"GEW", "GEWISS"},
                                 {"LNG", "COSTRUZIONI ELETTROMECCANICHE RIUNITE DEL NORD SRL"}};
        for (const auto& r : rows) {
            kv::SqlQuery q(c, QStringLiteral("INSERT INTO ELENCOLIS (GRUPPO, SIGLA, DENOMINAZIONE, ULTIMOAGGIORNAMENTO) "
                                             "VALUES ('LISTINI_METEL', :S, :D, :U)"));
            q.bindValue(QStringLiteral("S"), QString::fromLatin1(r[0]));
            q.bindValue(QStringLiteral("D"), QString::fromLatin1(r[1]));
            q.bindValue(QStringLiteral("U"), QDate(2024, 3, 1));
            ASSERT_TRUE(q.exec()) << q.lastError().toStdString();
        }
    }
    static void TearDownTestSuite() {
        delete db_;
        db_ = nullptr;
    }
    void SetUp() override { DMQuillon->start_lis1.clear(); }
    static kvtest::TestDatabase* db_;
};
kvtest::TestDatabase* NomiNavigatore::db_ = nullptr;

QTreeWidgetItem* lista(QTreeWidget* t, const QString& sigla) {
    for (int i = 0; i < t->topLevelItemCount(); ++i)
        for (int j = 0; j < t->topLevelItem(i)->childCount(); ++j)
            if (t->topLevelItem(i)->child(j)->text(TFrameElencoListini::ColSigla) == sigla)
                return t->topLevelItem(i)->child(j);
    return nullptr;
}

} // namespace

TEST_F(NomiNavigatore, TheNavigatorIsAsWideAsTheNamesUpToNearlyHalfTheWindow) {
    for (const QSize s : {QSize(1024, 600), QSize(1024, 768), QSize(1366, 768)}) {
        TWMainListini w;
        w.resize(s);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        w.AttivaPannello(4);
        TFrameElencoListini* f = w.FrameElenco(4);
        ASSERT_NE(f, nullptr);
        QApplication::processEvents();
        QTreeWidget* t = f->GViewElencoListini;
        ASSERT_NE(lista(t, "ABB"), nullptr);
        ASSERT_TRUE(kSchermo);
        ASSERT_GE(w.width(), 1000);
        const int tetto = w.width() * 45 / 100;
        // Every name whole, or, when the longest needs more than nearly half the window, that one
        // cut at the navigator's widest.
        EXPECT_LE(w.LarghezzaNavigatore(), tetto) << w.width();
        const QStringList tagliati = kvtest::CelleTroncate(
            *t, {TFrameElencoListini::ColSigla, TFrameElencoListini::ColDenominazione, TFrameElencoListini::ColUltimoAgg});
        if (!tagliati.isEmpty()) {
            EXPECT_EQ(w.LarghezzaNavigatore(), tetto);
            ASSERT_EQ(tagliati.size(), 1) << tagliati.join(" | ").toStdString();
            EXPECT_TRUE(tagliati[0].endsWith("COSTRUZIONI ELETTROMECCANICHE RIUNITE DEL NORD SRL"));
        }
        if (s == QSize(1024, 768)) EXPECT_TRUE(kvtest::SalvaSchermata(w, "navigatore_nomi"));
        // Without that list, the navigator's width follows the other names.
        f->EdCercaLis->setText("S.P.A.");
        f->EdCercaLisPropertiesButtonClick();
        QApplication::processEvents();
        ASSERT_EQ(f->RigheVisibili().size(), 2);
        EXPECT_EQ(kvtest::CelleTroncate(*t, {TFrameElencoListini::ColSigla, TFrameElencoListini::ColDenominazione,
                                             TFrameElencoListini::ColUltimoAgg}),
                  QStringList());
    }
}

TEST_F(NomiNavigatore, TheClickedListIsBoldOnTheDefaultStyle) {
    TWMainListini w;
    w.resize(1024, 768);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.AttivaPannello(4);
    TFrameElencoListini* f = w.FrameElenco(4);
    ASSERT_NE(f, nullptr);
    QApplication::processEvents();
    QTreeWidget* t = f->GViewElencoListini;
    QTreeWidgetItem* sch = lista(t, "BTI");
    QTreeWidgetItem* bti = lista(t, "GEW");
    ASSERT_TRUE(sch && bti);
    const QRect r = t->visualItemRect(sch);
    QTest::mouseClick(t->viewport(), Qt::LeftButton, Qt::NoModifier,
                      t->visualRect(t->indexFromItem(sch, TFrameElencoListini::ColDenominazione)).center());
    QApplication::processEvents();
    ASSERT_EQ(t->currentItem(), sch);
    ASSERT_TRUE(t->hasFocus());

    const auto stile = kelvara::stili::StileDefault();
    for (int c : {int(TFrameElencoListini::ColSigla), int(TFrameElencoListini::ColDenominazione),
                  int(TFrameElencoListini::ColUltimoAgg)}) {
        const QStyleOptionViewItem a = f->AspettoCella(sch, c);
        EXPECT_TRUE(a.font.bold()) << c;
        EXPECT_FALSE(a.state & QStyle::State_Selected) << c;
        EXPECT_FALSE(a.state & QStyle::State_HasFocus) << c;
        EXPECT_EQ(a.backgroundBrush.color(), stile.sfondo) << c;
        EXPECT_EQ(a.palette.color(QPalette::Text), stile.testo) << c;
        EXPECT_FALSE(f->AspettoCella(bti, c).font.bold()) << c;
    }
    // On the screen: no selection colour anywhere on the row, from the indent to the date.
    const QImage img = t->viewport()->grab().toImage();
    const QColor evidenza = t->palette().color(QPalette::Active, QPalette::Highlight);
    const QColor evidenzaQt = QApplication::palette().color(QPalette::Active, QPalette::Highlight);
    int evidenziati = 0;
    for (int x = 0; x < img.width(); ++x) {
        const QColor p = img.pixelColor(x, r.center().y());
        if (p == evidenzaQt && evidenzaQt != stile.sfondo) ++evidenziati;
    }
    EXPECT_EQ(evidenziati, 0);
    EXPECT_EQ(evidenza, stile.sfondo);
    EXPECT_EQ(img.pixelColor(2, r.center().y()), stile.sfondo);

    // Down moves the bold row to the next list.
    QTest::keyClick(t, Qt::Key_Down);
    QApplication::processEvents();
    ASSERT_NE(t->currentItem(), sch);
    EXPECT_FALSE(f->AspettoCella(sch, TFrameElencoListini::ColDenominazione).font.bold());
    EXPECT_TRUE(f->AspettoCella(t->currentItem(), TFrameElencoListini::ColDenominazione).font.bold());
}

// The same window made narrower and wider again (the user, the window manager fitting it): the
// navigator's width follows while it is the names' own, never past nearly half the window; a
// width the user gave it holds.
TEST_F(NomiNavigatore, TheNavigatorFollowsTheWindowWhileItsWidthIsItsOwn) {
    TWMainListini w;
    w.resize(1366, 768);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.AttivaPannello(4);
    ASSERT_NE(w.FrameElenco(4), nullptr);
    QApplication::processEvents();
    const int larga = w.LarghezzaNavigatore();
    for (const int larghezza : {1024, 900, 1366}) {
        SCOPED_TRACE(larghezza);
        w.resize(larghezza, 768);
        QApplication::processEvents();
        EXPECT_LE(w.LarghezzaNavigatore(), w.width() * 45 / 100);
        if (larghezza == 1366) EXPECT_NEAR(w.LarghezzaNavigatore(), larga, 4) << "grown back to the names";
        else EXPECT_NEAR(w.LarghezzaNavigatore(), std::min(larga, w.width() * 45 / 100), 4);
    }
    // A width of the user's holds whatever the window does.
    w.SetLarghezzaNavigatore(300);
    for (const int larghezza : {1024, 1366}) {
        w.resize(larghezza, 768);
        QApplication::processEvents();
        EXPECT_EQ(w.LarghezzaNavigatore(), 300) << larghezza;
    }
}
