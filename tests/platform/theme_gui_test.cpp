/*
 * Applies themes to widget trees with SettaGrafica and reads back the "kvStyleName" and "kvStyler"
 * properties it leaves. Stili carries five indexes: deriveStyles fills stile2 to stile5 from
 * stile1 by a table, so one index chooses the looks of menus, toolbars, pagers, status bars,
 * navigation bars and panels. The tests build a window of every kind of component, apply an index,
 * and check names, edit heights and fonts, the refresh-button rule, and panel captions. Frames and
 * dialogs nested in the tree are skipped, and they style themselves with the same call.
 */
#include "platform/gui/NavBar.h"
#include "platform/gui/Panel.h"
#include "platform/gui/Theme.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using kv::Stili;

namespace {

// Gives an empty string when the theme set no name on the object.
QString styleOf(const QObject* o) { return o->property("kvStyleName").toString(); }

// A window with one component of every kind, some of them nested in plain containers.
struct Window {
    QMainWindow w;
    QMenu* menu;
    QToolBar* toolbar;
    QTabWidget* pager;
    kv::Panel* panel;
    kv::NavBar* nav;
    QLineEdit* edit;
    QSpinBox* spin;
    QComboBox* combo;
    QDateEdit* date;

    // Most editors sit in a plain inner widget, and the line edit sits in the panel's body, so
    // styling must reach nested children.
    Window() {
        menu = w.menuBar()->addMenu(QStringLiteral("File"));
        toolbar = w.addToolBar(QStringLiteral("main"));
        // Called only to create the status bar, so its styler has something to name.
        w.statusBar();
        auto* central = new QWidget(&w);
        auto* inner = new QWidget(central);  // a plain container: its children are the window's too
        auto* layout = new QVBoxLayout(inner);
        pager = new QTabWidget(inner);
        panel = new kv::Panel(inner);
        panel->setCaption(QStringLiteral("Ricerca"));
        nav = new kv::NavBar(inner);
        edit = new QLineEdit(panel->body());
        spin = new QSpinBox(inner);
        combo = new QComboBox(inner);
        combo->setEditable(true);
        date = new QDateEdit(inner);
        // Casts give the initializer list a single element type.
        for (QWidget* x : {static_cast<QWidget*>(pager), static_cast<QWidget*>(panel), static_cast<QWidget*>(nav),
                           static_cast<QWidget*>(spin), static_cast<QWidget*>(combo), static_cast<QWidget*>(date)})
            layout->addWidget(x);
        w.setCentralWidget(central);
    }
};

// Sets stile1 and lets deriveStyles fill the rest, starting from start. For an index outside the
// table, the other four come from start unchanged.
Stili derived(int index, Stili start = Stili{}) {
    start.stile1 = index;
    kv::theme::deriveStyles(start);
    return start;
}

} // namespace

TEST(Theme, DerivedStylesFollowTheTableAndOtherIndexesKeepThem) {
    struct Case {
        int s1, s2, s3, s4, s5;
    };
    // Each row gives stile1 and the four indexes derived from it. For example 9 gives 5, 5, 14, 5,
    // and 18 gives 7, 15, 14, 14.
    const Case rows[] = {{0, 3, 6, 6, 6},      {1, 10, 7, 7, 7},     {5, 2, 2, 2, 2},     {8, 4, 4, 4, 4},
                         {9, 5, 5, 14, 5},     {10, 9, 7, 7, 7},     {14, 8, 11, 10, 10}, {15, 10, 12, 11, 11},
                         {16, 11, 13, 12, 12}, {17, 12, 14, 13, 13}, {18, 7, 15, 14, 14}, {19, 14, 16, 15, 15}};
    for (const Case& c : rows) {
        const Stili s = derived(c.s1);
        EXPECT_EQ(s.stile2, c.s2) << c.s1;
        EXPECT_EQ(s.stile3, c.s3) << c.s1;
        EXPECT_EQ(s.stile4, c.s4) << c.s1;
        EXPECT_EQ(s.stile5, c.s5) << c.s1;
    }
    const Stili before = derived(9);
    // Indexes missing from the table, including -1 and 1000, change only stile1.
    for (int other : {2, 3, 4, 6, 7, 11, 12, 13, 20, -1, 1000}) {
        const Stili s = derived(other, before);
        EXPECT_EQ(s.stile1, other);
        EXPECT_EQ(s.stile2, before.stile2) << other;
        EXPECT_EQ(s.stile3, before.stile3) << other;
        EXPECT_EQ(s.stile4, before.stile4) << other;
        EXPECT_EQ(s.stile5, before.stile5) << other;
    }
}

