#pragma once
// The X server's view of the program's windows for the tests on a real X screen: the
// connection Qt holds, atoms, the root window, the window manager's frame around a window and a
// window's rectangle on the screen.
#include <QGuiApplication>
#include <QRect>
#include <QtGui/qguiapplication_platform.h>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace kvtest::x11 {

inline xcb_connection_t* connessione() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

inline xcb_atom_t atomo(const char* nome) {
    xcb_connection_t* c = connessione();
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(nome)), nome), nullptr);
    const xcb_atom_t a = r ? r->atom : XCB_ATOM_NONE;
    std::free(r);
    return a;
}

inline xcb_window_t radice() { return xcb_setup_roots_iterator(xcb_get_setup(connessione())).data->root; }

// The window of the frame around a client: its ancestor that is a child of the root.
inline xcb_window_t cornice(xcb_window_t w) {
    xcb_connection_t* c = connessione();
    for (int i = 0; i < 16; ++i) {
        xcb_query_tree_reply_t* t = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
        if (!t) return w;
        const xcb_window_t padre = t->parent, root = t->root;
        std::free(t);
        if (padre == root || padre == XCB_WINDOW_NONE) return w;
        w = padre;
    }
    return w;
}

// A window's rectangle on the root window, in the screen's pixels (its border included), and
// whether it is on screen.
inline QRect rettangoloX(xcb_window_t w, bool* visibile = nullptr) {
    xcb_connection_t* c = connessione();
    if (visibile) {
        xcb_get_window_attributes_reply_t* a =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
        *visibile = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(a);
    }
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
    if (!g) return {};
    const int larghezza = g->width + 2 * g->border_width, altezza = g->height + 2 * g->border_width;
    std::free(g);
    xcb_translate_coordinates_reply_t* t =
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w, radice(), 0, 0), nullptr);
    if (!t) return {};
    const QRect r(t->dst_x, t->dst_y, larghezza, altezza);
    std::free(t);
    return r;
}

} // namespace kvtest::x11
