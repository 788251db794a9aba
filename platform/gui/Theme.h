#pragma once
// The look of windows: one style index picks a look for every kind of component. The numbers
// are positions in each styler's own style list (panel, menu, toolbar, page control, status
// bar / navigation bar); each position names one look of our theme table, which gives the
// palette and the style sheets. The styles derived from the style index (kv::Stili,
// theme::deriveStyles) are in platform/sys/Stili.h.
#include "platform/sys/Stili.h"

#include <QColor>
#include <QPalette>
#include <QString>

class QObject;
class QWidget;

namespace kv {

namespace theme {

enum class Styler { Panel, Menu, ToolBar, Pager, StatusBar, NavBar };

// Name of a position in a styler's list ("psOffice2007Obsidian", "osOffice2007Silver",
// "bsOffice2010Silver", "Office2010Silver"); empty when out of range.
QString styleName(Styler styler, int index);
// The look (0..19, the panel list's positions) a styler's position stands for; -1 out of range.
int lookOf(Styler styler, int index);

struct Look {
    const char* name;
    QColor panel, border;
    QColor captionStart, captionEnd, captionText;
    QColor barStart, barEnd, barText;
    QColor highlight, highlightText;
    QColor page, tabSelected;
};
// The look of the table (clamped to the range).
const Look& look(int lookIndex);
constexpr int kLookCount = 20;

// The style sheet of one kind of component in one of its styler's positions.
QString styleSheet(Styler styler, int index);
// An application palette for a style index.
QPalette palette(int stile1);

} // namespace theme

// Frames style their own components: a widget whose objectName starts with "FRAME_", or one
// marked with markAsFrame, stops the walk of the window that holds it.
void markAsFrame(QWidget* widget);
bool isFrame(const QObject* object);

// Applies the look to the components the window (or frame, or data module) holds directly.
void SettaGrafica(QObject* window, const Stili& stili);
void SettaGrafica(QObject* window, int stile1, int stile2, int stile3, int stile4, int stile5);

} // namespace kv
