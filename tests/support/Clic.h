#pragma once
// A click as the user makes it: the left button pressed and released at the centre of where a
// widget is drawn (sent to the widget, so it works offscreen too).
class QWidget;

namespace kvtest {

void Clicca(QWidget* w);

} // namespace kvtest
