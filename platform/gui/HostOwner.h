#pragma once
// A host program's window as the owner of one of our top-level windows on X11. Qt makes the
// host's window the transient parent, but its X11 backend writes WM_TRANSIENT_FOR only for
// dialogs (and deletes it for ordinary windows at every showing), so the window manager would
// neither stack nor minimise the window with its host. The property is written on the X11
// window through Qt's native interface and xcb, again after each showing.
#include <QtGlobal>

class QWidget;

namespace kv {

// Makes the X11 window `host` the owner of the top-level widget `w`. Does nothing for a host of
// 0 or less, or outside X11.
void setHostOwner(QWidget& w, qint64 host);

// WM_TRANSIENT_FOR of a widget's X11 window as the X server holds it; 0 when it has none or
// outside X11.
quint64 x11TransientFor(const QWidget& w);

} // namespace kv
