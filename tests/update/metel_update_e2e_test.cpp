// The Metel update end to end, offscreen, generic edition: the window opens from the navigator,
// the manufacturer list comes from a loopback server, ticked manufacturers are activated and
// their lists downloaded and imported; their articles are then found by the search.
#include "database/UDMQuillon_Ricerca.h"
#include "database/UTabelleListino.h"
#include "mainwindow/UFrameElencoListini.h"
#include "platform/data/MemTable.h"
#include "platform/data/SqlQuery.h"
#include "platform/gui/GridGroupModel.h"
#include "platform/gui/GridModel.h"
#include "platform/gui/GridView.h"
#include "platform/sys/MessageDlg.h"
#include "tests/support/Attesa.h"
#include "tests/support/Clic.h"
#include "tests/support/GridTestKit.h"
#include "tests/support/HttpServer.h"
#include "tests/support/Rallentamento.h"
#include "tests/support/MetelFixture.h"
#include "tests/support/Schermate.h"
#include "tests/support/TestDatabase.h"
#include "update/UAggioListiniMetel.h"
#include "update/UListiniDaAggiornare.h"
#include "update/URigaRicerca.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <QTabWidget>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <functional>

namespace {

// Path under the server root where the manufacturer list and the code archives are published;
// SetUp creates the same path in the served folder and points Metel_Ver2 at the server's URL for
// it, so what the client asks for and what the tests write always match.
const QString kPercorso = "/Downloads/orviklis/Metel2/";

// Each test gets a fresh "ZELVO" test database, a loopback HTTP server over dir_/server, its own
// temporary folder and a message hook, so no test sees another's files, rows or dialogs.
class MetelUpdate : public ::testing::Test {
protected:
    void SetUp() override {
        t_ = std::make_unique<kvtest::TestDatabase>("ZELVO");
        ASSERT_TRUE(t_->valid()) << t_->error().toStdString();
        // The folder must exist before files are published into it; the server serves dir_/server,
        // so the client's path is kPercorso under that root.
        cartella_ = dir_.path() + "/server" + kPercorso;
        QDir().mkpath(cartella_);
        server_ = std::make_unique<kv::test::HttpServer>(dir_.path() + "/server");
        t_->dm()->Metel_Ver2 = server_->url(kPercorso);
        t_->dm()->CartellaTemporanea = dir_.path() + "/TEMP";
        QDir().mkpath(t_->dm()->CartellaTemporanea);
        // Offscreen no dialog may wait for a user: every message text is recorded and answered at
        // once, Yes to a yes/no question and Ok to anything else. The handler returned here is
        // kept so that TearDown can put it back.
        hook_ = kv::setMessageDlgHook([this](const kv::MessageRequest& r) {
            messaggi_ << r.text;
            return r.buttons == kv::mbYesNo ? int(kv::mrYes) : int(kv::mrOk);
        });
    }
    void TearDown() override { kv::setMessageDlgHook(hook_); }

