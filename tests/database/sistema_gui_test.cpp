// The real widget dialogs behind the hooks: message box, input dialog, file chooser, progress window.
#include "database/UChiediRoba.h"
#include "platform/gui/InputDialog.h"
#include "platform/gui/MessageDialog.h"
#include "platform/gui/Screen.h"
#include "platform/gui/TWGauge.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRect>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Acts on the modal dialog as soon as it is up (polling, so the test never waits on a window).
template <typename Dialog>
void whenModal(std::function<void(Dialog*)> act) {
    // Armed before the call that opens the dialog: that call runs the dialog's own event loop, and
    // that loop is what lets this timer fire while the call under test is still blocked.
    auto* timer = new QTimer;
    timer->setInterval(10);
    // Each tick checks only the active modal widget; if there is none, or it is of another class,
    // the timer keeps polling.
    QObject::connect(timer, &QTimer::timeout, [timer, act]() {
        if (auto* d = qobject_cast<Dialog*>(QApplication::activeModalWidget())) {
            // Stopping first keeps a later tick from acting on the same dialog again while it
            // closes; deleteLater frees the timer only after control returns to the event loop, so
            // the lambda still finishes.
            timer->stop();
            timer->deleteLater();
            act(d);
        }
    });
    timer->start();
}

// Compares labels with mnemonic ampersands removed, so a button shown as "&Sì" matches "Sì".
// Returns the first match among all descendant push buttons, or null when none matches.
QPushButton* buttonWithText(QWidget* w, const QString& text) {
    for (QPushButton* b : w->findChildren<QPushButton*>())
        if (b->text().remove(QLatin1Char('&')) == text) return b;
    return nullptr;
}

class WidgetDialogs : public ::testing::Test {
protected:
    // Runs once for the whole suite, before any test opens a dialog, so every call below goes to
    // the real widget dialogs.
    static void SetUpTestSuite() { kv::installWidgetDialogs(); }
};

} // namespace

TEST_F(WidgetDialogs, MessageBoxAnswersTheModalResult) {
    struct Case {
        int buttons;
        const char* click;
        int expected;
    };
    // Each case clicks a button by its shown label, so a case also fails when the box does not
    // label that button as written, for example "Annulla" for cancel.
    const Case cases[] = {{kv::mbYesNo, "Sì", kv::mrYes},
                          {kv::mbYesNo, "No", kv::mrNo},
                          {kv::mbOK, "OK", kv::mrOk},
                          {kv::mbOKCancel, "Annulla", kv::mrCancel}};
    for (const Case& c : cases) {
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        // The icon is captured by reference. This works because the lambda runs inside MessageDlg,
        // while the loop variable is still alive. The label is copied into the lambda as a
        // QString.
        whenModal<QMessageBox>([&icon, click = QString::fromUtf8(c.click)](QMessageBox* box) {
            icon = box->icon();
            QPushButton* b = buttonWithText(box, click);
            // A failed ASSERT here returns only from the lambda, not from the test.
            ASSERT_NE(b, nullptr);
            b->click();
        });
        EXPECT_EQ(kv::MessageDlg(QStringLiteral("Continuare?"), kv::MsgType::Confirmation, c.buttons), c.expected)
            << c.click;
        // The Confirmation type shows the question icon with every button set tried.
        EXPECT_EQ(icon, QMessageBox::Question);
    }
    // Escape on a yes/no question is "No".
    whenModal<QMessageBox>([](QMessageBox* box) { box->reject(); });
    // reject() is what Escape does. With Yes/No buttons it yields mrNo, and the Error message type
    // does not change that.
    EXPECT_EQ(kv::MessageDlg(QStringLiteral("Errore"), kv::MsgType::Error, kv::mbYesNo), kv::mrNo);
}

