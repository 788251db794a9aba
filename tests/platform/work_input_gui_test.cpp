// Input while long work shows its progress window: the events pumped for the progress window
// reach only it (its cancel button) and the questions the work asks; clicks, keys, shortcuts
// and a close from the window manager meant for the other windows are dropped, and all of it
// works again once the progress window has closed.
#include "platform/gui/InputDuringWork.h"
#include "platform/gui/MessageDialog.h"
#include "platform/gui/TWGauge.h"
#include "platform/sys/EventPump.h"
#include "platform/sys/MessageDlg.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <QtTest/QTest>
#include <QtTest/qtestspontaneevent.h>
#include <gtest/gtest.h>

namespace {

// A window of commands: a button, a shortcut and its close, each counted.
class Comandi : public QWidget {
public:
    Comandi() {
        auto* v = new QVBoxLayout(this);
        bottone = new QPushButton("Cancella", this);
        testo = new QLineEdit(this);
        v->addWidget(bottone);
        v->addWidget(testo);
        QObject::connect(bottone, &QPushButton::clicked, [this] { ++clic; });
        auto* a = new QAction(this);
        a->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
        addAction(a);
        QObject::connect(a, &QAction::triggered, [this] { ++scorciatoie; });
    }
    QPushButton* bottone;
    QLineEdit* testo;
    int clic = 0, scorciatoie = 0, chiusure = 0;

protected:
    void closeEvent(QCloseEvent* e) override {
        ++chiusure;
        e->accept();
    }
};

// What the user does to the window of commands.
void tuttoQuelCheSiPuo(Comandi& c) {
    // The window is the active one, as after the user's click on it (shortcuts need that).
    c.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&c));
    QTest::mouseClick(c.bottone, Qt::LeftButton);
    c.bottone->setFocus();
    QTest::keyClick(c.bottone, Qt::Key_Space);
    QTest::keyClick(&c, Qt::Key_D, Qt::ControlModifier);
    QTest::keyClicks(c.testo, "abc");
}

// The close button of the window's title bar, as the window system reports it to the window.
void chiusuraDalGestore(QWidget& w) {
    ASSERT_NE(w.windowHandle(), nullptr);
    QCloseEvent e;
    QSpontaneKeyEvent::setSpontaneous(&e);
    QApplication::sendEvent(w.windowHandle(), &e);
}

class WorkInput : public ::testing::Test {
protected:
    static void SetUpTestSuite() { kv::installWidgetDialogs(); }
};

} // namespace

TEST_F(WorkInput, OnlyTheProgressWindowAnswersWhileItIsShown) {
    Comandi c;
    c.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&c));
    // Before the work every command answers.
    tuttoQuelCheSiPuo(c);
    ASSERT_EQ(c.clic, 2);
    ASSERT_EQ(c.scorciatoie, 1);
    ASSERT_EQ(c.testo->text(), "abc");
    c.clic = c.scorciatoie = 0;
    c.testo->clear();
    auto* g = new kv::TWGauge;
    g->setCaption("Cancellazione...");
    g->setCancelVisible(true);
    g->showWindow();
    EXPECT_TRUE(kv::workInputHeld());
    kv::pumpEvents(true);

    tuttoQuelCheSiPuo(c);
    chiusuraDalGestore(c);
    kv::pumpEvents(true);
    EXPECT_EQ(c.clic, 0);
    EXPECT_EQ(c.scorciatoie, 0);
    EXPECT_EQ(c.testo->text(), "");
    EXPECT_EQ(c.chiusure, 0);
    EXPECT_TRUE(c.isVisible());
    // The work's own calls go on.
    c.testo->setText("dal lavoro");
    EXPECT_EQ(c.testo->text(), "dal lavoro");

    // A question the work asks is answered with the mouse; its keys work too.
    int risposta = -1;
    QTimer::singleShot(0, [] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        for (QAbstractButton* b : box->buttons())
            if (b->text().remove('&') == "No") QTest::mouseClick(b, Qt::LeftButton);
    });
    risposta = kv::showMessageBox({"Continuare?", kv::MsgType::Confirmation, kv::mbYesNo});
    EXPECT_EQ(risposta, kv::mrNo);
    QTimer::singleShot(0, [] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        QTest::keyClick(box, Qt::Key_Return); // the default button, "Sì"
    });
    EXPECT_EQ(kv::showMessageBox({"Continuare?", kv::MsgType::Confirmation, kv::mbYesNo}), kv::mrYes);

    // Its cancel button answers.
    ASSERT_TRUE(g->BAnnulla()->isVisible());
    QTest::mouseClick(g->BAnnulla(), Qt::LeftButton);
    EXPECT_TRUE(g->cancelled());

    // A progress window inside the work, then both close: everything answers again.
    auto* interno = new kv::TWGauge;
    interno->showWindow();
    tuttoQuelCheSiPuo(c);
    EXPECT_EQ(c.clic, 0);
    interno->closeWindow();
    EXPECT_TRUE(kv::workInputHeld());
    tuttoQuelCheSiPuo(c);
    EXPECT_EQ(c.clic, 0);
    g->closeWindow();
    EXPECT_FALSE(kv::workInputHeld());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    tuttoQuelCheSiPuo(c);
    EXPECT_EQ(c.clic, 2); // the click and the space bar
    EXPECT_EQ(c.scorciatoie, 1);
    EXPECT_EQ(c.testo->text(), "dal lavoroabc");
    chiusuraDalGestore(c);
    EXPECT_EQ(c.chiusure, 1);
}

TEST_F(WorkInput, AProgressWindowFreedWithoutClosingLetsInputThrough) {
    Comandi c;
    c.show();
    auto* g = new kv::TWGauge;
    g->showWindow();
    QTest::mouseClick(c.bottone, Qt::LeftButton);
    EXPECT_EQ(c.clic, 0);
    delete g;
    EXPECT_FALSE(kv::workInputHeld());
    QTest::mouseClick(c.bottone, Qt::LeftButton);
    EXPECT_EQ(c.clic, 1);
}
