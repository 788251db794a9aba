// A click at the centre of a widget: press and release of the left button.
#include "tests/support/Clic.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

namespace kvtest {

void Clicca(QWidget* w) {
    const QPointF p = QRectF(w->rect()).center();
    QMouseEvent press(QEvent::MouseButtonPress, p, w->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, p, w->mapToGlobal(p), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

} // namespace kvtest
