// SIGTERM while the program runs a Metel update (offscreen, generic edition, the whole program
// run by EseguiKelvara, the lists from a loopback server): the update window asks whether to
// stop; "No" keeps the program open with its main window and the update goes on to its end;
// "Sì" stops the update as "Interrompi" does and the program then closes; a further signal ends
// the program whatever was answered, the update rolled back as an interruption, the update
// window and the main window closed with their close handlers, and the run ends with status 0.
#include "database/UDMQuillon.h"
#include "mainwindow/UFrameElencoListini.h"
#include "mainwindow/UKelvara.h"
#include "mainwindow/UMainListini.h"
#include "platform/data/MemTable.h"
#include "platform/data/SqlQuery.h"
#include "platform/sys/MessageDlg.h"
#include "tests/support/CorsaProgramma.h"
#include "tests/support/FileBytes.h"
#include "tests/support/HttpServer.h"
#include "tests/support/MetelFixture.h"
#include "tests/support/PrintQt.h"
#include "tests/support/TestDatabase.h"
#include "update/UListiniDaAggiornare.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace {

const QString kPercorso = QStringLiteral("/Downloads/orviklis/Metel2/");
const QString kDomanda = QStringLiteral("Aggiornamento in corso.\rInterrompere l'aggiornamento e chiudere?");

enum class Risposta { No, Si, NoPoiAltroSegnale };

struct Corsa {
    int rc = -1;
    QStringList domande;           // the questions asked
    bool principaleDopoNo = false; // the main window on screen after the answer
    bool principaleAllaFine = false; // the main window on screen when the update had ended
    QString esito;                 // the code's outcome in the update window
    bool finestraChiusa = false;   // the update window ended (closed, not left by the loops)
};

class SegnaliAggiornamento : public ::testing::Test {
protected:
    void SetUp() override {
        kvtest::TestDatabase::Options o;
        o.edition = QStringLiteral("ZELVO");
        o.createModule = false;
        t_ = std::make_unique<kvtest::TestDatabase>(o);
        ASSERT_TRUE(t_->valid()) << t_->error().toStdString();
        const QString cartella = dir_.path() + QStringLiteral("/server") + kPercorso;
        QDir().mkpath(cartella);
        server_ = std::make_unique<kv::test::HttpServer>(dir_.path() + QStringLiteral("/server"));
        const QDate recente = QDate::currentDate().addDays(-3);
        ASSERT_FALSE(kvtest::ScriviZipAziende(cartella, kvtest::IntestazioniAziende(),
                                              {kvtest::RigaAzienda(QStringLiteral("ACQ"), QStringLiteral("ACQUA SRL"), recente)})
                         .isEmpty());
        ASSERT_FALSE(kvtest::ScriviZipMETGenerato(cartella, QStringLiteral("ACQ"), 3000).isEmpty());
        // The archive comes slowly: the update is still downloading when the signal comes.
        server_->setChunks(kPercorso + QStringLiteral("ACQZIP.zip"), 4096, 40);
        qputenv("KELVARA_SERVER_PRODUTTORE", server_->url(QString()).toUtf8());
        qputenv("KELVARA_SERVER_GROSSISTA", server_->url(QString()).toUtf8());
    }
    void TearDown() override {
        qunsetenv("KELVARA_SERVER_PRODUTTORE");
        qunsetenv("KELVARA_SERVER_GROSSISTA");
    }

    // The program run from start to end: the Metel update window opened from its navigator, the
    // code ticked and the update started, SIGTERM sent while it downloads.
    Corsa esegui(Risposta risposta) {
        Corsa c;
        bool altroSegnale = false;
        auto previous = kv::setMessageDlgHook([&](const kv::MessageRequest& r) {
            if (r.text != kDomanda) return r.buttons == kv::mbYesNo ? int(kv::mrNo) : int(kv::mrOk);
            c.domande << r.text;
            if (risposta == Risposta::Si) return int(kv::mrYes);
            if (risposta == Risposta::NoPoiAltroSegnale) altroSegnale = true;
            QTimer::singleShot(0, qApp, [&c] { c.principaleDopoNo = WMainListini && WMainListini->isVisible(); });
            return int(kv::mrNo);
        });
        OpzioniAvvio o;
        o.progetto = QStringLiteral("ZELVO");
        o.cartellaProgramma = t_->programDir();
        o.cartellaAppData = dir_.path() + QStringLiteral("/appdata");
        o.cartellaDesktop = dir_.path() + QStringLiteral("/desktop");

        enum { Apri, Avvia, Segnala, Attendi, Fine } passo = Apri;
        bool segnalato = false;
        c.rc = kvtest::EseguiKelvaraConPassi(o, [&] {
            TWMainListini* w = WMainListini;
            if (!w || !w->isVisible()) return;
            TWListiniDaAggiornare* a = WListiniDaAggiornare;
            switch (passo) {
            case Apri:
                if (auto* f = w->findChild<TFrameElencoListini*>(QStringLiteral("FRAME_ELENCO_METEL"))) {
                    passo = Avvia;
                    QTimer::singleShot(0, f, [f] { f->AggioMetelClick(); });
                }
                break;
            case Avvia:
                if (a && a->Caricato()) {
                    passo = Segnala;
                    QObject::connect(a, &QDialog::finished, [&c] { c.finestraChiusa = true; });
                    if (a->TLisNA->locate(QStringLiteral("SIGLA"), QStringLiteral("ACQ"))) {
                        a->TLisNA->edit();
                        a->TLisNA->setValue(QStringLiteral("SELEZIONATO"), QStringLiteral("S"));
                        a->TLisNA->post();
                    }
                    QTimer::singleShot(0, a, [a] { a->BAggiornaClick(); });
                }
                break;
            case Segnala:
                if (a && a->InAggiornamento() && !segnalato) {
                    segnalato = true;
                    passo = Attendi;
                    ::kill(::getpid(), SIGTERM);
                }
                break;
            case Attendi:
                if (altroSegnale) {
                    altroSegnale = false;
                    ::kill(::getpid(), SIGTERM);
                } else if (a && !a->InAggiornamento()) {
                    // The update has ended with the window still open ("No"): the user closes.
                    passo = Fine;
                    c.principaleAllaFine = w->isVisible();
                    c.esito = a->Esito(QStringLiteral("ACQ"));
                    QTimer::singleShot(0, a, [a] { a->close(); });
                } else if (!a) {
                    passo = Fine; // the update window closed by itself ("Sì")
                }
                break;
            case Fine:
                if (!a && risposta == Risposta::No) QTimer::singleShot(0, w, [w] { w->close(); });
                break;
            }
        });
        kv::setMessageDlgHook(std::move(previous));
        return c;
    }