    // Writes the manufacturer archive, with the standard headers, into the served folder. The
    // ASSERT only leaves this helper, so the calling test goes on after a failure.
    void pubblica(const QList<QVariantList>& aziende) {
        ASSERT_FALSE(kvtest::ScriviZipAziende(cartella_, kvtest::IntestazioniAziende(), aziende).isEmpty());
    }
    // Publishes a generated list archive of the given number of articles under the code's name; a
    // code never passed here has no archive, and the server answers 404 for it.
    void listino(const QString& sigla, int articoli) {
        ASSERT_FALSE(kvtest::ScriviZipMETGenerato(cartella_, sigla, articoli).isEmpty());
    }
    // First column of the first row. A failed query or no row gives an invalid QVariant, so
    // toInt() then reads 0 and toDate() a null date.
    QVariant uno(const QString& s) {
        kv::SqlQuery q(t_->db(), s);
        if (!q.open() || q.eof()) return {};
        return q.value(0);
    }
    // Opens the window from the navigator and runs `passo` once it has loaded; the window is
    // closed afterwards so that the modal loop ends.
    void conFinestra(TFrameElencoListini& f, const std::function<void(TWListiniDaAggiornare&)>& passo) {
        // Set once `passo` has run, so that a later timeout cannot run it twice and the test can
        // check that it ran at all.
        bool fatto = false;
        // AggioMetelClick runs the window's modal loop and returns only when the window closes, so
        // the step has to come from a timer firing inside that loop, polling every 20 ms until the
        // window exists and has loaded.
        auto* timer = new QTimer;
        QObject::connect(timer, &QTimer::timeout, [&] {
            TWListiniDaAggiornare* w = WListiniDaAggiornare;
            if (fatto || !w || !w->Caricato()) return;
            fatto = true;
            timer->stop();
            passo(*w);
            // Closing the window ends the modal loop; without it AggioMetelClick would never
            // return.
            w->close();
        });
        timer->start(20);
        f.AggioMetelClick();
        // The timer has no parent, and its lambda refers to this frame's locals, so it is deleted
        // here, after the loop, and before they go out of scope.
        delete timer;
        EXPECT_TRUE(fatto);
        EXPECT_EQ(WListiniDaAggiornare, nullptr); // freed when closed
    }
    // Ticks a code the way the grid does, through edit and post; the assertion fails when the code
    // is not in the table.
    static void spunta(kv::MemTable& t, const QString& sigla) {
        ASSERT_TRUE(t.locate("SIGLA", sigla)) << sigla.toStdString();
        t.edit();
        t.setValue("SELEZIONATO", "S");
        t.post();
    }

    // Members are destroyed in reverse order, so the server stops before dir_, the folder it
    // serves, is removed.
    std::unique_ptr<kvtest::TestDatabase> t_;
    QTemporaryDir dir_;
    QString cartella_;
    std::unique_ptr<kv::test::HttpServer> server_;
    kv::MessageHandler hook_;
    QStringList messaggi_;
};

} // namespace

// ABB, BTI and GEW are ticked and ZZZ is not; only ABB and GEW have an archive, so BTI's failure
// must not stop the codes after it.
TEST_F(MetelUpdate, TickedManufacturersAreActivatedAndImportedAndAMissingListFailsAlone) {
    const QDate recente = QDate::currentDate().addDays(-3);
    pubblica({kvtest::RigaAzienda("ABB", "ABB ITALIA", recente), kvtest::RigaAzienda("BTI", "BTICINO", recente),
              kvtest::RigaAzienda("GEW", "GEWISS", recente), kvtest::RigaAzienda("ZZZ", "ZETA NON SCELTA", recente)});
    listino("ABB", 2500);
    listino("GEW", 40);
    // BTI has no archive on the server: 404.

    TFrameElencoListini f;
    f.InitListini(4, "LISTINI_METEL", QString());
    // Before any activation the navigator shows no Metel row.
    EXPECT_TRUE(f.RigheVisibili().isEmpty());
    QString stato;
    QStringList esiti;
    conFinestra(f, [&](TWListiniDaAggiornare& w) {
        EXPECT_EQ(w.CodiceErroreMarche(), 0) << w.TestoStato().toStdString();
        EXPECT_EQ(w.TLisA->recordCount(), 0);
        // No code is activated yet: all four published manufacturers are on the not-activated
        // page.
        EXPECT_EQ(w.TLisNA->recordCount(), 4);
        EXPECT_TRUE(w.Filtro2->isChecked());
        for (const char* s : {"ABB", "BTI", "GEW"}) spunta(*w.TLisNA, s);
        EXPECT_TRUE(w.BAggiorna->isVisibleTo(&w));
        // Runs the whole update in this call, so the outcomes and the tables can be read as soon
        // as it returns.
        w.BAggiornaClick();
        stato = w.TestoStato();
        for (const char* s : {"ABB", "BTI", "GEW", "ZZZ"}) esiti << w.Esito(s);
        // The three ticked codes move to the activated table, BTI among them although its list
        // failed; ZZZ stays.
        EXPECT_EQ(w.TLisA->storedRowCount(), 3);
        EXPECT_EQ(w.TLisNA->storedRowCount(), 1);
    });
    // "S" for an import that succeeded, "N" for one that failed, empty for a code not attempted.
    EXPECT_EQ(esiti, QStringList({"S", "N", "S", ""}));

    // Activated: catalogue rows of the Metel group; dated today when imported.
    EXPECT_EQ(uno("select count(*) from ELENCOLIS where GRUPPO='LISTINI_METEL'").toInt(), 3);
    // Only an import that succeeds dates the catalogue row; BTI, activated but failed, keeps
    // 2000-01-01.
    EXPECT_EQ(uno("select ULTIMOAGGIORNAMENTO from ELENCOLIS where GRUPPO='LISTINI_METEL' and SIGLA='ABB'").toDate(),
              QDate::currentDate());
    EXPECT_EQ(uno("select ULTIMOAGGIORNAMENTO from ELENCOLIS where GRUPPO='LISTINI_METEL' and SIGLA='BTI'").toDate(),
              QDate(2000, 1, 1));
    EXPECT_EQ(uno("select ATTIVATA from AZIENDEMETEL where SIGLA='BTI'").toInt(), 1);
    EXPECT_EQ(uno("select ATTIVATA from AZIENDEMETEL where SIGLA='ZZZ'").toInt(), 0);
    EXPECT_EQ(uno("select DATAULTDWL from AZIENDEMETEL where SIGLA='GEW'").toDate(), QDate::currentDate());

    // The imported articles are found by the search.
    kv::SqlQuery q(t_->db());
    // PreparaQuery returns the number of rows found; GEW's 40 is its whole list.
    EXPECT_EQ(kelvara::PreparaQuery(q, "LISTINI_METEL", "ABBC000012", "", false, false), 10);
    EXPECT_EQ(kelvara::PreparaQuery(q, "LISTINI_METEL", "GEW", "", false, false), 40);
    EXPECT_EQ(uno("select count(*) from MET_A where SIGLA='ABB'").toInt(), 2500);

    // The navigator was reloaded and shows the new date.
    EXPECT_TRUE(f.RigheVisibili().contains("LISTINI_METEL/ABB"));
    // VaiA selects the code's row in the navigator, whose date column shows the import day as
    // dd/MM/yy.
    ASSERT_TRUE(f.VaiA("LISTINI_METEL", "ABB"));
    ASSERT_NE(f.GViewElencoListini->currentItem(), nullptr);
    EXPECT_EQ(f.GViewElencoListini->currentItem()->text(TFrameElencoListini::ColUltimoAgg),
              QDate::currentDate().toString("dd/MM/yy"));
}

