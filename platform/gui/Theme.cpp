// The theme table: the names of each styler's positions, the looks they stand for, and the
// palettes and style sheets made from a look.
#include "platform/gui/Theme.h"

#include <array>

namespace kv::theme {
namespace {

// Panel style names in look order: position n here is look n of the table below, which is why
// lookOf returns a Panel index unchanged. For example, 4 is psOffice2003Blue and look
// Office2003Blue.
const char* const kPanelNames[] = {
    "psXP", "psFlat", "psTMS", "psClassic", "psOffice2003Blue", "psOffice2003Olive", "psOffice2003Silver",
    "psOffice2003Classic", "psOffice2007Luna", "psOffice2007Obsidian", "psWhidbey", "psWindowsXP", "psCustom",
    "psOffice2007Silver", "psWindowsVista", "psWindows7", "psTerminal", "psOffice2010Blue", "psOffice2010Silver",
    "psOffice2010Black"};
// Menu style names. Their order differs from the look table, so kMenuLooks gives each position's
// look: position 3, osOfficeXP, maps to look 0, XP.
const char* const kMenuNames[] = {
    "osOffice2003Blue", "osOffice2003Silver", "osOffice2003Olive", "osOfficeXP", "osOffice2007Luna",
    "osOffice2007Obsidian", "osCustom", "osOffice2007Silver", "osVista", "osWhidbey", "osWindows7", "osTerminal",
    "osOffice2010Blue", "osOffice2010Silver", "osOffice2010Black"};
// Toolbar style names, 17 of them, paired one by one with kToolBarLooks.
const char* const kToolBarNames[] = {
    "bsOffice2003Blue", "bsOffice2003Silver", "bsOffice2003Olive", "bsOffice2003Classic", "bsOffice2007Luna",
    "bsOffice2007Obsidian", "bsWindowsXP", "bsWhidbeyStyle", "bsCustom", "bsOffice2007Silver", "bsOfficeXP",
    "bsWindowsVista", "bsWindows7", "bsTerminal", "bsOffice2010Blue", "bsOffice2010Silver", "bsOffice2010Black"};

// Page control, status bar and navigation bar share one list.
const char* const kPagerNames[] = {
    "Office2003Blue", "Office2003Silver", "Office2003Olive", "Office2003Classic", "Office2007Luna",
    "Office2007Obsidian", "WindowsXP", "Whidbey", "Custom", "Office2007Silver", "WindowsVista", "Windows7",
    "Terminal", "Office2010Blue", "Office2010Silver", "Office2010Black"};

// Looks (positions of the panel list) of each styler's positions.
const int kMenuLooks[] = {4, 6, 5, 0, 8, 9, 12, 13, 14, 10, 15, 16, 17, 18, 19};
// One entry per toolbar name: position 6, bsWindowsXP, maps to look 11, WindowsXP, and position
// 10, bsOfficeXP, maps to look 0.
const int kToolBarLooks[] = {4, 6, 5, 7, 8, 9, 11, 10, 12, 13, 0, 14, 15, 16, 17, 18, 19};
// One entry per name in the list shared by the pager, the status bar and the navigation bar;
// position 4, Office2007Luna, maps to look 8.
const int kPagerLooks[] = {4, 6, 5, 7, 8, 9, 11, 10, 12, 13, 14, 15, 16, 17, 18, 19};

// QColor::fromRgb ignores the top byte of a QRgb, so the 0xRRGGBB literals below give opaque
// colours.
QColor c(unsigned rgb) { return QColor::fromRgb(rgb); }

// Built once, on the first call, as a function-local static; every later call returns the same
// table.
const std::array<Look, kLookCount>& looks() {
    // The initializers fill Look's members by position, so a colour's column decides which field
    // it becomes. The header row names the columns in that order, and the rows follow the
    // panel-list order.
    static const std::array<Look, kLookCount> table = {{
        // name                 panel          border         caption start/end/text          bar start/end/text             highlight/text              page/tab
        {"XP", c(0xECE9D8), c(0xACA899), c(0x0054E3), c(0x3D95FF), c(0xFFFFFF), c(0xF6F6F2), c(0xDCD8C6), c(0x000000), c(0x316AC5), c(0xFFFFFF), c(0xF7F6F0), c(0xFFFFFF)},
        {"Flat", c(0xF0F0F0), c(0xA0A0A0), c(0x808080), c(0xA0A0A0), c(0xFFFFFF), c(0xF0F0F0), c(0xF0F0F0), c(0x000000), c(0x3399FF), c(0xFFFFFF), c(0xF0F0F0), c(0xFFFFFF)},
        {"TMS", c(0xE4ECF7), c(0x7A96DF), c(0x7A96DF), c(0xA8C0F0), c(0xFFFFFF), c(0xFFFFFF), c(0xD4DFF0), c(0x000000), c(0x6A8CCB), c(0xFFFFFF), c(0xEEF3FB), c(0xFFFFFF)},
        {"Classic", c(0xD4D0C8), c(0x808080), c(0x0A246A), c(0xA6CAF0), c(0xFFFFFF), c(0xD4D0C8), c(0xD4D0C8), c(0x000000), c(0x0A246A), c(0xFFFFFF), c(0xD4D0C8), c(0xE4E0D8)},
        {"Office2003Blue", c(0xC3DAF9), c(0x002D96), c(0x5986D6), c(0x1F4BA0), c(0xFFFFFF), c(0xE3EFFF), c(0x7BA2E7), c(0x000000), c(0xFFEEC2), c(0x000000), c(0xDCE8FB), c(0xFFFFFF)},
        {"Office2003Olive", c(0xF2F1E4), c(0x758D5E), c(0xB0C28C), c(0x60774D), c(0xFFFFFF), c(0xFFFFED), c(0xB5C48D), c(0x000000), c(0xFFEEC2), c(0x000000), c(0xF4F3E6), c(0xFFFFFF)},
        {"Office2003Silver", c(0xF1F1F1), c(0x7C7C94), c(0xA8A7BE), c(0x7C7C94), c(0xFFFFFF), c(0xF9F9FF), c(0x9B9AB8), c(0x000000), c(0xFFEEC2), c(0x000000), c(0xEEEEF4), c(0xFFFFFF)},
        {"Office2003Classic", c(0xF7F6F3), c(0x808080), c(0x808080), c(0xB0B0B0), c(0xFFFFFF), c(0xF9F8F7), c(0xD6D3CE), c(0x000000), c(0xB6BDD2), c(0x000000), c(0xF5F4F2), c(0xFFFFFF)},
        {"Office2007Luna", c(0xBFDBFF), c(0x8DB2E3), c(0xD6E8FF), c(0xA3C3F5), c(0x15428B), c(0xE3EFFF), c(0xB6D0F3), c(0x15428B), c(0xFFE48A), c(0x000000), c(0xD5E4F7), c(0xFFFFFF)},
        {"Office2007Obsidian", c(0xC9CCD1), c(0x2B2B2B), c(0x4F4F4F), c(0x2B2B2B), c(0xFFFFFF), c(0x5E5E5E), c(0x3A3A3A), c(0xFFFFFF), c(0xFFD966), c(0x000000), c(0xD7D9DD), c(0xFFFFFF)},
        {"Whidbey", c(0xF5F4F0), c(0x7F9DB9), c(0xD8D5C7), c(0xB8B5A5), c(0x000000), c(0xFAFAF8), c(0xD8D5C7), c(0x000000), c(0xC1D2EE), c(0x000000), c(0xF7F6F3), c(0xFFFFFF)},
        {"WindowsXP", c(0xECE9D8), c(0xACA899), c(0x0A5FDB), c(0x3A8AF0), c(0xFFFFFF), c(0xFEFEFB), c(0xE2DFD0), c(0x000000), c(0x316AC5), c(0xFFFFFF), c(0xF4F3EE), c(0xFFFFFF)},
        {"Custom", c(0xFFFFFF), c(0xB0B0B0), c(0x6E6E6E), c(0x9A9A9A), c(0xFFFFFF), c(0xFFFFFF), c(0xE8E8E8), c(0x000000), c(0xCCE4F7), c(0x000000), c(0xFAFAFA), c(0xFFFFFF)},
        {"Office2007Silver", c(0xE6E9ED), c(0xA5ACB5), c(0xF3F4F6), c(0xC9CDD4), c(0x333333), c(0xF8F8F9), c(0xD0D4DB), c(0x333333), c(0xFFE48A), c(0x000000), c(0xEDEFF2), c(0xFFFFFF)},
        {"WindowsVista", c(0xF0F0F0), c(0xA0AFC3), c(0xE6F0FA), c(0xB9D1EA), c(0x1E395B), c(0xFDFDFD), c(0xD9E4EE), c(0x1E395B), c(0xCDE6F7), c(0x000000), c(0xF3F6FA), c(0xFFFFFF)},
        {"Windows7", c(0xF0F0F0), c(0xA0AFC3), c(0xFAFBFD), c(0xDCE6F4), c(0x1E395B), c(0xFFFFFF), c(0xE5EEF9), c(0x1E395B), c(0xCDE6F7), c(0x000000), c(0xF5F8FC), c(0xFFFFFF)},
        {"Terminal", c(0xC0C0C0), c(0x000000), c(0x000080), c(0x000080), c(0xFFFFFF), c(0xC0C0C0), c(0xC0C0C0), c(0x000000), c(0x000080), c(0xFFFFFF), c(0xC0C0C0), c(0xFFFFFF)},
        {"Office2010Blue", c(0xCFDDEE), c(0x8BA0BC), c(0xE6EEF8), c(0xC5D6EC), c(0x1E395B), c(0xF0F5FB), c(0xCFDDEE), c(0x1E395B), c(0xFCE69B), c(0x000000), c(0xE2EBF6), c(0xFFFFFF)},
        {"Office2010Silver", c(0xE9EDF1), c(0xA7ABB0), c(0xFFFFFF), c(0xDBDFE4), c(0x3B3B3B), c(0xFFFFFF), c(0xE2E6EB), c(0x3B3B3B), c(0xFCE69B), c(0x000000), c(0xF1F3F6), c(0xFFFFFF)},
        {"Office2010Black", c(0x6A6A6A), c(0x2F2F2F), c(0x8B8B8B), c(0x4F4F4F), c(0xFFFFFF), c(0x7D7D7D), c(0x545454), c(0xFFFFFF), c(0xFCE69B), c(0x000000), c(0xB8B8B8), c(0xE0E0E0)},
    }};
    return table;
}

// Element count of a built-in array, taken from its type at compile time; passing a pointer
// instead of an array does not compile.
template <typename T, std::size_t N>
constexpr int count(const T (&)[N]) {
    return int(N);
}

// Qt style sheet gradient from a to b. The default runs top to bottom (x2:0, y2:1); with vertical
// false it runs left to right (x2:1, y2:0). Colours are written as QColor::name gives them.
QString grad(const QColor& a, const QColor& b, bool vertical = true) {
    return QStringLiteral("qlineargradient(x1:0, y1:0, x2:%1, y2:%2, stop:0 %3, stop:1 %4)")
        .arg(vertical ? 0 : 1)
        .arg(vertical ? 1 : 0)
        .arg(a.name(), b.name());
}

} // namespace

// Negative indices, and indices past the end of the styler's list, give an empty string.
QString styleName(Styler styler, int index) {
    if (index < 0) return {};
    switch (styler) {
    case Styler::Panel: return index < count(kPanelNames) ? QString::fromLatin1(kPanelNames[index]) : QString();
    case Styler::Menu: return index < count(kMenuNames) ? QString::fromLatin1(kMenuNames[index]) : QString();
    case Styler::ToolBar: return index < count(kToolBarNames) ? QString::fromLatin1(kToolBarNames[index]) : QString();
    case Styler::Pager:
        // Pager names come from the plain list but carry a ps prefix, so index 0 gives
        // psOffice2003Blue, while the status and navigation bars get Office2003Blue.
        return index < count(kPagerNames) ? QStringLiteral("ps") + QLatin1String(kPagerNames[index]) : QString();
    case Styler::StatusBar:
    case Styler::NavBar: return index < count(kPagerNames) ? QString::fromLatin1(kPagerNames[index]) : QString();
    }
    // Reached only for a Styler value outside the enumerators.
    return {};
}

// Maps a styler's position to a row of the look table, or to -1 when the position is outside the
// styler's list; styleSheet relies on -1 to return nothing.
int lookOf(Styler styler, int index) {
    if (index < 0) return -1;
    switch (styler) {
    // Panel positions are themselves look indices.
    case Styler::Panel: return index < kLookCount ? index : -1;
    case Styler::Menu: return index < count(kMenuLooks) ? kMenuLooks[index] : -1;
    case Styler::ToolBar: return index < count(kToolBarLooks) ? kToolBarLooks[index] : -1;
    case Styler::Pager:
    case Styler::StatusBar:
    case Styler::NavBar: return index < count(kPagerLooks) ? kPagerLooks[index] : -1;
    }
    return -1;
}

// Clamps instead of failing: -3 reads the first look and any index past the end reads the last, so
// palette accepts any int.
const Look& look(int lookIndex) { return looks()[std::size_t(qBound(0, lookIndex, kLookCount - 1))]; }

QString styleSheet(Styler styler, int index) {
    const int li = lookOf(styler, index);
    // An empty string here clears any sheet when a widget applies it, as NavBar::setStyleIndex
    // does for an out-of-range index.
    if (li < 0) return {};
    const Look& l = look(li);
    switch (styler) {
    case Styler::Panel:
        // kv--Panel is how Qt style sheets write the namespaced class kv::Panel.
        return QStringLiteral("kv--Panel { background: %1; border: 1px solid %2; }").arg(l.panel.name(), l.border.name());
    case Styler::Menu:
        // QString::arg with several arguments fills every occurrence of each placeholder, so %3
        // and %4 serve both selected-item rules, and %7 serves both the menu border and the
        // separator. Menu text is white on a page colour whose lightness is under 128, and black
        // otherwise.
        return QStringLiteral("QMenuBar { background: %1; color: %2; }"
                              "QMenuBar::item:selected { background: %3; color: %4; }"
                              "QMenu { background: %5; color: %6; border: 1px solid %7; }"
                              "QMenu::item:selected { background: %3; color: %4; }"
                              // A separator drawn as a line in the border colour, with room around it.
                              "QMenu::separator { height: 1px; background: %7; margin: 4px 6px; }")
            .arg(grad(l.barStart, l.barEnd), l.barText.name(), l.highlight.name(), l.highlightText.name(),
                 l.page.name(), QColor(l.page.lightness() < 128 ? Qt::white : Qt::black).name(), l.border.name());
    // Toolbar buttons use only the bar text colour until hovered, when they switch to the
    // highlight pair.
    case Styler::ToolBar:
        return QStringLiteral("QToolBar { background: %1; border: 1px solid %2; spacing: 2px; }"
                              "QToolBar QToolButton { color: %3; }"
                              "QToolBar QToolButton:hover { background: %4; color: %5; }")
            .arg(grad(l.barStart, l.barEnd), l.border.name(), l.barText.name(), l.highlight.name(),
                 l.highlightText.name());
    // %1, the border colour, is used for the pane and for every tab; the negative right margin
    // makes neighbouring tabs overlap by 4 pixels.
    case Styler::Pager:
        return QStringLiteral("QTabWidget::pane { border: 1px solid %1; background: %2; }"
                              "QTabWidget::tab-bar { left: 0px; }"
                              "QTabBar::tab { background: %3; color: %4; border: 1px solid %1;"
                              " border-top-right-radius: 8px; padding: 3px 12px 3px 6px; margin-right: -4px; }"
                              "QTabBar::tab:selected { background: %5; color: black; }")
            .arg(l.border.name(), l.page.name(), grad(l.barStart, l.barEnd), l.barText.name(), l.tabSelected.name());
    case Styler::StatusBar:
        return QStringLiteral("QStatusBar { background: %1; color: %2; border-top: 1px solid %3; }"
                              "QStatusBar QLabel { color: %2; }")
            .arg(grad(l.barStart, l.barEnd), l.barText.name(), l.border.name());
    // QLabel#header matches the label that NavBar names header. Checked buttons, which belong to
    // the active panel, take the highlight colours, while the other buttons share the header's
    // gradient.
    case Styler::NavBar:
        return QStringLiteral("kv--NavBar { background: %1; border: 1px solid %2; }"
                              "kv--NavBar QLabel#header { background: %3; color: %4; font-weight: bold; padding: 3px; }"
                              "kv--NavBar QToolButton { background: %3; color: %4; border: none;"
                              " border-bottom: 1px solid %2; text-align: left; padding: 4px; }"
                              "kv--NavBar QToolButton:checked { background: %5; color: %6; }")
            .arg(l.page.name(), l.border.name(), grad(l.barStart, l.barEnd), l.barText.name(), l.highlight.name(),
                 l.highlightText.name());
    }
    return {};
}

// Builds a palette from a look index rather than a styler position; look clamps out-of-range
// values.
QPalette palette(int stile1) {
    const Look& l = look(stile1);
    QPalette p;
    p.setColor(QPalette::Window, l.panel);
    p.setColor(QPalette::Button, l.barStart);
    p.setColor(QPalette::ButtonText, l.barText);
    // Entry fields stay white with black text whatever the look; only window text follows the
    // panel colour's lightness, turning white below 128.
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::AlternateBase, l.page);
    p.setColor(QPalette::Highlight, l.highlight);
    p.setColor(QPalette::HighlightedText, l.highlightText);
    p.setColor(QPalette::WindowText, l.panel.lightness() < 128 ? Qt::white : Qt::black);
    p.setColor(QPalette::Text, Qt::black);
    return p;
}

} // namespace kv::theme
