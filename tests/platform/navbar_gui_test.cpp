/*
 * Drives a navigation bar of panels through its public calls and checks what it reports: the index
 * each added panel gets, which panel is active, which panels have been activated, the two
 * activation signals and the style it takes.
 */
#include "platform/gui/NavBar.h"

#include <QToolButton>
#include <gtest/gtest.h>

TEST(NavBar, ActivationSignalsAndFirstActivationOnce) {
    kv::NavBar nav;
    EXPECT_EQ(nav.addPanel(QStringLiteral("Listini utente")), 0);
    // A false third argument adds the panel hidden; it still takes the next index.
    EXPECT_EQ(nav.addPanel(QStringLiteral("Listini grossista"), {}, false), 1);
    EXPECT_EQ(nav.addPanel(QStringLiteral("Listini termoidraulica")), 2);
    EXPECT_EQ(nav.count(), 3);
    // No panel is active until one is chosen.
    EXPECT_EQ(nav.activePanel(), -1);
    QList<int> first, activated;
    QObject::connect(&nav, &kv::NavBar::firstActivation, [&](int i) { first << i; });
    QObject::connect(&nav, &kv::NavBar::panelActivated, [&](int i) { activated << i; });

    EXPECT_TRUE(nav.setActivePanel(2));
    EXPECT_TRUE(nav.setActivePanel(2));  // already active: no new signal
    EXPECT_FALSE(nav.setActivePanel(1));  // hidden
    EXPECT_FALSE(nav.setActivePanel(7));
    // A click on panel 0's button activates it just as setActivePanel does, so both signals fire
    // for it.
    nav.panelButton(0)->click();
    EXPECT_TRUE(nav.setActivePanel(2));

    // firstActivation fires once per panel: activating 2 again adds only to panelActivated.
    EXPECT_EQ(first, (QList<int>{2, 0}));
    EXPECT_EQ(activated, (QList<int>{2, 0, 2}));
    EXPECT_EQ(nav.activePanel(), 2);
    EXPECT_TRUE(nav.panelButton(2)->isChecked());
    EXPECT_FALSE(nav.panelButton(0)->isChecked());
    EXPECT_FALSE(nav.wasActivated(1));
    EXPECT_NE(nav.panelPage(2), nav.panelPage(0));
}

TEST(NavBar, HidingTheActivePanelMovesToTheFirstVisibleAndStyleIsSettable) {
    kv::NavBar nav;
    nav.addPanel(QStringLiteral("A"), {}, false);
    nav.addPanel(QStringLiteral("B"));
    nav.addPanel(QStringLiteral("C"));
    ASSERT_TRUE(nav.setActivePanel(2));
    // Panel 0 is hidden, so the active panel moves to 1, the first visible one.
    nav.setPanelVisible(2, false);
    EXPECT_EQ(nav.activePanel(), 1);
    EXPECT_FALSE(nav.isPanelVisible(2));
    nav.setPanelVisible(0, true);
    EXPECT_TRUE(nav.setActivePanel(0));
    nav.setPanelCaption(0, QStringLiteral("A2"));
    EXPECT_EQ(nav.panelCaption(0), "A2");

    // Index 5 gives this name in kvStyleName and a non-empty style sheet.
    nav.setStyleIndex(5);
    EXPECT_EQ(nav.styleIndex(), 5);
    EXPECT_EQ(nav.property("kvStyleName").toString(), "Office2007Obsidian");
    EXPECT_FALSE(nav.styleSheet().isEmpty());
}