TEST_F(WidgetDialogs, ChiediRobaThroughTheRealDialog) {
    // Starts as "intatto" so the cases that must leave it alone can check that it still holds that
    // text.
    QVariant out = QStringLiteral("intatto");

    // Choice: the first item preselected, the user picks the third.
    QString preselected;
    whenModal<kv::InputDialog>([&](kv::InputDialog* d) {
        preselected = d->choiceEditor()->currentText();
        EXPECT_EQ(d->findChild<QLabel*>("instruction")->text(), "Scegli");
        d->choiceEditor()->setCurrentIndex(2);
        d->confirmButton()->click();
    });
    // The arguments are content, instruction, kind, initial value and out. Kind 3 with a list
    // gives a combo box that holds the list's items.
    EXPECT_TRUE(ChiediRoba("Contenuto", "Scegli", 3, QVariantList{"uno", "due", "tre"}, out));
    EXPECT_EQ(preselected, "uno");
    EXPECT_EQ(out.toString(), "tre");

    // Date with an initial value, changed and confirmed.
    QString shown;
    whenModal<kv::InputDialog>([&](kv::InputDialog* d) {
        shown = d->dateEditor()->text();
        d->dateEditor()->setDate(QDate(2014, 3, 1));
        d->confirmButton()->click();
    });
    EXPECT_TRUE(ChiediRoba("", "", 1, QDate(2013, 12, 31), out));
    // The initial date is shown in the editor as day/month/year.
    EXPECT_EQ(shown, "31/12/2013");
    EXPECT_EQ(out.toDate(), QDate(2014, 3, 1));

    // 1 opens an empty date editor; confirming it empty delivers nothing.
    out = QStringLiteral("intatto");
    whenModal<kv::InputDialog>([&](kv::InputDialog* d) {
        shown = d->dateEditor()->text();
        d->confirmButton()->click();
    });
    EXPECT_FALSE(ChiediRoba("", "", 1, 1, out));
    EXPECT_TRUE(shown.trimmed().isEmpty());
    EXPECT_EQ(out.toString(), "intatto");

    // Text, cancelled: false and out untouched.
    whenModal<kv::InputDialog>([&](kv::InputDialog* d) {
        shown = d->textEditor()->text();
        d->textEditor()->setText("scritto");
        // Text is typed before cancelling, so the check on out shows that a cancel drops edits
        // already made.
        d->cancelButton()->click();
    });
    EXPECT_FALSE(ChiediRoba("", "", 2, 1, out));
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_EQ(out.toString(), "intatto");

    // A kind outside 1..3: the dialog without any editor; confirming answers true.
    int editori = -1;
    QString istruzione;
    whenModal<kv::InputDialog>([&](kv::InputDialog* d) {
        // Counts every kind of editor the dialog could hold. All three counts at zero is what
        // "without any editor" means here.
        editori = int(d->findChildren<QLineEdit*>().size() + d->findChildren<QComboBox*>().size() +
                      d->findChildren<QDateEdit*>().size());
        istruzione = d->findChild<QLabel*>("instruction")->text();
        d->confirmButton()->click();
    });
    EXPECT_TRUE(ChiediRoba("Contenuto", "Nessun valore", 7, 1, out));
    EXPECT_EQ(editori, 0);
    EXPECT_EQ(istruzione, "Nessun valore");
    EXPECT_EQ(out.toString(), "intatto");
}

TEST_F(WidgetDialogs, OpenFileDialogAnswersTheChosenFile) {
    QTemporaryDir dir;
    // The file is really created, so the chooser selects an existing file.
    const QString path = dir.filePath("LISTINO.TXT");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    whenModal<QFileDialog>([&](QFileDialog* d) {
        EXPECT_EQ(d->windowTitle(), "Apri listino");
        d->selectFile(path);
        // QDialog::accept is virtual, so the call through the base pointer still reaches the file
        // dialog's own accept.
        static_cast<QDialog*>(d)->accept();
    });
    kv::FileChooserRequest req;
    req.save = false;
    req.title = QStringLiteral("Apri listino");
    req.folder = dir.path();
    req.filterDescription = QStringLiteral("Testo");
    req.filterMask = QStringLiteral("*.TXT");
    EXPECT_EQ(kv::chooseFile(req), path);

    // Rejecting the chooser makes chooseFile return an empty string.
    whenModal<QFileDialog>([](QFileDialog* d) { d->reject(); });
    EXPECT_TRUE(kv::chooseFile(req).isEmpty());
}

