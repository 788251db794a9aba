// A dialog's close query and close work on every way of closing it: Escape, the title-bar
// button (a close event), accept/reject/done from code; once per showing, never when refused.
// While the window works, one rule: the question, the stop and the close once the work has
// stopped, nobody asked when the program is being ended, Escape leaving the work alone.
#include "platform/gui/FormDialog.h"
#include "platform/sys/MessageDlg.h"
#include "platform/sys/TerminationSignals.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

int lavoriTotali = 0;

class Finestra : public kv::FormDialog {
public:
    int domande = 0;
    int lavori = 0;
    bool consenti = true;

protected:
    bool closeQuery() override {
        ++domande;
        return consenti;
    }
    void closeWork() override {
        ++lavori;
        ++lavoriTotali;
    }
};

} // namespace

TEST(FormDialog, EveryWayOfClosingRunsTheCloseWorkOnce) {
    struct Caso {
        const char* come;
        std::function<void(Finestra&)> chiudi;
    } casi[] = {
        {"Escape", [](Finestra& w) { QTest::keyClick(&w, Qt::Key_Escape); }},
        {"title-bar button", [](Finestra& w) { w.close(); }},
        {"reject", [](Finestra& w) { w.reject(); }},
        {"accept", [](Finestra& w) { w.accept(); }},
        {"done", [](Finestra& w) { w.done(5); }},
    };
    for (const Caso& c : casi) {
        Finestra w;
        w.show();
        QApplication::processEvents();
        c.chiudi(w);
        EXPECT_FALSE(w.isVisible()) << c.come;
        EXPECT_EQ(w.lavori, 1) << c.come;
        // Shown again, it closes again with its work.
        w.show();
        c.chiudi(w);
        EXPECT_EQ(w.lavori, 2) << c.come;
    }
}

TEST(FormDialog, ARefusedQueryKeepsTheWindowOpenWithoutItsWork) {
    Finestra w;
    w.consenti = false;
    w.show();
    QApplication::processEvents();
    QTest::keyClick(&w, Qt::Key_Escape);
    w.close();
    w.reject();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.domande, 3);
    EXPECT_EQ(w.lavori, 0);
    w.consenti = true;
    w.reject();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.lavori, 1);
}

TEST(FormDialog, AModalWindowThatFreesItselfRunsItsWorkOnEscape) {
    QPointer<Finestra> w = new Finestra;
    w->setAttribute(Qt::WA_DeleteOnClose);
    const int prima = lavoriTotali;
    QTimer::singleShot(0, w, [&] { QTest::keyClick(w, Qt::Key_Escape); });
    EXPECT_EQ(w->exec(), QDialog::Rejected);
    EXPECT_EQ(lavoriTotali, prima + 1);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull());
}

namespace {

// A window whose work runs for a while, pumping events, unless stopped.
class AlLavoro : public kv::FormDialog {
public:
    int lavori = 0;
    bool fermata = false;
    bool finita = false; // the work ran to its end
    // Runs the work (about a second) as an update does.
    void lavora() {
        Lavoro lavoro(*this);
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 1000 && !fermata) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        finita = !fermata;
    }

protected:
    void closeWork() override { ++lavori; }
    void interrompiLavoro() override { fermata = true; }
};

} // namespace

TEST(FormDialog, AWindowAtWorkAsksStopsAndClosesWhenItsWorkHasStopped) {
    enum class Risposta { No, Si, NoPoiTermine };
    struct Caso {
        const char* come;
        std::function<void(AlLavoro&)> chiudi;
        Risposta risposta;
        bool forzato; // the program is being ended already
        int domande;
        bool fermata, chiusa;
    } casi[] = {
        {"title-bar button, No", [](AlLavoro& w) { w.close(); }, Risposta::No, false, 1, false, false},
        {"title-bar button, Sì", [](AlLavoro& w) { w.close(); }, Risposta::Si, false, 1, true, true},
        {"reject, Sì", [](AlLavoro& w) { w.reject(); }, Risposta::Si, false, 1, true, true},
        {"twice, No both times", [](AlLavoro& w) { w.close(); w.close(); }, Risposta::No, false, 2, false, false},
        {"Escape", [](AlLavoro& w) { QTest::keyClick(&w, Qt::Key_Escape); }, Risposta::Si, false, 0, false, false},
        {"program being ended", [](AlLavoro& w) { w.close(); }, Risposta::No, true, 0, true, true},
        {"ended while asked", [](AlLavoro& w) { w.close(); }, Risposta::NoPoiTermine, false, 1, true, true},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.come);
        int domande = 0;
        auto hook = kv::setMessageDlgHook([&](const kv::MessageRequest& r) {
            EXPECT_EQ(r.text, kv::FormDialog::domandaInterruzione());
            EXPECT_EQ(r.buttons, kv::mbYesNo);
            ++domande;
            if (c.risposta == Risposta::NoPoiTermine) kv::forceTermination();
            return c.risposta == Risposta::Si ? int(kv::mrYes) : int(kv::mrNo);
        });
        if (c.forzato) kv::forceTermination();
        AlLavoro w;
        bool chiusa = false;
        QObject::connect(&w, &QDialog::finished, [&] { chiusa = true; });
        w.show();
        QApplication::processEvents();
        QTimer::singleShot(50, &w, [&] {
            c.chiudi(w);
            // Never at once: the work is still on its way out.
            EXPECT_TRUE(w.isVisible());
            EXPECT_EQ(w.lavori, 0);
        });
        w.lavora();
        EXPECT_EQ(domande, c.domande);
        EXPECT_EQ(w.fermata, c.fermata);
        EXPECT_EQ(w.finita, !c.fermata);
        EXPECT_EQ(chiusa, c.chiusa);
        EXPECT_EQ(w.isVisible(), !c.chiusa);
        EXPECT_EQ(w.lavori, c.chiusa ? 1 : 0) << "the close work runs when the window closes";
        // The work over, the window closes as any other.
        if (!c.chiusa) {
            w.close();
            EXPECT_FALSE(w.isVisible());
            EXPECT_EQ(w.lavori, 1);
        }
        kv::setMessageDlgHook(std::move(hook));
        kv::clearForcedTermination();
    }
}
