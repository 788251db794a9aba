// The navigator's publishing and export commands and the launcher of the special-lists window.
#include "database/UInternet.h"
#include "database/UTabelleListino.h"
#include "mainwindow/UFrameElencoListini.h"
#include "platform/data/MemTable.h"
#include "platform/sys/MessageDlg.h"
#include "platform/sys/Progress.h"
#include "tests/support/ArticleFixture.h"
#include "tests/support/TestDatabase.h"
#include "update/UPubblicazioneXLS.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <functional>

namespace {

class PublishNavigator : public ::testing::Test {
protected:
    void SetUp() override {
        t_ = std::make_unique<kvtest::TestDatabase>("ZELVO");
        ASSERT_TRUE(t_->valid());
        ASSERT_TRUE(tmp_.isValid());
        // Publishing and exports write under tmp_, which is removed with the fixture at the end of
        // each test.
        t_->dm()->CartellaTemporanea = tmp_.path();
        t_->dm()->ServerProduttore = "http://127.0.0.1:9"; // nothing listens there
        ASSERT_TRUE(kelvara::CreaTabellaListino(t_->db(), "LISTINO_Orvik", "ZELVO"));
        kvtest::OpzioniArticoli o;
        o.quanti = 30;
        o.sigle = {"ABB", "BTI"};
        ASSERT_TRUE(kvtest::ScriviArticoli(t_->db(), kvtest::GeneraArticoli("LISTINO_Orvik", o)));
        for (const char* s : {"ABB", "BTI"})
            ASSERT_TRUE(t_->db().exec(QStringLiteral("insert into ELENCOLIS (GRUPPO, SIGLA, DENOMINAZIONE, TIPO, "
                                                     "ULTIMOAGGIORNAMENTO) values ('LISTINO_Orvik', '%1', '%1', "
                                                     "'FILE', '2024-01-01')").arg(s)));
        // The hook records every message text and answers with risposta_, read at each call, so a
        // test sets risposta_ before the call whose question it answers.
        kv::setMessageDlgHook([this](const kv::MessageRequest& m) {
            messaggi_ << m.text;
            return risposta_;
        });
    }
    // Clears the message hook and the administration code, so a test that set them leaves neither
    // to the next.
    void TearDown() override {
        kv::setMessageDlgHook({});
        qunsetenv("KELVARA_CODICE_AMMINISTRAZIONE");
    }
    // A fresh frame on the fixture's group; it is built after any change to the administration
    // code, so its menus show that code's state.
    std::unique_ptr<TFrameElencoListini> frame() {
        auto f = std::make_unique<TFrameElencoListini>();
        f->InitListini(3, "LISTINO_Orvik", "ABB");
        return f;
    }
    // Looks among all descendants first, then among the menu's own actions, matching the object
    // name; it returns null when neither has it, and the tests use the result without a check.
    static QAction* voce(QMenu* m, const QString& nome) {
        for (QAction* a : m->findChildren<QAction*>())
            if (a->objectName() == nome) return a;
        for (QAction* a : m->actions())
            if (a->objectName() == nome) return a;
        return nullptr;
    }
    std::unique_ptr<kvtest::TestDatabase> t_;
    QTemporaryDir tmp_;
    QStringList messaggi_;
    int risposta_ = kv::mrOk;
};

// The first frame lives only in the inner block and is gone before the administration code is set.
TEST_F(PublishNavigator, PublishingOnlyWithTheAdministrationCode) {
    {
        auto f = frame();
        EXPECT_FALSE(f->Pubblica1->menuAction()->isVisible());
        EXPECT_TRUE(voce(f->PopElencoListini, "AggioOrvik")->isVisible());
        EXPECT_FALSE(voce(f->PopElencoListini, "AggioMetel3")->isVisible());
    }
    // The environment and the data module carry the same code, and the frame is made only after
    // both are set.
    qputenv("KELVARA_CODICE_AMMINISTRAZIONE", "ADM42");
    t_->dm()->Amministrazione = "ADM42";
    auto f = frame();
    ASSERT_TRUE(f->Pubblica1->menuAction()->isVisible());
    // One trigger writes a zip and an XLS per code (ABB, BTI) plus the list's own ELENCO files,
    // all in the folder for panel 3, with no message.
    voce(f->Pubblica1, "Orvikspeciale1")->trigger();
    const QString dir = kelvara::CartellaPubblicazione(tmp_.path(), 3);
    const QStringList c = QDir(dir).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(c, (QStringList{"ABB_LOrvik.zip", "BTI_LOrvik.zip", "ELENCO.zip", "ELENCO_1.XLS", "_LQ4_ABB_1.XLS",
                              "_LQ4_BTI_1.XLS"}));
    EXPECT_TRUE(messaggi_.isEmpty()) << messaggi_.join("|").toStdString();
}

// With nothing marked, the export only warns and never asks for a folder; marking BTI through TLis
// leads to one folder request and one file for that code.
TEST_F(PublishNavigator, ExportsNeedMarkedLinesAndAFolder) {
    auto f = frame();
    const QString out = tmp_.path() + "/out";
    QDir().mkpath(out);
    int chieste = 0;
    // Stands in for the folder dialog, checking its title and counting how often it is asked.
    f->ChiediCartella = [&](const QString& titolo) {
        EXPECT_EQ(titolo, "SELEZIONA CARTELLA DI DESTINAZIONE");
        ++chieste;
        return out;
    };
    voce(f->EsportaListini, "SiglaXLS1")->trigger();
    EXPECT_EQ(messaggi_, QStringList{"Nessuna sigla selezionata"});
    EXPECT_EQ(chieste, 0);
    ASSERT_TRUE(f->TLis->locate("SIGLA", "BTI"));
    f->TLis->edit();
    f->TLis->setValue("SELEZIONATO", "S");
    f->TLis->post();
    voce(f->EsportaListini, "SiglaXLS1")->trigger();
    EXPECT_EQ(chieste, 1);
    EXPECT_EQ(QDir(out).entryList(QDir::Files), QStringList{"BTI_1.XLS"});
    // A cancelled folder dialog writes nothing.
    f->ChiediCartella = [](const QString&) { return QString(); };
    // A second export format, so the folder's one earlier file shows that this one wrote nothing.
    voce(f->EsportaListini, "SiglaTesto1")->trigger();
    EXPECT_EQ(QDir(out).entryList(QDir::Files), QStringList{"BTI_1.XLS"});
}

// A progress window that keeps what it was told; onStep runs at each position.
class ProgressRecorded : public kv::ProgressWindow {
public:
    using kv::ProgressWindow::ProgressWindow;
    // The base caption is set first and every caption is then kept in order, so the test can
    // compare the whole sequence.
    void setCaption(const QString& c) override {
        kv::ProgressWindow::setCaption(c);
        captions << c;
    }
    // The base position is set before onStep runs, so a cancel requested there is seen by the
    // exporter after this step.
    void setPosition(int p) override {
        kv::ProgressWindow::setPosition(p);
        if (onStep) onStep(this, p);
    }
    QStringList captions;
    std::function<void(ProgressRecorded*, int)> onStep;
};

// Both codes are marked, so each export has two steps; one case stops after the first, the other
// runs to the end.
TEST_F(PublishNavigator, TextExportsPerCodeShowTheProgressAndStopOnCancel) {
    auto f = frame();
    for (const char* s : {"ABB", "BTI"}) {
        ASSERT_TRUE(f->TLis->locate("SIGLA", s));
        f->TLis->edit();
        f->TLis->setValue("SELEZIONATO", "S");
        f->TLis->post();
    }
    ProgressRecorded* esportazione = nullptr;
    int annullaAl = 0; // cancel once this many lines are done (0: never)
    // Every progress window made while the factory is replaced is a ProgressRecorded; the previous
    // factory comes back at the end.
    const auto previous = kv::setProgressFactory([&](QObject* owner) -> kv::ProgressWindow* {
        auto* w = new ProgressRecorded(owner);
        // Only the window whose first caption is the export's own is tracked; at position
        // annullaAl it asks to cancel, and annullaAl 0 never cancels.
        w->onStep = [&](ProgressRecorded* self, int p) {
            if (self->captions.value(0) != "Esportazione listini selezionati") return;
            esportazione = self;
            if (annullaAl > 0 && p == annullaAl) self->requestCancel();
        };
        return w;
    });
    // Cancelled at 1, the text export leaves only ABB.txt and the captions up to (1/2); the
    // extended ASCII one runs both steps and writes three files per code.
    struct Caso {
        const char* item;
        int annullaAl;
        QStringList files;
        QStringList captions;
    } casi[] = {
        {"SiglaTesto1", 1, {"ABB.txt"}, {"Esportazione listini selezionati", "Esportazione listini selezionati (1/2)"}},
        {"FormatoASCIIesteso20141", 0,
         {"ABB_FSC.txt", "ABB_FST.txt", "ABB_LSP.txt", "BTI_FSC.txt", "BTI_FST.txt", "BTI_LSP.txt"},
         {"Esportazione listini selezionati", "Esportazione listini selezionati (1/2)",
          "Esportazione listini selezionati (2/2)"}},
    };
    for (const Caso& c : casi) {
        QTemporaryDir out;
        // Each case gets its own folder, so the file lists of the two cases never mix.
        f->ChiediCartella = [&](const QString&) { return out.path(); };
        esportazione = nullptr;
        annullaAl = c.annullaAl;
        voce(f->EsportaListini, c.item)->trigger();
        EXPECT_EQ(QDir(out.path()).entryList(QDir::Files, QDir::Name), c.files) << c.item;
        ASSERT_NE(esportazione, nullptr) << c.item;
        EXPECT_EQ(esportazione->captions, c.captions) << c.item;
        EXPECT_EQ(esportazione->maximum(), 2);
        EXPECT_TRUE(esportazione->cancelVisible());
        // The window is expected to have been moved up by its own height plus 10 pixels.
        EXPECT_EQ(esportazione->movedBy(), -(esportazione->height() + 10));
        // One message at the end names the folder the files went to, and whether it was stopped.
        ASSERT_EQ(messaggi_.size(), 1) << c.item << " " << messaggi_.join("|").toStdString();
        EXPECT_TRUE(messaggi_[0].startsWith(c.annullaAl ? "Esportazione interrotta" : "Esportazione terminata"))
            << messaggi_[0].toStdString();
        EXPECT_TRUE(messaggi_[0].endsWith(QDir::toNativeSeparators(out.path()))) << messaggi_[0].toStdString();
        messaggi_.clear();
    }
    kv::setProgressFactory(previous);
    EXPECT_TRUE(messaggi_.isEmpty()) << messaggi_.join("|").toStdString();
}

// Answered No, the launcher shows its one question; answered Yes, it shows two messages and opens
// no window.
TEST_F(PublishNavigator, LauncherAsksAndNeedsTheImporter) {
    auto f = frame();
    risposta_ = kv::mrNo;
    f->AggioOrvikClick(1);
    ASSERT_EQ(messaggi_.size(), 1);
    EXPECT_TRUE(messaggi_[0].startsWith("Il download/aggiornamento del \"LISTINO SPECIALE Orvik\" partirà"));
    // Yes, but the importer is missing and cannot be installed: the warning, no window.
    risposta_ = kv::mrYes;
    messaggi_.clear();
    // A short connect timeout, so the attempt on the closed local port fails quickly.
    OpzioniInternet().connectTimeoutMs = 500;
    f->AggioOrvikClick(20);
    ASSERT_EQ(messaggi_.size(), 2);
    EXPECT_TRUE(messaggi_[0].contains("\"LISTINO METEL FULL 1Y\""));
    EXPECT_EQ(messaggi_[1], "Impossibile procedere.\rModulo di importazione non trovato");
}

} // namespace
