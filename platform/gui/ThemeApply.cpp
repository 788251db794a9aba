// SettaGrafica: gives each component a window holds directly its look.
#include "platform/gui/FinestreDelSistema.h"
#include "platform/gui/NavBar.h"
#include "platform/gui/Panel.h"
#include "platform/gui/Theme.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>

namespace kv {
namespace {

// Set by markAsFrame and read by isFrame; walk skips a widget where it is true, together with
// everything that widget holds.
const char* const kFrameProperty = "kvFrame";

// Records which styler styled the widget, at which position, and that position's name, which is
// empty when the position is out of range.
void tag(QWidget* w, const char* styler, theme::Styler kind, int index) {
    w->setProperty("kvStyler", QString::fromLatin1(styler));
    w->setProperty("kvStyle", index);
    w->setProperty("kvStyleName", theme::styleName(kind, index));
}

// Hints are off for the refresh buttons: their tooltip is kept but never shown.
class NoHintFilter : public QObject {
public:
    using QObject::QObject;
    // Only objects carrying a false kvShowHint lose their tooltips: returning true ends the event,
    // while an object without the property, or with it true, gets normal handling.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ToolTip && watched->property("kvShowHint").isValid() &&
            !watched->property("kvShowHint").toBool())
            return true;
        return QObject::eventFilter(watched, event);
    }
};

// One filter serves every refresh button; it is made on the first call and parented to the
// application object.
NoHintFilter* noHintFilter() {
    static NoHintFilter* filter = new NoHintFilter(QCoreApplication::instance());
    return filter;
}

// Edit boxes get editSheet, and walk does not descend into them; date and time editors count as
// spin boxes.
bool isEditBox(const QWidget* w) {
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w);
}

// The class name becomes the selector, so the sheet matches the box itself and not child widgets
// of other types, such as a combo box's list.
QString editSheet(const QWidget* w) {
    // One border, window colour; a yellow fill under the mouse; while focused bold, with the
    // border in the highlight colour (an empty box shows its focus too).
    const char* type = qobject_cast<const QLineEdit*>(w)   ? "QLineEdit"
                       : qobject_cast<const QComboBox*>(w) ? "QComboBox"
                                                           : "QAbstractSpinBox";
    return QStringLiteral("%1 { border: 1px solid #7f9db9; background: palette(base); }"
                          "%1:hover { background: #ffffc0; border: 1px solid #7f9db9; }"
                          "%1:focus { font-weight: bold; border: 1px solid palette(highlight); }")
        .arg(QLatin1String(type));
}

