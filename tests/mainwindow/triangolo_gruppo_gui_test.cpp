// A click on a group row's triangle in the search grid grouped by "Descr. fam. sco." (offscreen,
// real database): where the triangle is drawn (found in the grid's picture), a click opens the
// closed group and a second one closes it, also with the grid scrolled to the right; a click on
// the row's caption only makes the row current.
#include "database/UDMQuillon.h"
#include "mainwindow/UFrameRicercaSuListino.h"
#include "mainwindow/UMainListini.h"
#include "platform/data/SqlQuery.h"
#include "platform/gui/GridQueryModel.h"
#include "platform/gui/GridView.h"
#include "tests/support/ArticleFixture.h"
#include "tests/support/GruppoDiProva.h"
#include "tests/support/TestDatabase.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QScrollBar>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <functional>

namespace {

const QString kGruppo = QStringLiteral("LISTINO_TRI");

class TriangoloGruppo : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_NO_FATAL_FAILURE(kvtest::NuovoDatabaseConGruppo(db_, kGruppo));
        kvtest::OpzioniArticoli o;
        o.quanti = 60;
        o.sigle = {"ABB"};
        QString errore;
        ASSERT_TRUE(kvtest::ScriviArticoli(db_->db(), kvtest::GeneraArticoli(kGruppo, o), &errore)) << errore.toStdString();
        kv::SqlQuery q(db_->db(), "UPDATE " + kvtest::TabellaPartizione(kGruppo, "ABB") +
                                      " SET FAMSCO = 'Famiglia ' || COD_FAMSCO");
        ASSERT_TRUE(q.exec()) << q.lastError().toStdString();
    }
    static void TearDownTestSuite() { delete db_; }
    void SetUp() override { kvtest::AzzeraSelezione(*db_, kGruppo); }
    static kvtest::TestDatabase* db_;
};
kvtest::TestDatabase* TriangoloGruppo::db_ = nullptr;

// The triangle of a group row as the grid draws it: the pixels at the left of the row's shown
// part that differ from the row's background, and their middle.
QPoint triangolo(kv::GridView* v, int riga) {
    const QImage img = v->viewport()->grab().toImage();
    const qreal dpr = img.devicePixelRatio();
    const QRect r = v->visualRect(v->gridModel()->index(riga, 0)).intersected(v->viewport()->rect());
    if (r.isEmpty()) return {};
    const QColor sfondo = img.pixelColor(int((r.right() - 2) * dpr), int((r.top() + 2) * dpr));
    QRect trovato;
    // Only the first pixels: the caption begins after the triangle.
    for (int x = r.left(); x < r.left() + 18; ++x)
        for (int y = r.top() + 1; y < r.bottom(); ++y) {
            const QColor c = img.pixelColor(int(x * dpr), int(y * dpr));
            if (std::abs(c.red() - sfondo.red()) + std::abs(c.green() - sfondo.green()) + std::abs(c.blue() - sfondo.blue()) > 90)
                trovato = trovato.united(QRect(x, y, 1, 1));
        }
    return trovato.isNull() ? QPoint() : trovato.center();
}

void clic(kv::GridView* v, const QPoint& p) {
    for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent e(t, QPointF(p), v->viewport()->mapToGlobal(QPointF(p)), Qt::LeftButton,
                      t == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(v->viewport(), &e);
    }
    QApplication::processEvents();
}

// The rows shown under a group row (until the next group row).
int righeSotto(kv::QueryGridModel* m, int gruppo) {
    int n = 0;
    for (int r = gruppo + 1; r < m->rowCount() && !m->isGroupRow(r); ++r) ++n;
    return n;
}

} // namespace

TEST_F(TriangoloGruppo, AClickOnTheTriangleOpensAndClosesTheGroupAClickOnTheCaptionDoesNot) {
    TWMainListini w;
    w.resize(900, 600);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    TFrameRicercaSuListino* f = w.Interroga(kGruppo, "ABB");
    ASSERT_NE(f, nullptr);
    kv::GridView* v = f->GView;
    kv::QueryGridModel* m = f->Modello;
    ASSERT_TRUE(v->groupBy("FAMSCO"));
    QApplication::processEvents();
    const int g = m->groupRowOf("Famiglia F2");
    ASSERT_GE(g, 0);
    ASSERT_EQ(righeSotto(m, g), 0) << "groups start closed";

    const struct {
        const char* dove;
        std::function<void()> prima; // how the grid is before the click
        bool sulTriangolo;
        bool aperto; // the group after the click
    } casi[] = {
        {"on the caption", [] {}, false, false},
        {"on the triangle", [] {}, true, true},
        {"on the triangle again", [] {}, true, false},
        {"on the triangle, scrolled right", [v] { v->horizontalScrollBar()->setValue(v->horizontalScrollBar()->maximum()); },
         true, true},
        {"on the caption, scrolled right", [] {}, false, true},
    };
    ASSERT_GT(v->horizontalScrollBar()->maximum(), 0) << "the grid must scroll sideways for the last cases";
    for (const auto& c : casi) {
        SCOPED_TRACE(c.dove);
        c.prima();
        QApplication::processEvents();
        const int riga = m->groupRowOf("Famiglia F2");
        const QRect r = v->visualRect(m->index(riga, 0)).intersected(v->viewport()->rect());
        QPoint dove;
        if (c.sulTriangolo) {
            dove = triangolo(v, riga);
            ASSERT_FALSE(dove.isNull()) << "no triangle drawn";
        } else {
            dove = QPoint(r.left() + r.width() / 2, r.center().y());
        }
        clic(v, dove);
        const int ora = m->groupRowOf("Famiglia F2");
        EXPECT_EQ(righeSotto(m, ora) > 0, c.aperto);
        if (c.aperto) {
            EXPECT_EQ(righeSotto(m, ora), m->groupSize(ora));
        }
        EXPECT_EQ(v->currentIndex().row(), ora) << "the group row is the current row";
    }
}
