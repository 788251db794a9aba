// The close button of a blocked window, seen in the X11 events before Qt drops it.
#include "platform/gui/ChiusuraSottoModale.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QPointer>
#include <QWidget>

#include <cstdlib>
#include <cstring>

#if defined(KELVARA_HAVE_XCB)
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#endif

namespace kv {

// Native event filter that installs itself on construction, only where an X11 connection exists
// and both WM_PROTOCOLS and WM_DELETE_WINDOW have atoms, and removes itself on destruction; it
// spots the window manager's close message for a window other than the active modal one and posts
// `richiesta` for it to the event loop.
class ChiusuraSottoModale::Filtro : public QAbstractNativeEventFilter {
public:
    explicit Filtro(std::function<void(QWidget*)> richiesta) : richiesta_(std::move(richiesta)) {
#if defined(KELVARA_HAVE_XCB)
        // The X11 interface exists only on the xcb platform; elsewhere the constructor stops here
        // and the filter is never installed.
        auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        xcb_connection_t* c = x11 ? x11->connection() : nullptr;
        if (!c) return;
        protocolli_ = atomo(c, "WM_PROTOCOLS");
        chiudi_ = atomo(c, "WM_DELETE_WINDOW");
        if (protocolli_ != XCB_ATOM_NONE && chiudi_ != XCB_ATOM_NONE) {
            qApp->installNativeEventFilter(this);
            installato_ = true;
        }
#endif
    }
    ~Filtro() override {
        if (installato_ && qApp) qApp->removeNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray& tipo, void* messaggio, qintptr*) override {
#if defined(KELVARA_HAVE_XCB)
        if (tipo != "xcb_generic_event_t" || !messaggio) return false;
        const auto* e = static_cast<const xcb_generic_event_t*>(messaggio);
        // The top bit marks an event sent by another client, as the window manager's close message
        // is, so it is masked off.
        if ((e->response_type & 0x7f) != XCB_CLIENT_MESSAGE) return false;
        const auto* m = static_cast<const xcb_client_message_event_t*>(messaggio);
        if (m->format != 32 || m->type != protocolli_ || m->data.data32[0] != chiudi_) return false;
        QWidget* modale = QApplication::activeModalWidget();
        if (!modale) return false; // not blocked: Qt delivers the close as usual
        for (QWidget* w : QApplication::topLevelWidgets()) {
            // The message's window is matched to a top-level widget by its native id; a close
            // aimed at the modal window itself is left to Qt.
            if (w == modale || w->internalWinId() != WId(m->window)) continue;
            QPointer<QWidget> finestra(w);
            auto richiesta = richiesta_;
            // Queued, so the callback runs after the native event has been handled; the QPointer
            // drops the call if the window is deleted meanwhile.
            QMetaObject::invokeMethod(
                qApp, [finestra, richiesta] { if (finestra && richiesta) richiesta(finestra); }, Qt::QueuedConnection);
            break;
        }
#else
        Q_UNUSED(tipo);
        Q_UNUSED(messaggio);
#endif
        // Always false: Qt still receives every event.
        return false;
    }

private:
#if defined(KELVARA_HAVE_XCB)
    static xcb_atom_t atomo(xcb_connection_t* c, const char* nome) {
        // A synchronous round trip to the server; the reply, which xcb allocates, is released with
        // free(), and a failed request gives XCB_ATOM_NONE.
        xcb_intern_atom_reply_t* r =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(nome)), nome), nullptr);
        const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(r);
        return a;
    }
    xcb_atom_t protocolli_ = XCB_ATOM_NONE;
    xcb_atom_t chiudi_ = XCB_ATOM_NONE;
#endif
    std::function<void(QWidget*)> richiesta_;
    bool installato_ = false;
};

ChiusuraSottoModale::ChiusuraSottoModale(std::function<void(QWidget*)> richiesta)
    : filtro_(std::make_unique<Filtro>(std::move(richiesta))) {}

ChiusuraSottoModale::~ChiusuraSottoModale() = default;

} // namespace kv
