// The close buttons of the window manager (Xvfb and openbox) while the wholesaler edition's
// program updates a brand from a slow loopback server, pressed with the real mouse (xdotool):
// the update window's button asks "Interrompere l'aggiornamento e chiudere?" and "No" leaves the
// update running with its window; the main window's button, while the update window holds it
// blocked, asks the same, and "Sì" stops the update, closes the update window and then the
// program. The brand keeps the rows and the date it had; both windows close with their close
// handlers.
#include "mainwindow/UKelvara.h"
#include "mainwindow/UMainListini.h"
#include "platform/gui/FormDialog.h"
#include "platform/sys/MessageDlg.h"
#include "tests/support/Clic.h"
#include "tests/support/PrintQt.h"
#include "tests/support/ProgrammaBrenti.h"
#include "tests/support/Rallentamento.h"
#include "update/UListiniDaAggiornareBrenti.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QtGui/qguiapplication_platform.h>
#include <cstdlib>
#include <gtest/gtest.h>
#include <vector>
#include <xcb/xcb.h>

namespace {

xcb_connection_t* connessione() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_window_t radice() { return xcb_setup_roots_iterator(xcb_get_setup(connessione())).data->root; }

// The window of the frame around a client: its ancestor that is a child of the root.
xcb_window_t cornice(xcb_window_t w) {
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

// A window's rectangle on the root window, and whether it is on screen.
QRect rettangoloX(xcb_window_t w, bool* visibile = nullptr) {
    xcb_connection_t* c = connessione();
    if (visibile) {
        xcb_get_window_attributes_reply_t* a =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
        *visibile = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(a);
    }
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
    if (!g) return {};
    const int larghezza = g->width, altezza = g->height;
    std::free(g);
    xcb_translate_coordinates_reply_t* t =
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w, radice(), 0, 0), nullptr);
    if (!t) return {};
    const QRect r(t->dst_x, t->dst_y, larghezza, altezza);
    std::free(t);
    return r;
}

void discendenti(xcb_window_t w, std::vector<xcb_window_t>& out) {
    xcb_connection_t* c = connessione();
    xcb_query_tree_reply_t* t = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
    if (!t) return;
    const xcb_window_t* figli = xcb_query_tree_children(t);
    const int n = xcb_query_tree_children_length(t);
    std::vector<xcb_window_t> questi(figli, figli + n);
    std::free(t);
    for (xcb_window_t f : questi) {
        out.push_back(f);
        discendenti(f, out);
    }
}

// Where openbox draws a window's close button: its title bar's buttons are small windows of
// the frame, and the close button is the rightmost of them (rc.xml: the layout "NLIMC").
QPoint bottoneChiudi(const QWidget& w) {
    const xcb_window_t client = xcb_window_t(w.winId());
    const xcb_window_t telaio = cornice(client);
    if (telaio == client) return {};
    const QRect cornice = rettangoloX(telaio);
    const QRect finestra = rettangoloX(client);
    std::vector<xcb_window_t> tutte;
    discendenti(telaio, tutte);
    QRect scelto;
    for (xcb_window_t f : tutte) {
        bool visibile = false;
        const QRect r = rettangoloX(f, &visibile);
        // A button: small, square-ish, in the title bar above the window.
        if (!visibile || r.width() < 6 || r.width() > 48 || r.height() < 6 || r.height() > 48) continue;
        if (r.bottom() >= finestra.top() || r.top() < cornice.top()) continue;
        if (scelto.isNull() || r.right() > scelto.right()) scelto = r;
    }
    return scelto.isNull() ? QPoint() : scelto.center();
}

// A click of the real mouse at a point of the screen.
void clicca(const QPoint& p) {
    QProcess::startDetached(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(p.x()),
                                                       QString::number(p.y()), QStringLiteral("click"),
                                                       QStringLiteral("1")});
}

