// The main window's own rules: the bar-height file, the "Codice 2" file of a list page written
// or deleted on close, the pages that can and cannot be closed, the close query, and the
// window message by which the companion importer is looked up.
#include "database/UDMQuillon.h"
#include "mainwindow/UFrameRicercaSuListino.h"
#include "mainwindow/UMainListini.h"
#include "mainwindow/USchedeSconto.h"
#include "platform/sys/MessageDlg.h"
#include "platform/sys/Notifier.h"
#include "platform/text/IniFile.h"
#include "tests/support/TestDatabase.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QToolButton>
#include <QSplitter>
#include <gtest/gtest.h>
#include <thread>

namespace {

class MainListini : public ::testing::Test {
protected:
    static void SetUpTestSuite() { db_ = new kvtest::TestDatabase(QStringLiteral("ZELVO")); }
    static void TearDownTestSuite() {
        delete db_;
        db_ = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(db_->valid()) << db_->error().toStdString();
        // The hook takes the place of the message dialog and records each text in messages_. Every
        // question is answered No, so no dialog ever blocks. The previous handler is kept so
        // TearDown can put it back.
        previous_ = kv::setMessageDlgHook([this](const kv::MessageRequest& r) {
            messages_ << r.text;
            return int(kv::mrNo);
        });
        // The suite shares one database and its program directory, so OTHERCFG.TXT is removed
        // before each test; the first test's default bar height of 16 depends on this file being
        // absent.
        QFile::remove(QDir(db_->programDir()).filePath(QStringLiteral("OTHERCFG.TXT")));
    }
    void TearDown() override { kv::setMessageDlgHook(previous_); }