    QVariant uno(const QString& sql) {
        auto db = t_->openConnection();
        kv::SqlQuery q(*db, sql);
        if (!q.open() || q.eof()) return {};
        return q.value(0);
    }
    // The articles of the code in its partition of the Metel group.
    int articoli() {
        const QString tabella = TDMQuillon::GetNomeTabella(QStringLiteral("LISTINI_METEL"), QStringLiteral("ACQ"));
        EXPECT_FALSE(tabella.isEmpty());
        const QVariant n = uno(QStringLiteral("select count(*) from ") + tabella +
                               QStringLiteral(" where SIGLACODICE starting with 'ACQ'"));
        EXPECT_TRUE(n.isValid());
        return n.toInt();
    }
    QByteArray altri() const { return kvtest::LeggiFile(t_->programDir() + QStringLiteral("/OTHERCFG.TXT")); }

    std::unique_ptr<kvtest::TestDatabase> t_;
    QTemporaryDir dir_;
    std::unique_ptr<kv::test::HttpServer> server_;
};

} // namespace

TEST_F(SegnaliAggiornamento, NoKeepsTheProgramOpenWithItsMainWindowAndTheUpdateGoesOn) {
    const Corsa c = esegui(Risposta::No);
    EXPECT_EQ(c.rc, 0);
    EXPECT_EQ(c.domande, QStringList{kDomanda});
    EXPECT_TRUE(c.principaleDopoNo) << "the main window went away";
    EXPECT_TRUE(c.principaleAllaFine) << "the main window went away";
    EXPECT_EQ(c.esito, QStringLiteral("S"));
    EXPECT_TRUE(c.finestraChiusa);
    EXPECT_GT(articoli(), 0);
    EXPECT_EQ(uno(QStringLiteral("select ULTIMOAGGIORNAMENTO from ELENCOLIS where GRUPPO='LISTINI_METEL' and SIGLA='ACQ'")).toDate(),
              QDate::currentDate());
}

TEST_F(SegnaliAggiornamento, SiStopsTheUpdateAndThenTheProgramCloses) {
    const Corsa c = esegui(Risposta::Si);
    EXPECT_EQ(c.rc, 0);
    EXPECT_EQ(c.domande, QStringList{kDomanda});
    EXPECT_TRUE(c.finestraChiusa);
    EXPECT_EQ(articoli(), 0);
    EXPECT_EQ(uno(QStringLiteral("select ULTIMOAGGIORNAMENTO from ELENCOLIS where GRUPPO='LISTINI_METEL' and SIGLA='ACQ'")).toDate(),
              QDate(2000, 1, 1));
    EXPECT_TRUE(altri().contains("AltezzaBarra=")) << "the main window's close handlers did not run";
}

TEST_F(SegnaliAggiornamento, AFurtherSignalEndsTheProgramAndRollsTheUpdateBack) {
    const Corsa c = esegui(Risposta::NoPoiAltroSegnale);
    EXPECT_EQ(c.rc, 0);
    EXPECT_EQ(c.domande, QStringList{kDomanda});
    EXPECT_TRUE(c.principaleDopoNo);
    // Stopped, not run to its end (the rows below), and then closed with its close work.
    EXPECT_TRUE(c.finestraChiusa) << "the update window did not close once its update had stopped";
    EXPECT_EQ(articoli(), 0);
    EXPECT_EQ(uno(QStringLiteral("select ULTIMOAGGIORNAMENTO from ELENCOLIS where GRUPPO='LISTINI_METEL' and SIGLA='ACQ'")).toDate(),
              QDate(2000, 1, 1));
    EXPECT_TRUE(altri().contains("AltezzaBarra=")) << "the main window's close handlers did not run";
}