// The first code's archive is served slowly enough to be still downloading when "Interrompi" is
// clicked; the second code must then not be started.
TEST_F(MetelUpdate, InterrompiStopsTheLoopAndLeavesTheRemainingCodesUntouched) {
    const QDate recente = QDate::currentDate().addDays(-3);
    pubblica({kvtest::RigaAzienda("ACQ", "ACQUA SRL", recente), kvtest::RigaAzienda("VIM", "VIMAR", recente)});
    listino("ACQ", 3000);
    listino("VIM", 10);
    // Served in pieces so that the download of ACQ is still running 50 ms after the update starts.
    server_->setChunks(kPercorso + "ACQZIP.zip", 4096, 30);
    TFrameElencoListini f;
    f.InitListini(4, "LISTINI_METEL", QString());
    QStringList esiti;
    bool chiusuraRifiutata = false;
    conFinestra(f, [&](TWListiniDaAggiornare& w) {
        spunta(*w.TLisNA, "ACQ");
        spunta(*w.TLisNA, "VIM");
        // "Interrompi" while the first code downloads; a close meanwhile waits for the loop.
        QTimer::singleShot(50, &w, [&w, &chiusuraRifiutata] {
            EXPECT_TRUE(w.InAggiornamento());
            EXPECT_FALSE(w.Filtro3->isEnabled());
            w.BInterrompiClick();
            // While the loop runs, close() is refused and the window stays visible.
            chiusuraRifiutata = !w.close() && w.isVisible();
        });
        w.BAggiornaClick();
        for (const char* s : {"ACQ", "VIM"}) esiti << w.Esito(s);
    });
    EXPECT_TRUE(chiusuraRifiutata);
    // ACQ fails as interrupted and VIM is never attempted, so its partition stays empty and its
    // date stays 2000-01-01.
    EXPECT_EQ(esiti, QStringList({"N", ""}));
    EXPECT_EQ(uno("select count(*) from MET_V").toInt(), 0);
    EXPECT_EQ(uno("select ULTIMOAGGIORNAMENTO from ELENCOLIS where GRUPPO='LISTINI_METEL' and SIGLA='VIM'").toDate(),
              QDate(2000, 1, 1));
}