TEST_F(WidgetDialogs, ProgressWindowLifecycle) {
    // The owner is the parent of every window made below. Resetting it later must free a window
    // that was never closed.
    auto owner = std::make_unique<QObject>();
    QPointer<kv::ProgressWindow> pw = kv::makeProgressWindow(owner.get());
    // makeProgressWindow hands back the abstract ProgressWindow. The cast checks that the widget
    // implementation is the gauge.
    auto* gauge = qobject_cast<kv::TWGauge*>(pw.data());
    ASSERT_NE(gauge, nullptr);
    EXPECT_EQ(gauge->form()->windowTitle(), "Calcoli in corso...");
    EXPECT_EQ(gauge->form()->size(), QSize(312, 58));
    EXPECT_TRUE(gauge->form()->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(gauge->form()->windowFlags() & Qt::WindowCloseButtonHint);

    gauge->setCaption(QStringLiteral("Aggiornamento"));
    // A maximum of 0 is stored as 1 (checked below), so the bar still has one step to go from 0 to
    // 1.
    gauge->setMaximum(0);
    gauge->setCancelVisible(false);
    gauge->showWindow();
    EXPECT_EQ(gauge->form()->windowTitle(), "Aggiornamento");
    EXPECT_TRUE(gauge->form()->isVisible());
    EXPECT_FALSE(gauge->form()->isModal());
    EXPECT_EQ(gauge->Gauge1()->maximum(), 1);
    EXPECT_EQ(gauge->Gauge1()->value(), 0);
    EXPECT_FALSE(gauge->BAnnulla()->isVisible());
    // advance stops at the maximum: five calls on a maximum of 1 leave the value at 1.
    for (int i = 0; i < 5; ++i) gauge->advance();  // beyond the maximum
    EXPECT_EQ(gauge->Gauge1()->value(), 1);
    EXPECT_FALSE(gauge->cancelled());
    gauge->closeWindow();
    // closeWindow fills the bar to its maximum before it hides the form.
    EXPECT_EQ(gauge->Gauge1()->value(), gauge->Gauge1()->maximum());
    EXPECT_FALSE(gauge->form()->isVisible());
    // closeWindow only schedules deletion. Flushing deferred deletes here runs it, so the QPointer
    // turns null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(pw.isNull());

    // With the cancel button: clicking it sets the flag. Never closed: freed with its owner.
    pw = kv::makeProgressWindow(owner.get());
    gauge = qobject_cast<kv::TWGauge*>(pw.data());
    ASSERT_NE(gauge, nullptr);
    gauge->setMaximum(10);
    gauge->setCancelVisible(true);
    gauge->showWindow();
    EXPECT_TRUE(gauge->BAnnulla()->isVisible());
    EXPECT_EQ(gauge->BAnnulla()->text(), "ANNULLA");
    gauge->BAnnulla()->click();
    EXPECT_TRUE(gauge->cancelled());
    // Guarded before the owner goes, so the check can show that the form is destroyed along with
    // its gauge.
    QPointer<QDialog> form = gauge->form();
    owner.reset();
    EXPECT_TRUE(pw.isNull());
    EXPECT_TRUE(form.isNull());
}

TEST_F(WidgetDialogs, TaskbarHeightIsWhatTheBarsTakeOfTheScreensHeight) {
    // The expected height is the screen's height minus the available height, never below 0. For
    // example, 1080 − 1040 = 40 for a bottom bar, and 1080 − 1010 = 70 with bars at the top and
    // bottom. An empty rectangle on either side gives 0.
    const QRect schermo(0, 0, 1920, 1080);
    struct Caso {
        QRect disponibile;
        int altezza;
    } casi[] = {
        {QRect(0, 0, 1920, 1040), 40},   // a bar at the bottom
        {QRect(0, 30, 1920, 1050), 30},  // a panel at the top
        {QRect(0, 30, 1920, 1010), 70},  // both
        {QRect(60, 0, 1860, 1080), 0},   // a bar at the side takes no height
        {schermo, 0},
        {QRect(0, 0, 1920, 1100), 0},    // an available part taller than the screen
        {QRect(), 0},                    // none known
    };
    for (const Caso& c : casi) EXPECT_EQ(kv::taskbarHeight(schermo, c.disponibile), c.altezza) << c.altezza;
    EXPECT_EQ(kv::taskbarHeight(QRect(), QRect(0, 0, 10, 10)), 0);
    // The primary screen's own figures.
    const QScreen* primo = QGuiApplication::primaryScreen();
    ASSERT_NE(primo, nullptr);
    // The form without arguments uses the primary screen's geometry and available geometry.
    EXPECT_EQ(kv::taskbarHeight(), kv::taskbarHeight(primo->geometry(), primo->availableGeometry()));
}
