// The start-up window: edition look, reset, and advances paced by the 25 ms timer.
#include "mainwindow/UIntroBrenti.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <gtest/gtest.h>

// Each case builds a window for one edition name. Only the three exact upper-case names get their
// own picture index (0, 1, 2). An unknown, empty or lower-case name gets index -1 and the same
// colours as KORMEL. Size, bar and picture geometry, and the stopped 25 ms timer, are the same for
// every edition.
TEST(IntroBrenti, LookPerEdition) {
    struct Case {
        const char* edition;
        int image;
        QColor begin, end;
    } cases[] = {
        {"BRENTI", 0, QColor(0, 128, 0), QColor(159, 255, 159)},
        {"KORMEL", 1, QColor(128, 0, 0), QColor(248, 171, 163)},
        {"DRAVO", 2, QColor(0, 0, 128), QColor(166, 202, 240)},
        {"ZELVO", -1, QColor(128, 0, 0), QColor(248, 171, 163)},
        {"", -1, QColor(128, 0, 0), QColor(248, 171, 163)},
        {"brenti", -1, QColor(128, 0, 0), QColor(248, 171, 163)},
    };
    for (const auto& c : cases) {
        TWIntroBrenti w(QString::fromLatin1(c.edition));
        EXPECT_EQ(w.indiceImmagine(), c.image) << c.edition;
        EXPECT_EQ(w.coloreInizio(), c.begin) << c.edition;
        EXPECT_EQ(w.coloreFine(), c.end) << c.edition;
        EXPECT_EQ(w.size(), QSize(496, 322));
        EXPECT_EQ(w.PB->geometry(), QRect(0, 300, 496, 22));
        EXPECT_EQ(w.cxImage1->geometry(), QRect(-4, -3, 512, 307));
        EXPECT_FALSE(w.T->isActive());
        EXPECT_EQ(w.T->interval(), 25);
    }
    // The edition pictures differ from each other and from the designed one.
    EXPECT_NE(TWIntroBrenti::ImmagineEdizione(0), TWIntroBrenti::ImmagineEdizione(1));
    EXPECT_NE(TWIntroBrenti::ImmagineEdizione(2), TWIntroBrenti::ImmagineEdizione(-1));
    EXPECT_EQ(TWIntroBrenti::ImmagineEdizione(0).size(), QSize(512, 307));
}

TEST(IntroBrenti, SixteenAdvancesOnFifteenSteps) {
    TWIntroBrenti w(QStringLiteral("BRENTI"));
    w.show();
    w.PB->setValue(7);
    // Azzera sets the value back to 0 even after it was set to 7, and makes 15 the maximum.
    w.Azzera(15);
    EXPECT_EQ(w.PB->value(), 0);
    EXPECT_EQ(w.PB->maximum(), 15);
    QElapsedTimer clock;
    clock.start();
    // Sixteen advances of 1 on a maximum of 15: the value stops at 15 on the sixteenth, and the
    // timer is stopped again after each advance.
    for (int i = 1; i <= 16; ++i) {
        w.Avanza(1);
        EXPECT_EQ(w.PB->value(), std::min(i, 15)) << i;
        EXPECT_FALSE(w.T->isActive());
    }
    // Every advance waited for one tick, also the one on a full bar.
    EXPECT_GE(clock.elapsed(), 16 * 25 - 16);
}

TEST(IntroBrenti, AdvanceWaitsOneTickAndClamps) {
    TWIntroBrenti w(QStringLiteral("DRAVO"));
    w.Azzera(10);
    struct Case {
        int n;
        int expected;
    } cases[] = {{0, 0}, {4, 4}, {-10, 0}, {25, 10}, {0, 10}, {-3, 7}};
    // The cases run in order on one window, so each expected value builds on the one before. 0
    // gives 0; 4 gives 4; -10 stops at 0; 25 stops at the maximum 10; 0 keeps 10; -3 gives 7.
    for (const auto& c : cases) {
        QElapsedTimer clock;
        clock.start();
        w.Avanza(c.n);
        // Even an advance of 0 waits for a tick; 20 leaves a few ms of timer slack below the 25 ms
        // interval.
        EXPECT_GE(clock.elapsed(), 20) << c.n;
        EXPECT_EQ(w.PB->value(), c.expected) << c.n;
    }
}

TEST(IntroBrenti, EventsRunWhileAdvancing) {
    TWIntroBrenti w(QStringLiteral("KORMEL"));
    w.Azzera(15);
    bool ran = false;
    // The zero-delay shot is queued before the advance. It has run by the time Avanza returns, so
    // the wait for the tick runs the event loop.
    QTimer::singleShot(0, [&] { ran = true; });
    w.Avanza(1);
    EXPECT_TRUE(ran);
}