    QString file(const QString& name) const { return QDir(db_->programDir()).filePath(name); }
    // Returns "<missing>" rather than an empty array when the file can't be opened, so a missing
    // file and an empty one compare differently.
    static QByteArray read(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    static kvtest::TestDatabase* db_;
    kv::MessageHandler previous_;
    QStringList messages_;
};

kvtest::TestDatabase* MainListini::db_ = nullptr;

} // namespace

// The bar height is read when a window is built and written under Generale/AltezzaBarra when it
// closes. Its value then reaches the next window and the search pages it creates.
TEST_F(MainListini, BarHeightFileReadAtCreationWrittenAtClose) {
    {
        TWMainListini w;
        EXPECT_EQ(w.AltezzaBarra->text(), QStringLiteral("16")); // no file
        w.AltezzaBarra->setText(QStringLiteral("27"));
        w.show();
        // close() returns true only if the window accepted the close. The closing brace then
        // destroys the window before the file is read.
        EXPECT_TRUE(w.close());
    }
    kv::IniFile ini(file(QStringLiteral("OTHERCFG.TXT")));
    EXPECT_EQ(ini.read(QStringLiteral("Generale"), QStringLiteral("AltezzaBarra")), QStringLiteral("27"));
    TWMainListini again;
    EXPECT_EQ(again.AltezzaBarra->text(), QStringLiteral("27"));
    // The search page made next takes the bar height.
    TFrameRicercaSuListino* f = again.Interroga(QStringLiteral("GRUPPOX"), QStringLiteral("AB"));
    ASSERT_NE(f, nullptr);
    // Interroga hands the window's bar height of 27 to the new search page.
    EXPECT_EQ(f->AltezzaTopBarra, 27);
}

// The width is set before the first show. After show and event processing, the splitter's first
// pane must still be 300 wide, so the first layout must not replace it.
TEST_F(MainListini, NavigatorWidthSetWhileHiddenHoldsWhenShown) {
    TWMainListini w;
    w.SetLarghezzaNavigatore(300);
    w.resize(1100, 700);
    w.show();
    QApplication::processEvents();
    EXPECT_EQ(w.AdvSplitter1->sizes().value(0), 300);
    EXPECT_EQ(w.LarghezzaNavigatore(), 300);
}

// WSchedeSconto points to the open discount-sheet window. A second press of B3 must reuse that
// window, and closing it must set the pointer back to null.
TEST_F(MainListini, DiscountSheetsButtonOpensOneWindowAtATime) {
    TWMainListini w;
    w.B3->click();
    ASSERT_NE(WSchedeSconto, nullptr);
    TWSchedeSconto* first = WSchedeSconto;
    EXPECT_TRUE(first->isVisible());
    w.B3->click(); // already open: nothing new
    EXPECT_EQ(WSchedeSconto, first);
    first->close();
    EXPECT_EQ(WSchedeSconto, nullptr);
    // Runs the deferred deletions now, so the closed window is destroyed before the next test
    // begins.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The page of group G is the tab OFFICEPAGE_G, and it holds the frame FRAME_G. Closing the page
// writes GrigliaLis2_G.ini when the Codice 2 column is visible and deletes the file when the
// column is hidden.
TEST_F(MainListini, CodiceDueFileFollowsTheColumnWhenAPageCloses) {
    TWMainListini w;
    const QString path = file(QStringLiteral("GrigliaLis2_LISTINI_METEL.ini"));
    QFile::remove(path);

    TFrameRicercaSuListino* f = w.Interroga(QStringLiteral("LISTINI_METEL"), QStringLiteral("ABB"));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->objectName(), QStringLiteral("FRAME_LISTINI_METEL"));
    EXPECT_EQ(f->UltimaRicerca, QStringLiteral("ABB"));
    f->GViewCODICE2.Visible = true;
    f->GViewCODICE2.Width = 123;
    QWidget* page = w.findChild<QWidget*>(QStringLiteral("OFFICEPAGE_LISTINI_METEL"));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(w.PaginaPrinc->tabText(w.PaginaPrinc->indexOf(page)), QStringLiteral("Listino: LISTINI_METEL"));
    EXPECT_EQ(w._FrameListinoAttivo, f);
    // The file gets CODICE2=ON and the width, each line ending in CRLF. Closing the active page
    // also clears _FrameListinoAttivo.
    EXPECT_TRUE(w.PaginaPrincClosePage(w.PaginaPrinc->indexOf(page)));
    EXPECT_EQ(read(path), QByteArray("CODICE2=ON\r\nCODICE_WIDTH=123\r\n"));
    EXPECT_EQ(w._FrameListinoAttivo, nullptr);
    // The frame can still be found until the event loop has run, so events are processed before
    // the check.
    QApplication::processEvents();
    EXPECT_EQ(w.findChild<QWidget*>(QStringLiteral("FRAME_LISTINI_METEL")), nullptr);

    // Reopened with the column hidden: the file goes.
    f = w.Interroga(QStringLiteral("LISTINI_METEL"), QString());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->UltimaRicerca, QString()); // an empty code list gives the empty code
    EXPECT_TRUE(w.PaginaPrincClosePage(w.PaginaPrinc->indexOf(w.findChild<QWidget*>(QStringLiteral("OFFICEPAGE_LISTINI_METEL")))));
    EXPECT_FALSE(QFile::exists(path));
}