// "Interrompi" clicked while the archive stalls or drips ends the download at once: the code's
// outcome is "N", its earlier rows and dates stay, nothing of the archive is left, and the codes
// after it are not touched.
TEST_F(MetelUpdate, InterrompiEndsAStalledOrDrippingDownloadAndKeepsTheOldList) {
    const QDate recente = QDate::currentDate().addDays(-3);
    pubblica({kvtest::RigaAzienda("ACQ", "ACQUA SRL", recente), kvtest::RigaAzienda("VIM", "VIMAR", recente)});
    listino("ACQ", 3000);
    listino("VIM", 10);
    const QString archivio = kPercorso + "ACQZIP.zip";
    // ACQ's partition; an old row put in it lets the test prove that an interrupted import keeps
    // the earlier list.
    const QString tabella = kelvara::GetNomeTabella("LISTINI_METEL", "ACQ");
    ASSERT_FALSE(tabella.isEmpty());
    ASSERT_TRUE(t_->db().exec("insert into " + tabella + " (SIGLACODICE, SIGLA, CODICE) values ('ACQOLD1', 'ACQ', 'OLD1')"))
        << t_->db().lastError().toStdString();
    TFrameElencoListini f;
    f.InitListini(4, "LISTINI_METEL", QString());
    // Two passes, first a server that stops sending, then one that sends a few bytes at a time.
    for (const bool gocciola : {false, true}) {
        SCOPED_TRACE(gocciola ? "dripping" : "stalled");
        if (gocciola) kvtest::Gocciola(*server_, archivio);
        else kvtest::BloccaDopo(*server_, archivio);
        QStringList esiti;
        std::unique_ptr<kvtest::ClicADownloadIniziato> clic;
        conFinestra(f, [&](TWListiniDaAggiornare& w) {
            // The code is ticked on both pages because after the first pass ACQ and VIM may
            // already sit among the activated codes; a code not on a page is passed over.
            for (kv::MemTable* t : {w.TLisNA.get(), w.TLisA.get()}) {
                for (const char* s : {"ACQ", "VIM"}) {
                    if (!t->locate("SIGLA", s)) continue;
                    t->edit();
                    t->setValue("SELEZIONATO", "S");
                    t->post();
                }
            }
            // Clicks "Interrompi" as soon as the server sees the archive's download begin, and
            // only once the button is visible.
            clic = std::make_unique<kvtest::ClicADownloadIniziato>(
                *server_, archivio, [&w] { kvtest::Clicca(w.BInterrompi); }, [&w] { return w.BInterrompi->isVisible(); });
            w.BAggiornaClick();
            for (const char* s : {"ACQ", "VIM"}) esiti << w.Esito(s);
        });
        ASSERT_TRUE(clic && clic->cliccato);
        // Generous: the server would hold the download for minutes, the client's stall limit is a minute.
        EXPECT_LT(clic->dalClic.elapsed(), 10000);
        EXPECT_EQ(esiti, QStringList({"N", ""}));
        // Only the row inserted before the loop remains: nothing of the interrupted archive was
        // stored.
        EXPECT_EQ(uno("select count(*) from " + tabella).toInt(), 1);
        EXPECT_EQ(uno("select ULTIMOAGGIORNAMENTO from ELENCOLIS where GRUPPO='LISTINI_METEL' and SIGLA='ACQ'").toDate(),
                  QDate(2000, 1, 1));
        EXPECT_EQ(uno("select DATAULTDWL from AZIENDEMETEL where SIGLA='ACQ'").toDate(), QDate(2000, 1, 1));
        EXPECT_EQ(uno("select count(*) from MET_V").toInt(), 0);
        // Walks the temporary folder, hidden files and subfolders too; no file named after ACQ may
        // remain from either pass.
        QDirIterator it(t_->dm()->CartellaTemporanea, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            EXPECT_FALSE(file.contains("ACQ", Qt::CaseInsensitive)) << file.toStdString();
        }
    }
    // The server must record two abandoned downloads of the archive, one for each pass.
    EXPECT_TRUE(kvtest::AttendiFinche([&] { return server_->abandoned(archivio) == 2; }));
}

