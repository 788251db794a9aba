#pragma once
// Tab through a window as the user does (see GiroDelTab).
#include <QString>

class QImage;
class QWidget;

namespace kvtest {

// "Class:objectName" of a widget, "(none)" for none.
QString nome(const QWidget* w);
// Pixels that differ between two pictures (every pixel when their sizes differ).
int diversi(const QImage& a, const QImage& b);

// Shows and activates `w`, then presses Tab from its first stop until the focus comes back to
// it: Tab must leave every stop (no control keeps the focus, a grid is one stop), the stops must
// come round within 40 presses, and each stop must show its focus (its picture with the focus
// and without differ by more than a text cursor's few pixels). Failures are reported as
// GoogleTest failures naming `quale` and the stop.
void GiroDelTab(QWidget& w, const char* quale);

} // namespace kvtest
