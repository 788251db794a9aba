// The manufacturer activation window.
#include "mainwindow/UFrameElencoListini.h"
#include "platform/data/MemTable.h"
#include "platform/data/SqlQuery.h"
#include "platform/sys/MessageDlg.h"
#include "platform/gui/GridGroupModel.h"
#include "platform/gui/GridView.h"
#include "tests/support/Attesa.h"
#include "tests/support/Clic.h"
#include "tests/support/GridTestKit.h"
#include "tests/support/Schermate.h"
#include "tests/support/TestDatabase.h"
#include "update/UAttivaSelettivo.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Fixture with a fresh "ZELVO" database holding five manufacturers and one ELENCOLIS row for ABB.
// Four of the manufacturers have ATTIVATA 0 and ATT has 1, so the window is expected to list four
// rows. Message dialogs are captured instead of shown.
class AttivaSelettivo : public ::testing::Test {
protected:
    void SetUp() override {
        t_ = std::make_unique<kvtest::TestDatabase>("ZELVO");
        ASSERT_TRUE(t_->valid());
        // Each insert is checked on its own; a failed ASSERT in SetUp stops the fixture before any
        // test body runs, and the message carries the database error.
        for (const char* s : {"insert into AZIENDEMETEL (SIGLA, RAGSOC, ATTIVATA) values ('COS', 'COSTRUZIONI ELETTROMECCANICHE SPA', 0)",
                              "insert into AZIENDEMETEL (SIGLA, RAGSOC, ATTIVATA) values ('ABB', 'abb componenti', 0)",
                              "insert into AZIENDEMETEL (SIGLA, RAGSOC, ATTIVATA) values ('HID', 'HIDRA', 0)",
                              "insert into AZIENDEMETEL (SIGLA, RAGSOC, ATTIVATA) values ('9EL', '9 ELETTRO', 0)",
                              "insert into AZIENDEMETEL (SIGLA, RAGSOC, ATTIVATA) values ('ATT', 'GIA ATTIVA', 1)",
                              // A catalogue row left over from an earlier activation.
                              "insert into ELENCOLIS (GRUPPO, SIGLA, DENOMINAZIONE, ULTIMOAGGIORNAMENTO) values ('LISTINI_METEL', 'ABB', 'X', '2015-05-05')"})
            ASSERT_TRUE(t_->db().exec(s)) << t_->db().lastError().toStdString();
        // The hook records every message text and answers mrOk, so no dialog waits for a user. The
        // handler it replaces is kept in hook_ and put back in TearDown.
        hook_ = kv::setMessageDlgHook([this](const kv::MessageRequest& r) {
            messaggi_ << r.text;
            return int(kv::mrOk);
        });
    }
    void TearDown() override { kv::setMessageDlgHook(hook_); }
    // Returns the first column of the first row, or an invalid QVariant when the query fails or
    // finds nothing.
    QVariant uno(const QString& s) {
        kv::SqlQuery q(t_->db(), s);
        if (!q.open() || q.eof()) return {};
        return q.value(0);
    }
    // Ticks a row by locating it on SIGLA and writing "S" to SELEZIONATO through edit/post. The
    // ASSERT only leaves this helper, but it still marks the test failed.
    static void spunta(kv::MemTable& t, const char* sigla) {
        ASSERT_TRUE(t.locate("SIGLA", sigla));
        t.edit();
        t.setValue("SELEZIONATO", "S");
        t.post();
    }
    std::unique_ptr<kvtest::TestDatabase> t_;
    kv::MessageHandler hook_;
    QStringList messaggi_;
};

} // namespace

// Three rows are ticked but the search "co" leaves only COS ("COSTRUZIONI…") and ABB ("abb
// componenti"). HIDRA is ticked yet hidden, so it must stay not activated.
TEST_F(AttivaSelettivo, ActivatesTheTickedCodesTheSearchShows) {
    // QPointer goes null when the window is freed, which lets the test observe that the button
    // closed and deleted it.
    QPointer<TWAttivaSelettivo> w = new TWAttivaSelettivo;
    w->show();
    w->Prepara();
    ASSERT_EQ(w->T->recordCount(), 4);
    ASSERT_TRUE(w->T->locate("SIGLA", "COS"));
    // RAGSOC comes back cut to 20 characters: "COSTRUZIONI" (11) + space + "ELETTROM" (8).
    EXPECT_EQ(w->T->text("RAGSOC"), "COSTRUZIONI ELETTROM");
    // INIZIALE puts C into the "A..C" band and a leading digit into "0..9".
    EXPECT_EQ(w->T->text("INIZIALE"), "A..C");
    ASSERT_TRUE(w->T->locate("SIGLA", "9EL"));
    EXPECT_EQ(w->T->text("INIZIALE"), "0..9");
    spunta(*w->T, "COS");
    spunta(*w->T, "ABB");
    spunta(*w->T, "HID");
    w->Filtro3->setText("co");
    w->Filtro3PropertiesButtonClick();
    EXPECT_EQ(w->T->recordCount(), 2);
    w->B1Click();
    ASSERT_EQ(messaggi_.size(), 1);
    // Two means only the ticked rows still shown by the search were activated. The text continues
    // after the "\r".
    EXPECT_TRUE(messaggi_[0].startsWith("Sono stati attivati nr. 2 nuovi listini.\r")) << messaggi_[0].toStdString();
    // Runs the pending deferred deletions so the window's deleteLater takes effect before the
    // QPointer check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull()); // closed and freed
    EXPECT_EQ(uno("select ATTIVATA from AZIENDEMETEL where SIGLA='COS'").toInt(), 1);
    EXPECT_EQ(uno("select ATTIVATA from AZIENDEMETEL where SIGLA='ABB'").toInt(), 1);
    EXPECT_EQ(uno("select ATTIVATA from AZIENDEMETEL where SIGLA='HID'").toInt(), 0);
    // COS had no catalogue row, so one is inserted with the shortened name and an update date of
    // 2010-01-01.
    EXPECT_EQ(uno("select DENOMINAZIONE from ELENCOLIS where GRUPPO='LISTINI_METEL' and SIGLA='COS'").toString(),
              "COSTRUZIONI ELETTROM");
    EXPECT_EQ(uno("select ULTIMOAGGIORNAMENTO from ELENCOLIS where GRUPPO='LISTINI_METEL' and SIGLA='COS'").toDate(),
              QDate(2010, 1, 1));
    // The existing catalogue row was updated, not refused.
    EXPECT_EQ(uno("select DENOMINAZIONE from ELENCOLIS where GRUPPO='LISTINI_METEL' and SIGLA='ABB'").toString(),
              "ABB COMPONENTI");
    // Two rows in all: ABB's was reused and COS's added, so nothing was duplicated.
    EXPECT_EQ(uno("select count(*) from ELENCOLIS where GRUPPO='LISTINI_METEL'").toInt(), 2);
}

