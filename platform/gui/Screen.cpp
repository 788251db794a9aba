#include "platform/gui/Screen.h"

#include <QGuiApplication>
#include <QScreen>

namespace kv {

int taskbarHeight() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return 0;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return 0;
    return qMax(0, screen->geometry().height() - screen->availableGeometry().height());
}

} // namespace kv
