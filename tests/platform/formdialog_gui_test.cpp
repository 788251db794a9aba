// A dialog's close query and close work on every way of closing it: Escape, the title-bar
// button (a close event), accept/reject/done from code; once per showing, never when refused.
#include "platform/gui/FormDialog.h"

#include <QApplication>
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