TEST(Theme, EveryStylerPositionHasANameALookAndAStyleSheet) {
    using S = kv::theme::Styler;
    // Each styler is paired with the count of its positions. Position count is one past the end
    // and must give an empty name, and position -1 gives look -1.
    const std::pair<S, int> lists[] = {{S::Panel, 20}, {S::Menu, 15}, {S::ToolBar, 17},
                                       {S::Pager, 16}, {S::StatusBar, 16}, {S::NavBar, 16}};
    for (auto [styler, size] : lists) {
        for (int i = 0; i < size; ++i) {
            EXPECT_FALSE(kv::theme::styleName(styler, i).isEmpty());
            EXPECT_GE(kv::theme::lookOf(styler, i), 0);
            EXPECT_FALSE(kv::theme::styleSheet(styler, i).isEmpty());
        }
        EXPECT_TRUE(kv::theme::styleName(styler, size).isEmpty());
        EXPECT_EQ(kv::theme::lookOf(styler, -1), -1);
    }
    // Names line up with the looks they stand for.
    EXPECT_EQ(kv::theme::lookOf(S::Menu, 5), 9);     // osOffice2007Obsidian
    // Index 18 derives stile3 = 15, and ToolBar position 15 is look 18. That matches the toolbar
    // name expected in the index-18 test.
    EXPECT_EQ(kv::theme::lookOf(S::ToolBar, 15), 18);  // bsOffice2010Silver
    EXPECT_STREQ(kv::theme::look(9).name, "Office2007Obsidian");
}

TEST(Theme, DefaultIndexNineGivesObsidianAndASilverPager) {
    Window win;
    kv::SettaGrafica(&win.w, derived(9));
    EXPECT_EQ(styleOf(win.w.menuBar()), "osOffice2007Obsidian");
    EXPECT_EQ(styleOf(win.menu), "osOffice2007Obsidian");
    EXPECT_EQ(styleOf(win.toolbar), "bsOffice2007Obsidian");
    // The theme also makes the toolbar fixed.
    EXPECT_FALSE(win.toolbar->isMovable());
    EXPECT_EQ(styleOf(win.pager), "psOffice2010Silver");
    EXPECT_EQ(win.pager->property("kvTabStartMargin").toInt(), 0);
    EXPECT_EQ(styleOf(win.w.statusBar()), "Office2007Obsidian");
    EXPECT_EQ(win.nav->styleIndex(), 5);
    EXPECT_EQ(styleOf(win.nav), "Office2007Obsidian");
    EXPECT_EQ(styleOf(win.panel), "psOffice2007Obsidian");
    EXPECT_FALSE(win.w.menuBar()->styleSheet().isEmpty());
}

TEST(Theme, IndexEighteenSplitsMenusAndToolbars) {
    Window win;
    // Index 18 gives menus a 2007 Silver look but toolbars a 2010 Silver one.
    kv::SettaGrafica(&win.w, derived(18));
    EXPECT_EQ(styleOf(win.menu), "osOffice2007Silver");
    EXPECT_EQ(styleOf(win.toolbar), "bsOffice2010Silver");
}

TEST(Theme, IndexThreeRestylesOnlyThePanels) {
    Window win;
    const Stili nine = derived(9);
    kv::SettaGrafica(&win.w, nine);
    // Only stile1 differs from nine, and only the panels change, so the panel look follows stile1.
    kv::SettaGrafica(&win.w, derived(3, nine));
    EXPECT_EQ(styleOf(win.panel), "psClassic");
    EXPECT_EQ(styleOf(win.menu), "osOffice2007Obsidian");
    EXPECT_EQ(styleOf(win.toolbar), "bsOffice2007Obsidian");
    EXPECT_EQ(styleOf(win.pager), "psOffice2010Silver");
    EXPECT_EQ(styleOf(win.w.statusBar()), "Office2007Obsidian");
}

TEST(Theme, EditBoxesTakeHeight21AndTheirInnerPartsAreLeftAlone) {
    Window win;
    // Asks for a maximum height of 12, below the 16 pixels needed for the normal font.
    auto* tiny = new QLineEdit(win.w.centralWidget());
    tiny->setMaximumHeight(12);
    const qreal normalPt = tiny->font().pointSizeF();
    kv::SettaGrafica(&win.w, derived(9));
    for (QWidget* e : {static_cast<QWidget*>(win.edit), static_cast<QWidget*>(win.spin),
                       static_cast<QWidget*>(win.combo), static_cast<QWidget*>(win.date)}) {
        // Edits, spin boxes, editable combos and date edits all get height 21, including the line
        // edit inside the panel's body.
        EXPECT_EQ(e->maximumHeight(), 21) << e->metaObject()->className();
        EXPECT_EQ(e->property("kvStyler").toString(), "edit");
    }
    // The ordinary edit keeps a size other than the small 7 pt.
    EXPECT_NE(win.edit->font().pointSize(), 7);
    // An edit that cannot reach 16 pixels gets the small font.
    EXPECT_EQ(tiny->maximumHeight(), 12);
    EXPECT_EQ(tiny->font().pointSize(), 7);
    EXPECT_NE(normalPt, 7.0);
    // The line edits inside a spin box and a combo box belong to those editors.
    for (QLineEdit* inner : win.spin->findChildren<QLineEdit*>()) EXPECT_FALSE(inner->property("kvStyler").isValid());
    ASSERT_NE(win.combo->lineEdit(), nullptr);
    EXPECT_FALSE(win.combo->lineEdit()->property("kvStyler").isValid());
}