// The importer answers an interrupted download with its code 120 and "Download interrotto", and
// a server slower than the low-speed limit with 307 and a message that names the server.
TEST_F(MetelUpdate, TheImporterTellsAnInterruptionFromAServerTooSlow) {
    listino("ACQ", 3000);
    const QString archivio = kPercorso + "ACQZIP.zip";
    // The archive is dripped, so the download is still running when the flag is raised.
    kvtest::Gocciola(*server_, archivio, 4, 100);
    TDownload download;
    kelvara::TAggioListiniMetel imp(t_->db(), download, t_->dm()->CartellaTemporanea, t_->dm()->Metel_Ver2);
    {
        bool interrompi = false;
        // The scope makes downloads started inside it poll the lambda for cancellation; once it
        // closes, the second import below runs without it.
        kv::HttpCancelScope finestra([&] { return interrompi; });
        kvtest::ClicADownloadIniziato clic(*server_, archivio, [&] { interrompi = true; });
        EXPECT_FALSE(imp.AggioListiniMetelNoThread("ACQ"));
        EXPECT_TRUE(clic.cliccato);
    }
    EXPECT_EQ(imp.CodiceErrore, 120);
    EXPECT_EQ(imp.Errore, "Download interrotto");

    // With a limit of 1000 bytes per second held for one second, the dripping server is too slow:
    // code 307 instead of an interruption.
    download.options().lowSpeedBytesPerSecond = 1000;
    download.options().lowSpeedSeconds = 1;
    EXPECT_FALSE(imp.AggioListiniMetelNoThread("ACQ"));
    EXPECT_EQ(imp.CodiceErrore, 307);
    EXPECT_TRUE(imp.Errore.startsWith(QString("Il server 127.0.0.1:%1 trasmette troppo lentamente").arg(server_->port())))
        << imp.Errore.toStdString();
    // The partial archive of the failed download is removed.
    EXPECT_FALSE(QFileInfo::exists(imp.NomeArchivio("ACQ")));
}

// Nothing is published, so the manufacturer list cannot be downloaded: code 107 and both pages
// empty.
TEST_F(MetelUpdate, AMissingManufacturerListLeavesBothPagesEmpty) {
    TFrameElencoListini f;
    f.InitListini(4, "LISTINI_METEL", QString());
    conFinestra(f, [&](TWListiniDaAggiornare& w) {
        EXPECT_EQ(w.CodiceErroreMarche(), 107);
        EXPECT_EQ(w.TestoStato(), "Errore nel download aziende Metel. - Codice errore: 107");
        EXPECT_EQ(w.TLisA->recordCount(), 0);
        EXPECT_EQ(w.TLisNA->recordCount(), 0);
    });
}

// Unreachable host: the status text names the server before the failure and its code 107.
TEST_F(MetelUpdate, AServerOutOfReachIsNamedBeforeTheCode) {
    // Nothing listens on port 1 of the loopback address.
    t_->dm()->Metel_Ver2 = "http://127.0.0.1:1" + kPercorso;
    TFrameElencoListini f;
    f.InitListini(4, "LISTINI_METEL", QString());
    conFinestra(f, [&](TWListiniDaAggiornare& w) {
        EXPECT_EQ(w.CodiceErroreMarche(), 107);
        EXPECT_EQ(w.TestoStato(),
                  "Impossibile raggiungere il server 127.0.0.1. Errore nel download aziende Metel. - Codice errore: 107");
    });
}

