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
#include "tests/support/CorsaProgramma.h"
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
#include <cstdlib>
#include <gtest/gtest.h>
#include <vector>
#include <xcb/xcb.h>

#include "tests/x11/FinestreX.h"

namespace {

using namespace kvtest::x11;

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

    // Per question: whether the update was running when it was asked.
    std::vector<bool> domande;
    QStringList altri;
    auto hook = kv::setMessageDlgHook([&](const kv::MessageRequest& r) {
        if (r.text != kv::FormDialog::domandaInterruzione()) {
            altri << r.text;
            return r.buttons == kv::mbYesNo ? int(kv::mrNo) : int(kv::mrOk);
        }
        domande.push_back(WAggiornaBrenti && WAggiornaBrenti->Modo() == 3);
        // The first question (the update window's button) "No", the second (the main window's) "Sì".
        return domande.size() == 1 ? int(kv::mrNo) : int(kv::mrYes);
    });

    enum { Apri, Avvia, XAggiornamento, DopoNo, XPrincipale } passo = Apri;
    bool aggiornamentoChiuso = false;
    bool apertaDopoNo = false;
    QElapsedTimer attesa;
    QString errore;
    // The close button of a window pressed; the run ends with a reason when its frame has none.
    const auto premiChiudi = [&](const QWidget& finestra, const char* quale) {
        const QPoint x = bottoneChiudi(finestra);
        if (x.isNull()) {
            errore = QStringLiteral("no close button on the frame of ") + QLatin1String(quale);
            QCoreApplication::exit(98);
            return false;
        }
        clicca(x);
        return true;
    };
    const int rc = kvtest::EseguiKelvaraConPassi(p.opzioni(), [&] {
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
                if (!premiChiudi(*a, "the update window")) return;
                passo = DopoNo;
                attesa.start();
            }
            break;
        case DopoNo:
            // A moment after the answer: the update goes on with its window.
            if (!domande.empty() && attesa.elapsed() > 1500) {
                apertaDopoNo = a && a->isVisible() && a->Modo() == 3;
                if (!premiChiudi(*w, "the main window")) return;
                passo = XPrincipale;
            } else if (domande.empty() && attesa.elapsed() > 20000) {
                errore = QStringLiteral("the update window's close button asked nothing");
                QCoreApplication::exit(98);
            }
            break;
        case XPrincipale:
            break;
        }
    }, 50, 180000);
    kv::setMessageDlgHook(std::move(hook));

    EXPECT_TRUE(errore.isEmpty()) << errore.toStdString();
    EXPECT_EQ(rc, 0);
    ASSERT_EQ(domande.size(), 2u) << "one question per close button";
    EXPECT_TRUE(domande[0]);
    EXPECT_TRUE(apertaDopoNo) << "No did not leave the update running in its window";
    EXPECT_TRUE(domande[1]) << "the main window's button asked while the update ran";
    EXPECT_TRUE(aggiornamentoChiuso) << "the update window did not close";
    EXPECT_EQ(p.articoli(), p.prima());
    EXPECT_EQ(p.data(), kvtest::ProgrammaBrenti::dataVecchia());
    EXPECT_TRUE(p.scaricati().isEmpty()) << p.scaricati().join(u' ').toStdString();
    EXPECT_TRUE(p.altri().contains("AltezzaBarra=")) << "the main window's close handlers did not run";
    EXPECT_TRUE(altri.isEmpty()) << altri.join(u'|').toStdString();
}

} // namespace
