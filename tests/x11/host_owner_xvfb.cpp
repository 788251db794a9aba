// Under a real X server (Xvfb): the host program's X11 window owns the price-list window, as
// WM_TRANSIENT_FOR on the window itself says (the property a window manager reads to stack and
// minimise the window with its host), after every showing; a window without a host has none.
#include "mainwindow/UMainListini.h"
#include "mainwindow/UMainListini_Host.h"
#include "tests/support/TestDatabase.h"

#include <QApplication>
#include <QTest>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <cstdlib>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

namespace {

xcb_connection_t* connessione() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// WM_TRANSIENT_FOR of a window as the X server holds it (0: none).
xcb_window_t proprietario(xcb_window_t w) {
    xcb_connection_t* c = connessione();
    xcb_get_property_reply_t* r =
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 0, 1), nullptr);
    if (!r) return 0;
    xcb_window_t v = 0;
    if (r->type == XCB_ATOM_WINDOW && r->format == 32 && xcb_get_property_value_length(r) >= 4)
        v = *static_cast<const xcb_window_t*>(xcb_get_property_value(r));
    std::free(r);
    return v;
}

// Another program's top-level window, made on the X server directly.
xcb_window_t finestraOspite() {
    xcb_connection_t* c = connessione();
    const xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t w = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, s->root, 10, 10, 300, 200, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      s->root_visual, 0, nullptr);
    xcb_map_window(c, w);
    xcb_flush(c);
    return w;
}

void mostra(QWidget& w) {
    w.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
    QTest::qWait(50);
    QApplication::processEvents();
}

xcb_window_t idDi(const QWidget& w) { return static_cast<xcb_window_t>(w.windowHandle()->winId()); }

} // namespace

TEST(ProprietarioX11, TheHostsWindowOwnsTheWindowAfterEveryShowing) {
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    kvtest::TestDatabase db(QStringLiteral("ZELVO"));
    ASSERT_TRUE(db.valid()) << db.error().toStdString();
    const xcb_window_t ospite = finestraOspite();

    // The library's creator: the main window with the host's handle.
    TWMainListini w(nullptr, qint64(ospite));
    mostra(w);
    EXPECT_EQ(proprietario(idDi(w)), ospite);
    w.hide();
    QApplication::processEvents();
    mostra(w);
    EXPECT_EQ(proprietario(idDi(w)), ospite) << "lost when shown again";

    // The library's create-and-show export hands the host's window over the same way.
    QWidget altra;
    altra.resize(200, 100);
    kelvara::host::AffidaAllOspite(altra, qint64(ospite));
    mostra(altra);
    EXPECT_EQ(proprietario(idDi(altra)), ospite);

    // The program's window has no owner.
    TWMainListini libera(nullptr, 0);
    mostra(libera);
    EXPECT_EQ(proprietario(idDi(libera)), xcb_window_t(0));
}