// Closing the whole window handles every open page's file in the same way. GRP_B's file is written
// beforehand with width 5 so the test can see that a hidden column deletes an existing file.
TEST_F(MainListini, ClosingTheWindowWritesEachPagesFile) {
    TWMainListini w;
    const QString a = file(QStringLiteral("GrigliaLis2_GRP_A.ini"));
    const QString b = file(QStringLiteral("GrigliaLis2_GRP_B.ini"));
    QFile stale(b);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("CODICE2=ON\r\nCODICE_WIDTH=5\r\n");
    stale.close();
    TFrameRicercaSuListino* fa = w.Interroga(QStringLiteral("GRP_A"), QStringLiteral("X"));
    TFrameRicercaSuListino* fb = w.Interroga(QStringLiteral("GRP_B"), QStringLiteral("Y"));
    ASSERT_TRUE(fa && fb);
    // Sets Visible and then Width in a single assignment.
    fa->GViewCODICE2 = {true, 77};
    fb->GViewCODICE2.Visible = false;
    // New pages go first; a second call for a group reuses its page.
    EXPECT_EQ(w.PaginaPrinc->widget(0)->objectName(), QStringLiteral("OFFICEPAGE_GRP_B"));
    // A second call for GRP_A returns the same frame and makes its page the current tab.
    EXPECT_EQ(w.Interroga(QStringLiteral("GRP_A"), QStringLiteral("Z")), fa);
    // Three tabs: the two group pages and the fixed selected-items page.
    EXPECT_EQ(w.PaginaPrinc->count(), 3);
    EXPECT_EQ(w.PaginaPrinc->currentWidget()->objectName(), QStringLiteral("OFFICEPAGE_GRP_A"));
    // The search count goes up on each call for the group: "X" and then "Z" give 2.
    EXPECT_EQ(fa->NumeroRicerche, 2);
    w.show();
    EXPECT_TRUE(w.close());
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(read(a), QByteArray("CODICE2=ON\r\nCODICE_WIDTH=77\r\n"));
    EXPECT_FALSE(QFile::exists(b));
}

// Neither the direct close call nor the tab's close request removes the selected-items page, and
// its caption stays the same.
TEST_F(MainListini, PagesThatCannotBeClosedOrOpened) {
    TWMainListini w;
    const int sel = w.PaginaPrinc->indexOf(w.PaginaSelezionati);
    ASSERT_GE(sel, 0);
    EXPECT_FALSE(w.PaginaPrincClosePage(sel));
    // Emitting the signal takes the same path as a tab's close button.
    emit w.PaginaPrinc->tabCloseRequested(sel);
    EXPECT_EQ(w.PaginaPrinc->indexOf(w.PaginaSelezionati), sel);
    EXPECT_EQ(w.PaginaPrinc->tabText(sel), QStringLiteral("ELEMENTI SELEZIONATI"));
    // A blank group opens nothing.
    EXPECT_EQ(w.Interroga(QStringLiteral("   "), QStringLiteral("A")), nullptr);
    // Only the fixed page is left, because the blank group created no page.
    EXPECT_EQ(w.PaginaPrinc->count(), 1);
}

// With CloseDisabled set, close is refused and no message is added to messages_. Clearing the flag
// lets the window close again.
TEST_F(MainListini, CloseDisabledRefusesSilently) {
    TWMainListini w;
    w.show();
    w.CloseDisabled = true;
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(messages_.isEmpty());
    w.CloseDisabled = false;
    EXPECT_TRUE(w.close());
}

// A copy of the system sleep program, saved under the importer's executable name, runs for 30
// seconds. While it runs, the window refuses to close and shows the waiting message.
TEST_F(MainListini, CloseRefusedWhileTheCompanionImporterRuns) {
    QTemporaryDir dir;
    const QString exe = dir.filePath(QStringLiteral("OrvikLis_QUENDAREX_LIS.exe"));
    ASSERT_TRUE(QFile::copy(QStandardPaths::findExecutable(QStringLiteral("sleep")), exe));
    // The copy must have execute permission before QProcess can start it.
    QFile::setPermissions(exe, QFile::ReadOwner | QFile::ExeOwner | QFile::WriteOwner);
    QProcess importer;
    importer.start(exe, {QStringLiteral("30")});
    ASSERT_TRUE(importer.waitForStarted());

    TWMainListini w;
    w.show();
    // Two attempts produce two messages, so the refusal is checked again on every close.
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_FALSE(w.close());
        EXPECT_TRUE(w.isVisible());
    }
    ASSERT_EQ(messages_.size(), 2);
    EXPECT_EQ(messages_.at(0), QStringLiteral("Ci sono aggiornamenti in corso.\rE' necessario attendere la fine degli "
                                              "aggiornamenti, o annullare per poter chiudere il software."));
    // Once the process has ended the close succeeds, and the message count stays at 2.
    importer.kill();
    importer.waitForFinished();
    EXPECT_TRUE(w.close());
    EXPECT_EQ(messages_.size(), 2);
}

