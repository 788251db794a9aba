// Placement, default request, toolbar rows and the style argument as tables of cases.
#include "mainwindow/UMainListiniGeometria.h"

#include <gtest/gtest.h>

using namespace kv::mainwin;

TEST(Posiziona, RequestsAndDefaults) {
    const Schermo fullHd{1920, 1080, 1920, 1040, 40};
    struct Case {
        RichiestaPosizione r;
        Schermo s;
        QRect expected;
    } cases[] = {
        // All defaults: a band 230 high across the work area, resting on the taskbar.
        {{-1, -1, -1, -1}, fullHd, QRect(0, 810, 1920, 230)},
        // Without a taskbar the band rests on the screen's bottom edge.
        {{-1, -1, -1, -1}, {1280, 1024, 1280, 1024, 0}, QRect(0, 794, 1280, 230)},
        // The default top uses the height just chosen.
        {{-1, 10, 600, 800}, fullHd, QRect(10, 440, 800, 600)},
        // Explicit values are taken as they are while the window stays on the work area.
        {{5, 30, 300, 400}, fullHd, QRect(30, 5, 400, 300)},
        // The wholesaler editions' request in the program.
        {{240, 0, 600, 1920}, fullHd, QRect(0, 240, 1920, 600)},
    };
    for (const auto& c : cases) EXPECT_EQ(CalcolaPosiziona(c.r, c.s), c.expected) << c.expected.y();
}

TEST(Posiziona, TheWindowIsKeptOnTheWorkArea) {
    // 1600 x 1000 at 2x scaling: a screen of 800 x 500 logical pixels, no taskbar.
    const Schermo doppio{800, 500, 800, 500, 0};
    // A panel 30 high across the top of a full-HD screen: the work area starts at 30.
    const Schermo pannello{1920, 1080, 1920, 1050, 30, 0, 30};
    struct Case {
        RichiestaPosizione r;
        Schermo s;
        QRect expected;
    } cases[] = {
        // The wholesaler editions' band of 600 would start 50 above the top edge.
        {RichiestaEdizioneGrossista(doppio, false), doppio, QRect(0, 0, 800, 500)},
        // A negative or too large left stays on the screen.
        {{5, -2, 300, 400}, {1920, 1080, 1920, 1040, 40}, QRect(0, 5, 400, 300)},
        {{100, 1700, 300, 400}, {1920, 1080, 1920, 1040, 40}, QRect(1520, 100, 400, 300)},
        // Below the bottom edge of the work area: moved up onto it.
        {{900, 0, 300, 400}, {1920, 1080, 1920, 1040, 40}, QRect(0, 740, 400, 300)},
        // Under the top panel: moved down below it.
        {{0, 0, 300, 400}, pannello, QRect(0, 30, 400, 300)},
        // The band above the taskbar still rests on it.
        {{-1, -1, -1, -1}, {1920, 1080, 1920, 1040, 40}, QRect(0, 810, 1920, 230)},
        // The extremes of 32 bits (the smallest is a host's "default position"): on the work
        // area, a size below zero empty.
        {{-2147483647 - 1, -2147483647 - 1, 300, 400}, {1920, 1080, 1920, 1040, 40}, QRect(0, 0, 400, 300)},
        {{-2147483647 - 1, -2147483647 - 1, -2147483647 - 1, -2147483647 - 1}, {1920, 1080, 1920, 1040, 40},
         QRect(0, 0, 0, 0)},
        {{2147483647, 2147483647, 2147483647, 2147483647}, {1920, 1080, 1920, 1040, 40}, QRect(0, 0, 1920, 1040)},
    };
    for (const auto& c : cases) EXPECT_EQ(CalcolaPosiziona(c.r, c.s), c.expected) << c.expected.y();
    // Without a screen nothing is clamped.
    EXPECT_EQ(LimitaAreaLavoro(QRect(-5, -5, 10, 10), Schermo{}), QRect(-5, -5, 10, 10));
}

TEST(Posiziona, DefaultRequestRoundsHalvesToEven) {
    struct Case {
        int workW, workH;
        RichiestaPosizione expected;
    } cases[] = {
        {1920, 1040, {231, 15, 578, 1890}}, // 577.8 -> 578
        {1280, 900, {200, 15, 500, 1250}},  // exact
        {1000, 9, {2, 15, 5, 970}},         // 5.0
        {1000, 27, {6, 15, 15, 970}},       // exactly 15
        {1024, 45, {10, 15, 25, 994}},      // exactly 25
        {800, 0, {0, 15, 0, 770}},
    };
    for (const auto& c : cases) {
        Schermo s{c.workW, c.workH, c.workW, c.workH, 0};
        EXPECT_EQ(RichiestaPredefinita(s), c.expected) << c.workH;
    }
    EXPECT_EQ(RichiestaPredefinita({0, 0, 100, 4, 0}).height, 2);   // 2.22
    EXPECT_EQ(RichiestaPredefinita({0, 0, 100, 5, 0}).height, 3);   // 2.78
}

TEST(Posiziona, WholesalerEditionRequest) {
    const Schermo s{1920, 1080, 1920, 1040, 40};
    EXPECT_EQ(RichiestaEdizioneGrossista(s, false), (RichiestaPosizione{240, 0, 600, 1920}));
    EXPECT_EQ(RichiestaEdizioneGrossista(s, true), (RichiestaPosizione{-1, -1, -1, -1}));
    // A small screen gives a negative top, taken as it is.
    EXPECT_EQ(RichiestaEdizioneGrossista({800, 500, 800, 500, 0}, false).top, -50);
}

TEST(BarraMenu, ButtonsOfARow) {
    struct Case {
        int width, height;
        std::vector<bool> visible;
        std::vector<QRect> expected;
    } cases[] = {
        // The wholesaler row on a 1004-pixel toolbar: five buttons 200 wide.
        {1004, 32, {true, true, true, true, true},
         {QRect(2, 0, 200, 32), QRect(203, 0, 200, 32), QRect(404, 0, 200, 32), QRect(605, 0, 200, 32),
          QRect(806, 0, 200, 32)}},
        // The general row with only B7 visible: one button as wide as the toolbar minus 4.
        {1012, 32, {false, true}, {QRect(), QRect(2, 0, 1008, 32)}},
        // Hidden buttons leave no gap.
        {304, 30, {true, false, true}, {QRect(2, 0, 150, 30), QRect(), QRect(153, 0, 150, 30)}},
        // Nothing visible: nothing changes.
        {500, 32, {false, false}, {QRect(), QRect()}},
        // Integer division of the free width.
        {1000, 32, {true, true, true}, {QRect(2, 0, 332, 32), QRect(335, 0, 332, 32), QRect(668, 0, 332, 32)}},
    };
    for (const auto& c : cases) EXPECT_EQ(DisponiBottoni(c.width, c.height, c.visible), c.expected) << c.width;
}

TEST(Avvio, StyleArgument) {
    struct Case {
        const char* text;
        int expected;
    } cases[] = {{"", 9}, {"abc", 9}, {"17", 17}, {"0", 0}, {" 5 ", 5}, {"-3", -3}, {"1.5", 9}, {"12abc", 9}};
    for (const auto& c : cases) EXPECT_EQ(StileDaArgomento(QString::fromLatin1(c.text)), c.expected) << c.text;
}