// The checks are not chained: a widget matching several kinds is styled by each in turn, and the
// last setStyleSheet stands. stile1 goes to panels, stile2 to menus, stile3 to tool bars, stile4
// to page controls, and stile5 to status and navigation bars.
void styleComponent(QWidget* w, const Stili& s) {
    if (auto* panel = qobject_cast<Panel*>(w)) {
        tag(panel, "panel", theme::Styler::Panel, s.stile1);
        panel->setStyleSheet(theme::styleSheet(theme::Styler::Panel, s.stile1));
        if (panel->isCaptionVisible()) {
            // The caption colour and the gradient end are both the active highlight, so the
            // caption shows one flat colour.
            const QColor active = QApplication::palette().color(QPalette::Active, QPalette::Highlight);
            panel->setCaptionColor(active);
            panel->setCaptionGradientEnd(active);
            panel->setCaptionHeight(16);
            panel->setCaptionIndent(2);
            panel->setCaptionTopIndent(2);
            QFont f = panel->captionFont();
            f.setBold(true);
            f.setPointSize(6);
            panel->setCaptionFont(f);
        }
    }
    if (qobject_cast<QMenuBar*>(w) || qobject_cast<QMenu*>(w)) {
        tag(w, "menu", theme::Styler::Menu, s.stile2);
        w->setStyleSheet(theme::styleSheet(theme::Styler::Menu, s.stile2));
    }
    if (auto* bar = qobject_cast<QToolBar*>(w)) {
        tag(bar, "toolbar", theme::Styler::ToolBar, s.stile3);
        bar->setMovable(false);  // no drag grip
        bar->setStyleSheet(theme::styleSheet(theme::Styler::ToolBar, s.stile3));
    }
    if (auto* pager = qobject_cast<QTabWidget*>(w)) {
        tag(pager, "pager", theme::Styler::Pager, s.stile4);
        pager->setProperty("kvTabShape", QStringLiteral("RightRamp"));
        pager->setProperty("kvTabStartMargin", 0);
        pager->setStyleSheet(theme::styleSheet(theme::Styler::Pager, s.stile4));
    }
    if (auto* status = qobject_cast<QStatusBar*>(w)) {
        tag(status, "statusbar", theme::Styler::StatusBar, s.stile5);
        status->setStyleSheet(theme::styleSheet(theme::Styler::StatusBar, s.stile5));
    }
    // The box is fixed at 21 pixels, or at its maximum when that is lower: a maximum of 18 gives
    // 18, and a maximum of 14 gives 14 plus a 7-point font, since 14 is under 16.
    if (isEditBox(w)) {
        w->setProperty("kvStyler", QStringLiteral("edit"));
        w->setStyleSheet(editSheet(w));
        if (w->maximumHeight() >= 21) w->setFixedHeight(21);
        else w->setFixedHeight(w->maximumHeight());
        if (w->height() < 16 || w->maximumHeight() < 16) {
            QFont f = w->font();
            f.setPointSize(7);
            w->setFont(f);
        }
    }
    // A navigation bar takes the status bar's index through setStyleIndex, not through a style
    // sheet.
    if (auto* nav = qobject_cast<NavBar*>(w)) {
        nav->setStyleIndex(s.stile5);
        nav->setProperty("kvStyler", QStringLiteral("navbar"));
    }
    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        // The match ignores case, so "bQueryOrdini" qualifies; the button becomes icon-only, and
        // the shared filter holds its tooltip back.
        if (button->objectName().toUpper().startsWith(QLatin1String("BQUERY"))) {
            button->setProperty("kvStyler", QStringLiteral("refresh"));
            button->setText(QString());
            button->setIcon(button->style()->standardIcon(QStyle::SP_BrowserReload));
            button->setToolTip(QStringLiteral("Refresh query"));
            button->setProperty("kvShowHint", false);
            button->installEventFilter(noHintFilter());
            button->setStyleSheet(QStringLiteral("border-radius: 0px;"));
        }
    }
}

// Non-widget children are passed through, so the widgets they hold are still reached. The loop
// uses a copy of the list, so children added while styling do not disturb it.
void walk(QObject* owner, const Stili& s) {
    const QObjectList children = owner->children();
    for (QObject* child : children) {
        auto* w = qobject_cast<QWidget*>(child);
        if (!w) {
            walk(child, s);
            continue;
        }
        if (isFrame(w)) continue;                              // styles itself
        // A popup menu is a window, but it belongs to the window that holds it, so it is still
        // styled.
        if (w->isWindow() && !qobject_cast<QMenu*>(w)) continue;  // another window: styles itself
        styleComponent(w, s);
        if (isEditBox(w)) continue;  // the editor's own parts are not components of the window
        walk(w, s);
    }
}

} // namespace

void markAsFrame(QWidget* widget) {
    if (widget) widget->setProperty(kFrameProperty, true);
}

// Either mark counts: the case-sensitive "FRAME_" name prefix or the kvFrame property. Null is not
// a frame.
bool isFrame(const QObject* object) {
    if (!object) return false;
    if (object->objectName().startsWith(QLatin1String("FRAME_"))) return true;
    return object->property(kFrameProperty).toBool();
}

// A null window does nothing. An owner that is not a widget is not marked; only its children are
// walked.
void SettaGrafica(QObject* window, const Stili& stili) {
    if (!window) return;
    // A window or frame with the system's look is one of the system's own (its accelerators).
    if (auto* w = qobject_cast<QWidget*>(window)) segnaFinestraDelSistema(w);
    walk(window, stili);
}

void SettaGrafica(QObject* window, int stile1, int stile2, int stile3, int stile4, int stile5) {
    SettaGrafica(window, Stili{stile1, stile2, stile3, stile4, stile5});
}

} // namespace kv