TEST_F(MetelUpdate, TheMenuTicksOnlyTheCodesShownTheDownloadDateIsColouredAndCellsAreWhole) {
    const QDate recente = QDate::currentDate().addDays(-3);
    pubblica({kvtest::RigaAzienda("ABB", "ABB ITALIA", recente), kvtest::RigaAzienda("BTI", "BTICINO", recente),
              kvtest::RigaAzienda("GEW", "GEWISS", recente)});
    TFrameElencoListini f;
    f.InitListini(4, "LISTINI_METEL", QString());
    conFinestra(f, [&](TWListiniDaAggiornare& w) {
        // Both pages show their codes, numbers and dates whole; the check box, the progress bar
        // and the outcome have no caption.
        w.Pager->setCurrentIndex(1);
        // A cell is made current before the screenshot, so the saved image shows the page with a
        // selection.
        w.cxGridDBTableView1->setCurrentIndex(w.cxGridDBTableView1->gridModel()->index(0, 2));
        EXPECT_TRUE(kvtest::SalvaSchermata(w, "listini_metel"));
        // Every cell must show its whole text, RAGSOC excepted, on both pages.
        EXPECT_EQ(kvtest::CelleTroncate(*w.cxGridDBTableView1, {"RAGSOC"}), QStringList());
        EXPECT_EQ(kvtest::CelleTroncate(*w.GViewAttivati, {"RAGSOC"}), QStringList());
        for (const char* campo : {"SELEZIONATO", "AVANZAMENTO", "ESITO"})
            EXPECT_EQ(w.GViewAttivati->columnByFieldName(campo)->caption(), QString()) << campo;

        kv::MemTable& t = *w.TLisNA;
        // Reads the stored rows, filtered out or not, as code plus tick, for example "ABBN BTIN
        // GEWS".
        auto spunte = [&t] {
            QString out;
            for (int r = 0; r < t.storedRowCount(); ++r)
                out += t.storedValue(r, t.fieldIndex("SIGLA")).toString() + t.storedValue(r, t.fieldIndex("SELEZIONATO")).toString() + " ";
            return out.trimmed();
        };
        w.Pager->setCurrentIndex(1);
        // "Seleziona tutto" while the search shows one code: only that code is ticked.
        w.Filtro3->setText("gew");
        w.Filtro3PropertiesButtonClick();
        ASSERT_EQ(t.recordCount(), 1);
        // Argument 0 ticks every row in view; with the search leaving one row, only GEW is ticked
        // and the status counts one.
        w.Selezionatutto1Click(0);
        EXPECT_EQ(spunte(), "ABBN BTIN GEWS");
        EXPECT_TRUE(w.TestoStato().endsWith("(sel. 1)")) << w.TestoStato().toStdString();
        // A search of blanks shows nothing, and then nothing is ticked.
        w.Filtro3->setText("   ");
        w.Filtro3PropertiesButtonClick();
        EXPECT_EQ(t.recordCount(), 0);
        w.Selezionatutto1Click(0);
        EXPECT_EQ(spunte(), "ABBN BTIN GEWS");
        w.Filtro3->clear();
        w.Filtro3PropertiesButtonClick();
        // With the search cleared every row is in view: ABB N→S, BTI N→S, GEW S→N.
        w.Selezionatutto1Click(2); // inverts every row
        EXPECT_EQ(spunte(), "ABBS BTIS GEWN");

        // The download date: red while older than the server's list (never downloaded:
        // 31/12/1999), green once as new; a missing date counts as 01/01/2000.
        kv::GridView* v = w.cxGridDBTableView1;
        // Sets the download date and the server's date of the code, finds its row in the grouped
        // view through rowOfSource, and asks the view for the colour the date cell would be drawn
        // in.
        auto colore = [&](const QString& sigla, const QVariant& dwl, const QVariant& ult) {
            EXPECT_TRUE(t.locate("SIGLA", sigla));
            t.edit();
            t.setValue("DATAULTDWL", dwl);
            t.setValue("ULTAGG", ult);
            t.post();
            // The row of the code in the view, under its initial-letter group.
            const int riga = dynamic_cast<kv::GridGroupModel&>(*v->gridModel()).rowOfSource(t.recNo());
            QStyleOptionViewItem o;
            v->styleCell(o, v->gridModel()->index(riga, v->gridModel()->columnOf("DATAULTDWL")));
            return o.palette.color(QPalette::Text);
        };
        w.Filtro2->setChecked(false);
        w.Filtro1Click();
        // ABB was never downloaded, so its date (31/12/1999) is older than the server's and the
        // cell is red.
        EXPECT_EQ(colore("ABB", t.value("DATAULTDWL"), t.value("ULTAGG")), QColor(Qt::red));
        EXPECT_EQ(colore("ABB", recente, recente), QColor(Qt::darkGreen));
        EXPECT_EQ(colore("ABB", recente.addDays(1), recente), QColor(Qt::darkGreen));
        // A missing download date counts as 01/01/2000: equal to the server's, so green; against
        // 02/01/2000 it is older, so red.
        EXPECT_EQ(colore("ABB", QVariant(), QDate(2000, 1, 1)), QColor(Qt::darkGreen));
        EXPECT_EQ(colore("ABB", QVariant(), QDate(2000, 1, 2)), QColor(Qt::red));
        // A missing server date counts as 01/01/2000, and 31/12/1999 is older than it: red.
        EXPECT_EQ(colore("ABB", QDate(1999, 12, 31), QVariant()), QColor(Qt::red));
        // Both pages draw the progress as a bar.
        for (kv::GridView* g : {w.GViewAttivati, w.cxGridDBTableView1})
            EXPECT_NE(qobject_cast<kelvara::TBarraAvanzamento*>(
                          g->itemDelegateForColumn(g->gridModel()->columnOf("AVANZAMENTO"))),
                      nullptr);
    });
}

