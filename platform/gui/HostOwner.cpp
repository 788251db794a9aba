// The host's X11 window as owner of one of our windows: transient parent and WM_TRANSIENT_FOR.
#include "platform/gui/HostOwner.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <cstdlib>

#if defined(KELVARA_HAVE_XCB)
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#endif

namespace kv {
namespace {

// Qt names its X11 platform plugin "xcb"; elsewhere (Wayland, offscreen) the owner is left alone.
bool onX11() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

#if defined(KELVARA_HAVE_XCB)
xcb_connection_t* x11Connection() {
    // Null when there is no application object or Qt is not running on X11, so each caller must
    // check it.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}
#endif

// Replaces WM_TRANSIENT_FOR with one 32-bit window id. winId() creates the native window if it
// does not exist yet. The flush sends the request now instead of leaving it queued behind later
// requests.
void writeTransientFor(QWindow* own, qint64 host) {
#if defined(KELVARA_HAVE_XCB)
    xcb_connection_t* c = x11Connection();
    if (!c || !own) return;
    const xcb_window_t window = static_cast<xcb_window_t>(own->winId());
    const xcb_window_t owner = static_cast<xcb_window_t>(host);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1,
                        &owner);
    xcb_flush(c);
#else
    Q_UNUSED(own);
    Q_UNUSED(host);
#endif
}

// Writes the property again once each showing of the window is done (Qt's own showing deletes
// it just before mapping the window).
class Keeper : public QObject {
public:
    // Parented to the window, so the keeper and its filter are deleted along with it.
    Keeper(QWindow* own, qint64 host) : QObject(own), own_(own), host_(host) { own->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (watched == own_ && e->type() == QEvent::Show) {
            // Queued so the write runs after Qt has finished showing. The QPointer skips the write
            // if the window is destroyed before the call runs.
            QPointer<QWindow> w = own_;
            const qint64 host = host_;
            QMetaObject::invokeMethod(
                this, [w, host] { if (w) writeTransientFor(w, host); }, Qt::QueuedConnection);
        }
        // The Show event is never consumed; Qt's own handling goes on.
        return QObject::eventFilter(watched, e);
    }

private:
    QWindow* own_;
    qint64 host_;
};

} // namespace

void setHostOwner(QWidget& w, qint64 host) {
    if (host <= 0 || !onX11()) return;
    // Forces the native window to exist, so windowHandle() is non-null for a top-level widget.
    w.winId();
    QWindow* own = w.windowHandle();
    if (!own) return;
    // Null when Qt cannot wrap the foreign id; the window then stays unowned.
    QWindow* hostWindow = QWindow::fromWinId(static_cast<WId>(host));
    if (!hostWindow) return;
    own->setTransientParent(hostWindow);
    // The host's window is only borrowed: its stand-in goes with our window.
    QObject::connect(&w, &QObject::destroyed, [hostWindow = QPointer<QWindow>(hostWindow)] { delete hostWindow.data(); });
    new Keeper(own, host);
    // The keeper acts only on later Show events, so a window that is already shown gets the
    // property here.
    writeTransientFor(own, host);
}

quint64 x11TransientFor(const QWidget& w) {
#if defined(KELVARA_HAVE_XCB)
    if (!onX11() || !w.windowHandle()) return 0;
    xcb_connection_t* c = x11Connection();
    if (!c) return 0;
    const xcb_window_t window = static_cast<xcb_window_t>(w.windowHandle()->winId());
    xcb_get_property_cookie_t cookie =
        xcb_get_property(c, 0, window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 0, 1);
    // An error also yields a null reply, which is reported as 0.
    xcb_get_property_reply_t* r = xcb_get_property_reply(c, cookie, nullptr);
    if (!r) return 0;
    quint64 value = 0;
    // A missing property has type none and fails this check, which gives 0.
    if (r->type == XCB_ATOM_WINDOW && r->format == 32 && xcb_get_property_value_length(r) >= 4)
        value = *static_cast<const xcb_window_t*>(xcb_get_property_value(r));
    // xcb allocates the reply with malloc, so it is released with free().
    free(r);
    return value;
#else
    Q_UNUSED(w);
    return 0;
#endif
}

} // namespace kv
