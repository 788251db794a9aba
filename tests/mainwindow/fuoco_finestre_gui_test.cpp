// Tab through every window as the user does: the stops come round again (no control keeps the
// focus, a grid is one stop), and each stop shows that it has the focus.
#include "database/UDMQuillon.h"
#include "mainwindow/UKelvara.h"
#include "mainwindow/UModalitaExportBrenti.h"
#include "mainwindow/USchedaScontiBrenti.h"
#include "mainwindow/USchedeSconto.h"
#include "platform/gui/InputDialog.h"
#include "platform/sys/MessageDlg.h"
#include "tests/support/GiroTab.h"
#include "tests/support/TestDatabase.h"
#include "update/UAttivaSelettivo.h"
#include "update/UListiniDaAggiornare2.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <functional>

namespace {

// The suite shares one database, and each test swaps in a handler that answers every message box
// with mrOk, so no dialog waits for a click during the tab tours.
class FuocoFinestre : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // What the program does before its first window.
        InizializzaApplicazione(*qApp);
        // Opened once for every test of the suite, in the BRENTI edition, and kept until
        // TearDownTestSuite.
        db_ = new kvtest::TestDatabase(QStringLiteral("BRENTI"));
        ASSERT_TRUE(db_->valid()) << db_->error().toStdString();
    }
    static void TearDownTestSuite() {
        delete db_;
        db_ = nullptr;
    }
    void SetUp() override {
        // The handler returned here is the one in place before the test; TearDown puts it back.
        hook_ = kv::setMessageDlgHook([](const kv::MessageRequest&) { return int(kv::mrOk); });
    }
    void TearDown() override { kv::setMessageDlgHook(hook_); }
    static kvtest::TestDatabase* db_;
    kv::MessageHandler hook_;
};
kvtest::TestDatabase* FuocoFinestre::db_ = nullptr;

// Each window lives in its own block and is gone before the next one is built.
TEST_F(FuocoFinestre, EveryWindowGoesRoundItsStopsAndShowsEach) {
    {
        // QPointer turns null if the window deletes itself during the tour; deleting its null
        // value is then a no-op, so there is no double delete.
        QPointer<TWSchedaScontiBrenit> w = new TWSchedaScontiBrenit;
        kvtest::GiroDelTab(*w, "Scheda sconti");
        delete w.data();
    }
    {
        QPointer<TWSchedeSconto> w = new TWSchedeSconto;
        kvtest::GiroDelTab(*w, "Schede sconto");
        delete w.data();
    }
    {
        TWModalitaExportBrenti w;
        kvtest::GiroDelTab(w, "Modalita export");
    }
    {
        kv::InputRequest r;
        r.instruction = QStringLiteral("Codice/Denominazione scheda:");
        r.title = QStringLiteral("Richiesta codice/denominazione scheda");
        r.kind = kv::InputKind::Text;
        kv::InputDialog d(r);
        kvtest::GiroDelTab(d, "Richiesta");
    }
    {
        auto* w = new TWAttivaSelettivo;
        QPointer<TWAttivaSelettivo> guardia(w);
        // Prepara runs before the tour, so the stops counted are those of the prepared window.
        w->Prepara();
        kvtest::GiroDelTab(*w, "Attivazione");
        w->close();
        // Runs any deleteLater queued by close; if the window was deleted there, guardia is null
        // and the delete below does nothing.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delete guardia.data();
    }
    {
        // Declared before the window, the folder is removed only at the end of the block, after
        // the window is deleted.
        QTemporaryDir tmp;
        auto* w = new TWListiniDaAggiornare2;
        QPointer<TWListiniDaAggiornare2> guardia(w);
        w->Tipo = 1;
        w->Server = QStringLiteral("http://127.0.0.1:1/");
        w->CartellaTemporanea = tmp.path();
        w->show();
        // Waits at most 250 × 20 ms = 5 s for the first panel to show text; if none comes, the
        // tour runs anyway.
        for (int i = 0; i < 250 && w->Pannelli[0]->text().isEmpty(); ++i) QTest::qWait(20);
        kvtest::GiroDelTab(*w, "Listini speciali");
        w->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delete guardia.data();
    }
}

} // namespace