TEST(Theme, RefreshButtonRuleMatchesTheNamePrefixInAnyCase) {
    struct Case {
        const char* name;
        bool refresh;
    };
    // Names that start with "bquery" in any case follow the rule. "BQUER" is too short, and
    // "xbQuery" has the prefix not at the start.
    const Case cases[] = {{"bQuery", true}, {"BQUERY1", true}, {"bqueryLis", true},
                          {"BQUER", false}, {"xbQuery", false}, {"", false}};
    QWidget w;
    std::vector<QAbstractButton*> buttons;
    for (const Case& c : cases) {
        // Push buttons and tool buttons alternate, so the rule is checked on both kinds.
        QAbstractButton* b = buttons.size() % 2 ? static_cast<QAbstractButton*>(new QToolButton(&w))
                                                : static_cast<QAbstractButton*>(new QPushButton(&w));
        b->setObjectName(QString::fromLatin1(c.name));
        b->setText(QStringLiteral("Cerca"));
        buttons.push_back(b);
    }
    kv::SettaGrafica(&w, derived(9));
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        const Case& c = cases[i];
        if (c.refresh) {
            // A matched button loses its text and gets an icon and the "Refresh query" tooltip,
            // and kvShowHint is false.
            EXPECT_TRUE(buttons[i]->text().isEmpty()) << c.name;
            EXPECT_EQ(buttons[i]->toolTip(), "Refresh query") << c.name;
            EXPECT_FALSE(buttons[i]->icon().isNull()) << c.name;
            EXPECT_FALSE(buttons[i]->property("kvShowHint").toBool()) << c.name;
        } else {
            EXPECT_EQ(buttons[i]->text(), "Cerca") << c.name;
            EXPECT_TRUE(buttons[i]->toolTip().isEmpty()) << c.name;
        }
    }
}

TEST(Theme, PanelCaptionSettingsOnlyWhenTheCaptionIsVisible) {
    QWidget w;
    auto* shown = new kv::Panel(&w);
    auto* hidden = new kv::Panel(&w);
    // Every caption setting is changed on the hidden panel, so any change the theme makes would
    // show.
    hidden->setCaptionVisible(false);
    hidden->setCaptionHeight(30);
    hidden->setCaptionIndent(9);
    hidden->setCaptionColor(QColor(Qt::red));
    QFont big = hidden->captionFont();
    big.setPointSize(14);
    hidden->setCaptionFont(big);

    kv::SettaGrafica(&w, derived(9));
    // A visible caption gets height 16, indents of 2, a bold 6 pt font, and a colour equal to its
    // gradient end.
    EXPECT_EQ(shown->captionHeight(), 16);
    EXPECT_EQ(shown->captionIndent(), 2);
    EXPECT_EQ(shown->captionTopIndent(), 2);
    EXPECT_TRUE(shown->captionFont().bold());
    EXPECT_EQ(shown->captionFont().pointSize(), 6);
    EXPECT_EQ(shown->captionColor(), shown->captionGradientEnd());

    EXPECT_EQ(styleOf(hidden), "psOffice2007Obsidian");  // the panel styler still applies
    EXPECT_EQ(hidden->captionHeight(), 30);
    EXPECT_EQ(hidden->captionIndent(), 9);
    EXPECT_EQ(hidden->captionColor(), QColor(Qt::red));
    EXPECT_EQ(hidden->captionFont().pointSize(), 14);
}

TEST(Theme, FramesAndOtherWindowsStyleThemselves) {
    QWidget w;
    auto* frame = new QWidget(&w);
    frame->setObjectName(QStringLiteral("FRAME_ELENCO_TERMO"));
    auto* frameBar = new QToolBar(frame);
    // The line edit sits two levels deep, so the skip covers the frame's whole subtree.
    auto* frameEdit = new QLineEdit(new QWidget(frame));  // deep inside the frame
    auto* marked = new QWidget(&w);
    // markAsFrame makes an unnamed widget count as a frame too. The refresh rule then leaves its
    // BQUERY button's text alone.
    kv::markAsFrame(marked);
    auto* markedButton = new QPushButton(QStringLiteral("x"), marked);
    markedButton->setObjectName(QStringLiteral("BQUERY"));
    auto* dialog = new QDialog(&w);
    auto* dialogBar = new QToolBar(dialog);
    auto* ownBar = new QToolBar(&w);

    kv::SettaGrafica(&w, derived(9));
    EXPECT_EQ(styleOf(ownBar), "bsOffice2007Obsidian");
    EXPECT_FALSE(frameBar->property("kvStyler").isValid());
    EXPECT_FALSE(frameEdit->property("kvStyler").isValid());
    EXPECT_EQ(markedButton->text(), "x");
    // Dialogs parented to the window are skipped like frames.
    EXPECT_FALSE(dialogBar->property("kvStyler").isValid());

    // The frame styles itself with the same call.
    kv::SettaGrafica(frame, derived(18));
    EXPECT_EQ(styleOf(frameBar), "bsOffice2010Silver");
    EXPECT_EQ(frameEdit->maximumHeight(), 21);
}