// The window answers WM_CERCA_IMPORTATORE, sent to its class name, by looking up the importer
// window. It stores that window's handle in HandleImportatore, or 0 if none is found.
TEST_F(MainListini, ImporterLookUpMessage) {
    TWMainListini w;
    // The send runs on another thread because it blocks for up to 5000 ms waiting for the reply,
    // and this thread must keep processing events so the window can answer. rc stays -1 until the
    // send returns.
    auto send = [] {
        int rc = -1;
        std::thread t([&] { rc = kv::sendWindowMessage(TWMainListini::NomeClasse(), WM_CERCA_IMPORTATORE, 0, 0, 5000); });
        while (rc == -1) QApplication::processEvents(QEventLoop::AllEvents, 20);
        t.join();
        return rc;
    };
    // The field starts at 99 so the test can see that the lookup overwrites it with 0.
    w.HandleImportatore = 99;
    EXPECT_EQ(send(), 0);
    EXPECT_EQ(w.HandleImportatore, 0u); // no importer window

    // A listener registered under the class name TWQuendar is found by the lookup, which makes the
    // stored handle non-zero.
    kv::WindowMessageListener importer(QStringLiteral("TWQuendar"));
    ASSERT_TRUE(importer.listen());
    EXPECT_EQ(send(), 0);
    EXPECT_NE(w.HandleImportatore, 0u);
}

// GoFunction runs a command chosen by its name, with the arguments given as a list. An unknown
// name gets back "Procedura/Funzione <name> non implementata.", with the name exactly as passed,
// trailing blank included.
TEST_F(MainListini, CommandsNotYetAvailableAnswerTheirName) {
    TWMainListini w;
    QVariant a = QVariantList{1};
    EXPECT_EQ(w.GoFunction(QStringLiteral("getElencoListini "), a).toString(),
              QStringLiteral("Procedura/Funzione getElencoListini  non implementata."));
    // With two values, setposition sets only top and left; height and width stay -1. Upper, lower
    // and mixed case names are all accepted here.
    a = QVariantList{10, 20};
    w.GoFunction(QStringLiteral("setposition"), a);
    EXPECT_EQ(w.__Top, 10);
    EXPECT_EQ(w.__Left, 20);
    EXPECT_EQ(w.__Height, -1);
    EXPECT_EQ(w.__Width, -1);
    // SetMenuVisible with 0 clears MenuVisibile and leaves the menu bar 0 pixels high.
    a = QVariantList{0};
    w.GoFunction(QStringLiteral("SetMenuVisible"), a);
    EXPECT_FALSE(w.MenuVisibile);
    EXPECT_EQ(w.Pmenu->height(), 0);
}

TEST_F(MainListini, ThePlacementKeepsTheWindowOnTheScreen) {
    // 1600 x 1000 at 2x scaling: 800 x 500 logical pixels. The wholesaler editions' band of 600
    // would begin 50 pixels above the top edge, hiding the title bar, the toolbar and the boxes.
    TWMainListini::SetSchermoHook([] { return kv::mainwin::Schermo{800, 500, 800, 500, 0}; });
    TWMainListini w;
    w.show();
    // The values are top 500/2 - 300 = -50, left 0, height 600 and width 800. The band would start
    // 50 pixels above a screen that is only 500 pixels tall.
    QVariant a = QVariantList{500 / 2 - 300, 0, 600, 800};
    w.GoFunction(QStringLiteral("SETPOSITION"), a);
    QApplication::processEvents();
    // The frame is pushed down to top 0 and kept within rows 0 to 499, while its width of 800 is
    // unchanged.
    EXPECT_EQ(w.frameGeometry().top(), 0);
    EXPECT_LE(w.frameGeometry().bottom(), 499);
    EXPECT_EQ(w.frameGeometry().width(), 800);
    TWMainListini::SetSchermoHook(nullptr);
}