TEST(ChiusuraDuranteAggiornamento, TheCloseButtonsAskAndSiStopsTheUpdateAndEndsTheProgram) {
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    InizializzaApplicazione(*qApp);
    kvtest::ProgrammaBrenti p;
    ASSERT_TRUE(p.errore().isEmpty()) << p.errore().toStdString();
    const QString lento = kvtest::ProgrammaBrenti::percorso(QStringLiteral("VOVAZAB.txt"));
    kvtest::Gocciola(p.server(), lento);

    struct Domanda {
        QString finestra; // the window at the top when it was asked
        bool aggiornamentoInCorso;
    };
    std::vector<Domanda> domande;
    QStringList altri;
    auto hook = kv::setMessageDlgHook([&](const kv::MessageRequest& r) {
        if (r.text != kv::FormDialog::domandaInterruzione()) {
            altri << r.text;
            return r.buttons == kv::mbYesNo ? int(kv::mrNo) : int(kv::mrOk);
        }
        domande.push_back({WAggiornaBrenti ? WAggiornaBrenti->objectName() : QString(),
                           WAggiornaBrenti && WAggiornaBrenti->Modo() == 3});
        // The first question (the update window's button) "No", the second (the main window's) "Sì".
        return domande.size() == 1 ? int(kv::mrNo) : int(kv::mrYes);
    });

    enum { Apri, Avvia, XAggiornamento, DopoNo, XPrincipale, Attendi } passo = Apri;
    bool aggiornamentoChiuso = false;
    bool apertaDopoNo = false;
    QElapsedTimer attesa;
    QString errore;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        TWMainListini* w = WMainListini;
        if (!w || !w->isVisible()) return;
        TWAggiornaBrenti* a = WAggiornaBrenti;
        switch (passo) {
        case Apri:
            passo = Avvia;
            QTimer::singleShot(0, w, [w] { kvtest::Clicca(w->B0Brenti); });
            break;
        case Avvia:
            if (a && a->Caricato()) {
                passo = XAggiornamento;
                QObject::connect(a, &QDialog::finished, [&] { aggiornamentoChiuso = true; });
                EXPECT_TRUE(a->Spunta(QStringLiteral("AB")));
                QTimer::singleShot(0, a, [a] { kvtest::Clicca(a->BAggiorna); });
            }
            break;
        case XAggiornamento:
            if (a && a->Modo() == 3 && p.server().bytesSent(lento) > 0) {
                const QPoint x = bottoneChiudi(*a);
                if (x.isNull()) {
                    errore = QStringLiteral("no close button on the update window's frame");
                    QCoreApplication::exit(98);
                    return;
                }
                passo = DopoNo;
                attesa.start();
                clicca(x);
            }
            break;
        case DopoNo:
            // A moment after the answer: the update goes on with its window.
            if (!domande.empty() && attesa.elapsed() > 1500) {
                apertaDopoNo = a && a->isVisible() && a->Modo() == 3;
                const QPoint x = bottoneChiudi(*w);
                if (x.isNull()) {
                    errore = QStringLiteral("no close button on the main window's frame");
                    QCoreApplication::exit(98);
                    return;
                }
                passo = XPrincipale;
                clicca(x);
            } else if (domande.empty() && attesa.elapsed() > 20000) {
                errore = QStringLiteral("the update window's close button asked nothing");
                QCoreApplication::exit(98);
            }
            break;
        case XPrincipale:
        case Attendi:
            break;
        }
    });
    timer.start(50);
    QTimer limite;
    limite.setSingleShot(true);
    QObject::connect(&limite, &QTimer::timeout, [&] {
        errore = QStringLiteral("the program did not end");
        QCoreApplication::exit(99);
    });
    limite.start(180000);
    const int rc = EseguiKelvara(*qApp, p.opzioni());
    timer.stop();
    limite.stop();
    kv::setMessageDlgHook(std::move(hook));

    EXPECT_TRUE(errore.isEmpty()) << errore.toStdString();
    EXPECT_EQ(rc, 0);
    ASSERT_EQ(domande.size(), 2u) << "one question per close button";
    EXPECT_TRUE(domande[0].aggiornamentoInCorso);
    EXPECT_TRUE(apertaDopoNo) << "No did not leave the update running in its window";
    EXPECT_TRUE(domande[1].aggiornamentoInCorso) << "the main window's button asked while the update ran";
    EXPECT_TRUE(aggiornamentoChiuso) << "the update window did not close";
    EXPECT_EQ(p.articoli(), p.prima());
    EXPECT_EQ(p.data(), kvtest::ProgrammaBrenti::dataVecchia());
    EXPECT_TRUE(p.scaricati().isEmpty()) << p.scaricati().join(u' ').toStdString();
    EXPECT_TRUE(p.altri().contains("AltezzaBarra=")) << "the main window's close handlers did not run";
    EXPECT_TRUE(altri.isEmpty()) << altri.join(u'|').toStdString();
}

} // namespace
