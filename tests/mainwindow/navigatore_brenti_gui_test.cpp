// The wholesaler edition's navigator: folded into its bar at the first activation, and opened
// again by a click on the bar as wide as the brand names need (up to nearly half the window),
// whatever the window did meanwhile.
#include "database/UDMQuillon.h"
#include "mainwindow/UFrameElencoListini.h"
#include "mainwindow/UMainListini.h"
#include "platform/data/SqlQuery.h"
#include "tests/support/Schermate.h"
#include "tests/support/TestDatabase.h"

#include <QApplication>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace {

TEST(NavigatoreBrenti, OpenedFromItsBarItShowsTheBrandNamesWhole) {
    kvtest::TestDatabase db(QStringLiteral("BRENTI"));
    ASSERT_TRUE(db.valid()) << db.error().toStdString();
    const char* righe[][2] = {{"CTV", "CAVITALIA SPA"},
                              {"EMP", "ELETTROMECCANICA PADANA SPA"},
                              {"LUV", "LUMIVERDE ILLUMINAZIONE SRL"},
                              {"SCH", "SCHNEIDER ELECTRIC S.P.A."}};
    for (const auto& r : righe) {
        kv::SqlQuery q(db.db(), QStringLiteral("INSERT INTO ELENCOLIS (GRUPPO, SIGLA, DENOMINAZIONE, ULTIMOAGGIORNAMENTO) "
                                               "VALUES ('LISTINO_BRENTI', :S, :D, :U)"));
        q.bindValue(QStringLiteral("S"), QString::fromLatin1(r[0]));
        q.bindValue(QStringLiteral("D"), QString::fromLatin1(r[1]));
        q.bindValue(QStringLiteral("U"), QDate(2026, 12, 1));
        ASSERT_TRUE(q.exec()) << q.lastError().toStdString();
    }
    TWMainListini w;
    w.resize(1024, 600);
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    QApplication::processEvents();
    ASSERT_TRUE(w.NavigatoreCollassato()) << "folded at the first activation";
    // The window changes size while the navigator is folded (the window manager fits it).
    w.resize(1010, 600);
    QApplication::processEvents();
    QTest::mouseClick(w.NavigatoreChiuso, Qt::LeftButton);
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    ASSERT_FALSE(w.NavigatoreCollassato());
    TFrameElencoListini* f = w.FrameElenco(5);
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(f->isVisible());
    EXPECT_LE(w.LarghezzaNavigatore(), w.width() * 45 / 100);
    EXPECT_EQ(kvtest::CelleTroncate(*f->GViewElencoListini, {TFrameElencoListini::ColSigla, TFrameElencoListini::ColDenominazione,
                                                             TFrameElencoListini::ColUltimoAgg}),
              QStringList());
}

} // namespace
