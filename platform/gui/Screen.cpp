/*
 * Derives the height of the desktop's bars from a screen's full and available geometry: for
 * example, 1080 minus 1040 gives 40.
 */
#include "platform/gui/Screen.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>

namespace kv {

int taskbarHeight(const QRect& screen, const QRect& available) {
    if (screen.isEmpty() || available.isEmpty()) return 0;
    return qMax(0, screen.height() - available.height());
}

int taskbarHeight() {
    // primaryScreen needs a QGuiApplication.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return 0;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return 0;
    return taskbarHeight(screen->geometry(), screen->availableGeometry());
}

} // namespace kv
