#include "platform/gui/InputDuringWork.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QShortcut>
#include <QWidget>
#include <algorithm>
#include <vector>

namespace kv {
namespace {

bool isInput(const QEvent* e) {
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
        return true;
    case QEvent::Close:
        // The window manager's close button; the program's own close() goes on.
        return e->spontaneous();
    default:
        return false;
    }
}

class Blocker : public QObject {
public:
    std::vector<QPointer<QWidget>> allowed;
    QPointer<QWidget> modalAtStart;

    bool eventFilter(QObject* watched, QEvent* e) override {
        if (!isInput(e)) return false;
        QWidget* w = qobject_cast<QWidget*>(watched);
        if (!w) {
            // A shortcut of an action or a shortcut object: judged by the widget it belongs to;
            // an action of no widget is held back.
            if (auto* s = qobject_cast<QShortcut*>(watched)) w = qobject_cast<QWidget*>(s->parent());
            if (!w && e->type() == QEvent::Shortcut) return true;
            if (!w) return false; // a window of the platform: its widget gets the event next
        }
        if (reaches(w->window())) return false;
        // The widget would take the key before the shortcuts: neither runs.
        if (e->type() == QEvent::ShortcutOverride) e->accept();
        else e->ignore();
        return true;
    }

private:
    bool reaches(QWidget* top) const {
        for (const QPointer<QWidget>& a : allowed)
            if (a && a == top) return true;
        // A modal window opened while the work runs (a question it asks) answers.
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal != modalAtStart && top == modal) return true;
        // Windows owned by a progress window or by such a question (their popups, menus).
        for (QWidget* p = top ? top->parentWidget() : nullptr; p; p = p->parentWidget())
            if (p->window() != top) return reaches(p->window());
        return false;
    }
};

Blocker* blocker = nullptr;

} // namespace

void beginWorkInput(QWidget* progressWindow) {
    if (!progressWindow || !QCoreApplication::instance()) return;
    if (!blocker) {
        blocker = new Blocker;
        blocker->modalAtStart = QApplication::activeModalWidget();
        QCoreApplication::instance()->installEventFilter(blocker);
    }
    for (const QPointer<QWidget>& a : blocker->allowed)
        if (a == progressWindow) return;
    blocker->allowed.emplace_back(progressWindow);
}

void endWorkInput(QWidget* progressWindow) {
    if (!blocker) return;
    auto& a = blocker->allowed;
    a.erase(std::remove_if(a.begin(), a.end(), [&](const QPointer<QWidget>& p) { return !p || p == progressWindow; }),
            a.end());
    if (!a.empty()) return;
    delete blocker; // removes the filter
    blocker = nullptr;
}

bool workInputHeld() { return blocker != nullptr; }

} // namespace kv