// BTIX is one character too long for a code and GEW's 60-character name too long for its column;
// both rows are dropped and counted, and ABB and VIM are loaded.
TEST_F(MetelUpdate, ManufacturerRowsTheTableCannotHoldAreSkippedAndCountedInTheStatusBar) {
    const QDate recente = QDate::currentDate().addDays(-3);
    pubblica({kvtest::RigaAzienda("ABB", "ABB ITALIA", recente), kvtest::RigaAzienda("BTIX", "CODICE TROPPO LUNGO", recente),
              kvtest::RigaAzienda("GEW", QString(60, u'G'), recente), kvtest::RigaAzienda("VIM", "VIMAR", recente)});
    TFrameElencoListini f;
    f.InitListini(4, "LISTINI_METEL", QString());
    conFinestra(f, [&](TWListiniDaAggiornare& w) {
        EXPECT_EQ(w.CodiceErroreMarche(), 0);
        EXPECT_EQ(w.TestoStato(), "Aziende Metel: 2 righe scartate") << w.TestoStato().toStdString();
        QStringList sigle;
        for (int r = 0; r < w.TLisNA->storedRowCount(); ++r)
            sigle << w.TLisNA->storedValue(r, w.TLisNA->fieldIndex("SIGLA")).toString();
        sigle.sort();
        EXPECT_EQ(sigle, QStringList({"ABB", "VIM"}));
    });
}

namespace {

// The captions of a grid's group rows, in order.
QStringList gruppi(kv::GridView& v) {
    // Caption of each group row, top to bottom; a grid that is not grouped gives an empty list.
    QStringList out;
    const auto* g = dynamic_cast<const kv::GridGroupModel*>(v.gridModel());
    for (int r = 0; g && r < g->rowCount(); ++r)
        if (g->isGroupRow(r)) out << g->data(g->index(r, 0)).toString();
    return out;
}

// The view's row of a code.
int rigaDi(kv::GridView& v, const QString& sigla) {
    // Row of the code in the view, as the user sees it, or -1 when the code is not shown.
    const kv::GridModelBase* m = v.gridModel();
    for (int r = 0; r < m->rowCount(); ++r)
        if (m->value(r, "SIGLA").toString() == sigla) return r;
    return -1;
}

} // namespace