// With no row ticked, the button neither shows a message nor closes the window, and Attivati()
// reports zero.
TEST_F(AttivaSelettivo, NothingTickedShowsNothingAndStaysOpen) {
    auto* w = new TWAttivaSelettivo;
    w->show();
    w->Prepara();
    // A search of blanks hides every row.
    w->Filtro3->setText("   ");
    w->Filtro3PropertiesButtonClick();
    EXPECT_EQ(w->T->recordCount(), 0);
    w->Filtro3->clear();
    w->Filtro3PropertiesButtonClick();
    // Clearing the search and searching again brings back all four rows.
    EXPECT_EQ(w->T->recordCount(), 4);
    w->B1Click();
    EXPECT_TRUE(messaggi_.isEmpty());
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->Attivati(), 0);
    // The window is still open here, so the test frees it itself.
    delete w;
}

// Opened from the catalogue frame, the window groups manufacturers by initial and activates a row
// ticked with the mouse. The checks run from a zero-delay timer because Attivazioneselettiva1Click
// is expected to return only once the window has closed.
TEST_F(AttivaSelettivo, FromTheNavigatorTheManufacturersShowUnderTheirInitialsAndTheButtonActivatesTheTicked) {
    TFrameElencoListini f;
    f.InitListini(4, "LISTINI_METEL", QString());
    bool fatto = false;
    QTimer::singleShot(0, [&] {
        // An ASSERT here only leaves the lambda; fatto then stays false, and the check after the
        // call fails.
        ASSERT_TRUE(kvtest::AttendiFinche([] { return WAttivaSelettivo && WAttivaSelettivo->isVisible(); }));
        TWAttivaSelettivo& w = *WAttivaSelettivo;
        kv::GridView* v = w.EleLisDBTableView1;
        // Processes pending events so the grid is laid out before it is measured.
        kvtest::pump();
        // No header row; the groups of the initials, always open; the button with its picture.
        EXPECT_FALSE(v->bandedHeader()->isVisibleTo(v));
        const auto* g = dynamic_cast<const kv::GridGroupModel*>(v->gridModel());
        ASSERT_NE(g, nullptr);
        QStringList gruppi;
        for (int r = 0; r < g->rowCount(); ++r)
            if (g->isGroupRow(r)) gruppi << g->data(g->index(r, 0)).toString();
        // 9EL gives "0..9", ABB and COS give "A..C", and HID gives "G..I". ATT is already active
        // and forms no group.
        EXPECT_EQ(gruppi, QStringList({"0..9", "A..C", "G..I"}));
        EXPECT_FALSE(w.B1->icon().isNull());
        EXPECT_GE(w.B1->iconSize().width(), 24);
        const int righe = g->rowCount();
        // Double-clicking a group row must not collapse it; the row count has to stay the same.
        kvtest::doubleClick(*v, kvtest::cellCentre(*v, g->groupRowOf("A..C"), g->columnOf("SIGLA")));
        EXPECT_EQ(g->rowCount(), righe);
        // The names are whole at the window's size, and nothing needs scrolling sideways.
        EXPECT_EQ(v->horizontalScrollBar()->maximum(), 0);
        EXPECT_TRUE(kvtest::SalvaSchermata(w, "attivazione_selettiva"));
        // The user ticks HIDRA with the mouse and presses the button.
        int hid = -1;
        for (int r = 0; r < g->rowCount(); ++r)
            if (g->value(r, "SIGLA").toString() == "HID") hid = r;
        ASSERT_GE(hid, 0);
        // A click in the SELEZIONATO cell of HID's row is the tick.
        kvtest::click(*v, kvtest::cellCentre(*v, hid, g->columnOf("SELEZIONATO")));
        // Set before pressing B1, so the check after the call proves the lambda reached this
        // point.
        fatto = true;
        kvtest::Clicca(w.B1);
    });
    f.Attivazioneselettiva1Click();
    EXPECT_TRUE(fatto);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The global window pointer must be cleared once the window has been deleted.
    EXPECT_EQ(WAttivaSelettivo, nullptr);
    ASSERT_EQ(messaggi_.size(), 1);
    EXPECT_TRUE(messaggi_[0].startsWith("Sono stati attivati nr. 1 nuovi listini.")) << messaggi_[0].toStdString();
    EXPECT_EQ(uno("select ATTIVATA from AZIENDEMETEL where SIGLA='HID'").toInt(), 1);
    EXPECT_EQ(uno("select ATTIVATA from AZIENDEMETEL where SIGLA='COS'").toInt(), 0);
}
