// Waiting for a condition while events are processed.
#include "tests/support/Attesa.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace kvtest {

bool AttendiFinche(const std::function<bool()>& fatto, int massimoMs) {
    QElapsedTimer t;
    t.start();
    while (!fatto() && t.elapsed() < massimoMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return fatto();
}

} // namespace kvtest
