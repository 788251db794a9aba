/*
 * Throttled processing of pending Qt events, shared by every caller through one static timer.
 */
#include "platform/sys/EventPump.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace kv {

void pumpEvents(bool force) {
    static QElapsedTimer timer;
    if (!QCoreApplication::instance()) return;
    if (!force && timer.isValid() && timer.elapsed() < 50) return;
    timer.start();
    QCoreApplication::processEvents();
}

} // namespace kv