TEST_F(MetelUpdate, CodesShowUnderTheirInitialsWithNoHeaderAndTheProgressAndOutcomeInView) {
    const QDate recente = QDate::currentDate().addDays(-3);
    pubblica({kvtest::RigaAzienda("ABB", "ABB ITALIA", recente), kvtest::RigaAzienda("BTI", "BTICINO", recente),
              kvtest::RigaAzienda("GEW", "GEWISS", recente), kvtest::RigaAzienda("9EL", "9 ELETTRO", recente),
              kvtest::RigaAzienda("VIM", "VIMAR", recente)});
    listino("ABB", 20);
    // BTI has no archive on the server: it fails.
    TFrameElencoListini f;
    f.InitListini(4, "LISTINI_METEL", QString());
    conFinestra(f, [&](TWListiniDaAggiornare& w) {
        // The layout checks below, no horizontal scrolling above all, hold at this width.
        EXPECT_EQ(w.width(), 900);
        for (kv::GridView* v : {w.GViewAttivati, w.cxGridDBTableView1}) {
            EXPECT_FALSE(v->bandedHeader()->isVisibleTo(v)) << v->objectName().toStdString();
            // INIZIALE is the column the groups are built from; it is not shown itself.
            EXPECT_FALSE(v->columnByFieldName("INIZIALE")->visible());
        }
        kv::GridView* da = w.cxGridDBTableView1;
        w.Pager->setCurrentIndex(1);
        kvtest::pump();
        // Only groups holding a code appear, in order: 9EL under "0..9", and no "D..F".
        EXPECT_EQ(gruppi(*da), QStringList({"0..9", "A..C", "G..I", "V..Z"}));
        // The groups stay open: a double-click on a group row and the arrow keys do not close them.
        const int righe = da->gridModel()->rowCount();
        const int gruppo = dynamic_cast<kv::GridGroupModel&>(*da->gridModel()).groupRowOf("A..C");
        // A double-click on the "A..C" group row must not fold it: the view keeps the same number
        // of rows.
        kvtest::doubleClick(*da, kvtest::cellCentre(*da, gruppo, da->gridModel()->columnOf("SIGLA")));
        EXPECT_EQ(da->gridModel()->rowCount(), righe);
        da->setFocus();
        da->setCurrentIndex(da->gridModel()->index(gruppo, da->gridModel()->columnOf("SIGLA")));
        // Left and Minus on a group row must not fold it either.
        QTest::keyClick(da, Qt::Key_Left);
        QTest::keyClick(da, Qt::Key_Minus);
        EXPECT_EQ(da->gridModel()->rowCount(), righe);

        // The user ticks two codes with the mouse and presses " Aggiorna".
        const int sel = da->gridModel()->columnOf("SELEZIONATO");
        for (const char* s : {"ABB", "BTI"}) {
            const int r = rigaDi(*da, s);
            ASSERT_GE(r, 0) << s;
            // Ticking by mouse goes through the grid's own editing, and the status counts the two
            // ticks.
            kvtest::click(*da, kvtest::cellCentre(*da, r, sel));
        }
        EXPECT_TRUE(w.TestoStato().endsWith("(sel. 2)")) << w.TestoStato().toStdString();
        ASSERT_TRUE(w.BAggiorna->isVisible());
        // Clicking the button itself, not calling its handler, checks the whole path from a click
        // to the update loop.
        kvtest::Clicca(w.BAggiorna);
        EXPECT_EQ(w.Esito("ABB"), "S");
        EXPECT_EQ(w.Esito("BTI"), "N");

        // "ATTIVATI" shows the two codes under their group, with progress and outcome in view at
        // the window's 900 pixels: no horizontal scrolling.
        kv::GridView* a = w.GViewAttivati;
        // After the update the pager shows the activated page, index 0.
        EXPECT_EQ(w.Pager->currentIndex(), 0);
        kvtest::pump();
        EXPECT_EQ(gruppi(*a), QStringList({"A..C"}));
        // A horizontal scroll-bar maximum of 0 means every column fits in the window's width.
        EXPECT_EQ(a->horizontalScrollBar()->maximum(), 0);
        for (const char* campo : {"AVANZAMENTO", "ESITO"}) {
            // The progress and outcome cells of BTI must be more than 20 pixels wide and lie
            // wholly inside the viewport.
            const QRect r = a->visualRect(a->gridModel()->index(rigaDi(*a, "BTI"), a->gridModel()->columnOf(campo)));
            EXPECT_GT(r.width(), 20) << campo;
            EXPECT_TRUE(a->viewport()->rect().contains(r)) << campo;
        }
        EXPECT_TRUE(kvtest::SalvaSchermata(w, "listini_metel_esiti"));
    });
}
