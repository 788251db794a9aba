// The wholesaler update window offscreen, against files served over loopback: the brand list
// refreshed once a day, filters and counts, a run with a brand that fails, the discount table
// reloaded from the database by a second window of the same day, a discount download that fails.
#include "database/UTabelleGrossista.h"
#include "mainwindow/UFrameElencoListini.h"
#include "platform/data/MemTable.h"
#include "platform/gui/GridGroupModel.h"
#include "platform/gui/GridView.h"
#include "platform/data/SqlQuery.h"
#include "platform/sys/EventPump.h"
#include "platform/sys/MessageDlg.h"
#include "platform/gui/FuocoVisibile.h"
#include "tests/support/GiroTab.h"
#include "tests/support/Attesa.h"
#include "tests/support/BrentiFixture.h"
#include "tests/support/Clic.h"
#include "tests/support/GrossistaFixture.h"
#include "tests/support/Rallentamento.h"
#include "tests/support/Schermate.h"
#include "update/UListiniDaAggiornareBrenti.h"
#include "update/URigaRicerca.h"

#include <QApplication>
#include <QMenu>
#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <tuple>

namespace {

const QString kSito = "/lis/BRENTI/";

class AggiornaBrenti : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kvtest::PreparaGrossista(dir_.path(), t_, server_, kvtest::TabelleGrossista::Si));
        TDMQuillon& dm = *t_->dm();
        base_ = dir_.path() + "/BRENTILIS";
        dm.CartellaTemporanea = base_ + "/TEMP";
        QDir().mkpath(dm.CartellaTemporanea);
        sito_ = dir_.path() + "/server" + kSito;
        QDir().mkpath(sito_);
        hook_ = kv::setMessageDlgHook([this](const kv::MessageRequest& r) {
            messaggi_ << r.text;
            return int(kv::mrOk);
        });
        const QDate nuova = QDate::currentDate().addDays(-1);
        pubblica("MARCA.txt", {kvtest::RigaMarca("AB", "ABB", "ABB ITALIA", "PRO001"),
                               kvtest::RigaMarca("BT", "QQQ", "BTICINO", "PRO002"),
                               kvtest::RigaMarca("GW", "GEW", "GEWISS", "PRO003"),
                               kvtest::RigaMarca("1X", "", "1 ELETTRICA DISTRIBUZIONE MATERIALE SRL", "PRO004")});
        pubblica("LISTINO.TXT", {riga("PRO001", nuova), riga("PRO002", nuova), riga("PRO003", nuova), riga("PRO004", nuova)});
        pubblica("JO00000.txt", {kvtest::RigaSconto("PRO001", "A1", "L1", "", "FAMIGLIA", {"10", "10"})});
        pubblica("JPN000000.txt", {kvtest::RigaPrezzoNetto("900000002", "", "L1", "5,00", "1")});
        pubblica("JOC001.txt", {kvtest::RigaSconto("PRO003", "A1", "L1", "C001", "CLIENTE", {"50"})});
        pubblica("VOVAZAB.txt", kvtest::ArticoliBrentiGenerati("AB", "PRO001", "A1", 1200));
        pubblica("VOVAZGW.txt", kvtest::ArticoliBrentiGenerati("GW", "PRO003", "A1", 10));
        // BT has no price file: its download fails.
    }
    void TearDown() override {
        kv::setMessageDlgHook(hook_);
        delete w_.data();
    }
    static QString riga(const QString& p, const QDate& d) {
        return kvtest::RigaDataListino(p, QString::number(d.year()), QString::number(d.month()), QString::number(d.day()));
    }
    void pubblica(const QString& nome, const QStringList& righe) { ASSERT_TRUE(kvtest::ScriviFileBrenti(sito_ + nome, righe)); }
    QVariant uno(const QString& s) {
        kv::SqlQuery q(t_->db(), s);
        if (!q.open() || q.eof()) return {};
        return q.value(0);
    }
    int richieste(const QString& nome) const { return server_->requestCount(kSito + nome); }
    void scontiNonAggiornati(int codice, const QString& fase, const QString& file);
    // Opens a window and waits until its list has loaded.
    TWAggiornaBrenti& apri() {
        w_ = new TWAggiornaBrenti;
        w_->show();
        QElapsedTimer t;
        t.start();
        while (!w_->Caricato() && t.elapsed() < 20000) QApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_TRUE(w_->Caricato());
        return *w_;
    }
    // Closes the window; it frees itself.
    void chiudi() {
        if (!w_) return;
        w_->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(w_.isNull());
    }

    std::unique_ptr<kvtest::TestDatabase> t_;
    QTemporaryDir dir_;
    std::unique_ptr<kv::test::HttpServer> server_;
    QString base_, sito_;
    kv::MessageHandler hook_;
    QStringList messaggi_;
    QPointer<TWAggiornaBrenti> w_;
};

} // namespace

TEST_F(AggiornaBrenti, TheBrandListIsRefreshedOnceADayAndFilteredAndCounted) {
    TWAggiornaBrenti& w = apri();
    EXPECT_EQ(w.CodiceAvvio(), 0);
    EXPECT_EQ(richieste("MARCA.txt"), 1);
    EXPECT_EQ(uno("select count(*) from AZIENDEBRENTI").toInt(), 4);
    EXPECT_EQ(uno("select QUANDO from AZIENDEBRENTI where SIGLA1='AB'").toDate(), QDate::currentDate());
    EXPECT_FALSE(QFileInfo::exists(base_ + "/marca.txt")); // downloaded files deleted after the import
    // Nothing is activated yet: with "only activated" ticked nothing shows.
    EXPECT_TRUE(w.SigleVisibili().isEmpty());
    EXPECT_EQ(w.TestoVuoto(), "Nessun listino da aggiornare.\rTogli la spunta su \"Visualizza solo listini attivati\" per gestirne di nuovi.");
    EXPECT_TRUE(w.BAggiorna->isVisibleTo(&w));
    EXPECT_FALSE(w.BAggiorna->isEnabled());
    EXPECT_FALSE(w.BInterrompi->isVisibleTo(&w));

    w.Filtro1->setChecked(false);
    w.Filtro1Click();
    // Sorted by name; digits first.
    EXPECT_EQ(w.SigleVisibili(), QStringList({"1X", "AB", "BT", "GW"}));
    // Grouped by the initial-letter group of the name.
    auto* gruppi = dynamic_cast<kv::GridGroupModel*>(w.GView->gridModel());
    ASSERT_NE(gruppi, nullptr);
    EXPECT_EQ(gruppi->rowCount(), 7);
    EXPECT_EQ(gruppi->groupKey(0), "0..9");
    EXPECT_TRUE(gruppi->isGroupRow(2));
    EXPECT_EQ(gruppi->groupKey(2), "A..C");
    if (!qEnvironmentVariableIsEmpty("KELVARA_SCREENSHOT")) w.grab().save(qEnvironmentVariable("KELVARA_SCREENSHOT"));
    EXPECT_EQ(w.LTotSel->text(), " A video: 4  - Attivati/Gestiti: 0  -  Selezionati: 0");
    ASSERT_TRUE(w.Spunta("AB"));
    EXPECT_EQ(w.LTotSel->text(), " A video: 4  - Attivati/Gestiti: 0  -  Selezionati: 1  di cui nuovi: 1");
    EXPECT_TRUE(w.BAggiorna->isEnabled());

    // A search text that matches only a Metel code shows the row but does not count it.
    w.Filtro3->setText("gew");
    w.Filtro3PropertiesButtonClick();
    EXPECT_EQ(w.SigleVisibili(), QStringList({"GW"}));
    EXPECT_TRUE(w.LTotSel->text().startsWith(" A video: 1"));
    // "Seleziona tutto" ticks only the brand shown.
    w.Selezionatutto1Click(1);
    ASSERT_TRUE(w.TLis->locate("SIGLA", "GW"));
    EXPECT_EQ(w.TLis->text("SELEZIONATO"), "S");
    w.Filtro3->clear();
    w.Filtro3PropertiesButtonClick();
    EXPECT_TRUE(w.LTotSel->text().endsWith("Selezionati: 2  di cui nuovi: 2")) << w.LTotSel->text().toStdString();
    w.Selezionatutto1Click(2);
    ASSERT_TRUE(w.Spunta("AB"));
    EXPECT_NE(qobject_cast<kelvara::TBarraAvanzamento*>(
                  w.GView->itemDelegateForColumn(w.GView->gridModel()->columnOf("AVANZAMENTO"))),
              nullptr);
    w.Filtro3->setText("gew");
    w.Filtro3PropertiesButtonClick();
    w.Filtro3->setText("qqq");
    w.Filtro3PropertiesButtonClick();
    EXPECT_EQ(w.SigleVisibili(), QStringList({"BT"}));
    EXPECT_TRUE(w.LTotSel->text().startsWith(" A video: 0")) << w.LTotSel->text().toStdString();
    // Blanks only: nothing shown, every row counted.
    w.Filtro3->setText("   ");
    w.Filtro3PropertiesButtonClick();
    EXPECT_TRUE(w.SigleVisibili().isEmpty());
    EXPECT_TRUE(w.LTotSel->text().startsWith(" A video: 4")) << w.LTotSel->text().toStdString();
    // An injected quote is only text.
    w.Filtro3->setText("' OR 1=1 --");
    w.Filtro3PropertiesButtonClick();
    EXPECT_TRUE(w.SigleVisibili().isEmpty());
    w.Filtro3->clear();
    w.Filtro3PropertiesButtonClick();

    // Metel codes in the code column: only what the column shows changes.
    w.CBSigleMetel->setChecked(true);
    w.CBSigleMetelClick();
    EXPECT_EQ(w.TestoSigla(1), "ABB");
    w.CBSigleMetel->setChecked(false);
    w.CBSigleMetelClick();
    EXPECT_EQ(w.TestoSigla(1), "AB");

    w.Selezionatutto1Click(1);
    EXPECT_TRUE(w.LTotSel->text().contains("Selezionati: 4"));
    w.Selezionatutto1Click(3);
    EXPECT_TRUE(w.LTotSel->text().contains("Selezionati: 0"));
    chiudi();

    // The same day: no download.
    apri();
    EXPECT_EQ(richieste("MARCA.txt"), 1);
    chiudi();
}

TEST_F(AggiornaBrenti, ARunImportsTheTickedBrandsAndKeepsOnlyTheFailedOnes) {
    TWAggiornaBrenti& w = apri();
    w.Filtro1->setChecked(false);
    w.Filtro1Click();
    ASSERT_TRUE(w.Spunta("AB"));
    ASSERT_TRUE(w.Spunta("BT"));
    ASSERT_TRUE(w.Spunta("GW"));
    // Ticked while the Metel codes are shown: still downloaded by brand code.
    w.CBSigleMetel->setChecked(true);
    w.CBSigleMetelClick();
    bool chiusa = true;
    QTimer::singleShot(0, [&] { chiusa = w.FormCloseQuery(); });
    EXPECT_EQ(w.Aggiorna(), 0);
    EXPECT_FALSE(chiusa); // closing is refused while the run is under way
    EXPECT_EQ(w.Modo(), 0);
    EXPECT_TRUE(messaggi_.contains("Alcuni marchi non sono stati aggiornati a causa di un errore imprevisto.\r"
                                   "Per stampare l'elenco o aggiornare la pagina fare clic con il tasto destro del mouse."));
    // Only the failed brand is left, still ticked, with its outcome.
    EXPECT_EQ(w.SigleVisibili(), QStringList({"BT"}));
    EXPECT_EQ(w.Esito("BT"), "N");
    EXPECT_FALSE(w.BAggiorna->isEnabled());
    EXPECT_FALSE(w.BInterrompi->isVisibleTo(&w));

    const QDate nuova = QDate::currentDate().addDays(-1);
    EXPECT_EQ(uno("select count(*) from LISTINO_BRENTI_A where SIGLA='AB'").toInt(), 1200);
    EXPECT_EQ(uno("select count(*) from LISTINO_BRENTI_G where SIGLA='GW'").toInt(), 10);
    EXPECT_EQ(uno("select ULTIMOAGGIORNAMENTO from ELENCOLIS where GRUPPO='LISTINO_BRENTI' and SIGLA='AB'").toDate(), nuova);
    EXPECT_EQ(uno("select ESTENSIONEFILE from ELENCOLIS where GRUPPO='LISTINO_BRENTI' and SIGLA='GW'").toString(), "GEW");
    EXPECT_EQ(uno("select ULTAGG from AZIENDEBRENTI where SIGLA1='AB'").toDate(), nuova);
    EXPECT_EQ(uno("select count(*) from ELENCOLIS where GRUPPO='LISTINO_BRENTI' and SIGLA='BT'").toInt(), 0);
    // Priced with the customer's discount table: general 10+10 for AB, the customer's 50 for GW.
    EXPECT_DOUBLE_EQ(uno("select SCACC from LISTINO_BRENTI_A where SIGLA='AB' and CODICE='ART1'").toDouble(), 19);
    EXPECT_DOUBLE_EQ(uno("select SCACC from LISTINO_BRENTI_G where SIGLA='GW' and CODICE='ART1'").toDouble(), 50);
    // Article 2 has a net price: 5,00, no further discount from a general family row.
    EXPECT_DOUBLE_EQ(uno("select PRZNETTOBASE from LISTINO_BRENTI_A where SIGLA='AB' and CODICE='ART2'").toDouble(), 5);
    EXPECT_EQ(uno("select count(*) from TABSCOBRENTI").toInt(), 4);
    EXPECT_EQ(richieste("JO00000.txt") > 0, true);
    EXPECT_FALSE(QFileInfo::exists(base_ + "/VOVAZAB.txt"));
    // "Ricarica elenco" brings the whole list back: the imported brands are now up to date.
    w.Refresh1Click();
    QElapsedTimer attesa;
    attesa.start();
    while (!w.Caricato() && attesa.elapsed() < 20000) QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(w.SigleVisibili(), QStringList({"1X", "BT"}));
    EXPECT_EQ(w.Esito("BT"), "");
    chiudi();
    // Closing deleted the downloaded discount files.
    EXPECT_FALSE(QFileInfo::exists(base_ + "/~J~TEMP.txt"));

    // A new window the same day: AB activated and up to date; the discount table comes from
    // the database, no discount download.
    const int prima = server_->requestCount(kSito + "JO00000.txt");
    TWAggiornaBrenti& w2 = apri();
    EXPECT_EQ(w2.SigleVisibili(), QStringList()); // activated ones are up to date
    w2.Filtro2->setChecked(false);
    w2.Filtro1Click();
    EXPECT_EQ(w2.SigleVisibili(), QStringList({"AB", "GW"}));
    ASSERT_TRUE(w2.Spunta("GW"));
    EXPECT_EQ(w2.Aggiorna(), 0);
    EXPECT_EQ(server_->requestCount(kSito + "JO00000.txt"), prima);
    EXPECT_EQ(w2.SigleVisibili(), QStringList({"AB"}));
    EXPECT_DOUBLE_EQ(uno("select SCACC from LISTINO_BRENTI_G where SIGLA='GW' and CODICE='ART1'").toDouble(), 50);
    chiudi();
}

TEST_F(AggiornaBrenti, ADiscountDownloadThatFailsEndsTheRunAndClosesTheWindow) {
    server_->setDropAfter(kSito + "JO00000.txt", 5);
    TWAggiornaBrenti& w = apri();
    w.Filtro1->setChecked(false);
    w.Filtro1Click();
    ASSERT_TRUE(w.Spunta("AB"));
    EXPECT_EQ(w.Aggiorna(), 2);
    ASSERT_EQ(messaggi_.size(), 1);
    EXPECT_TRUE(messaggi_[0].startsWith("Impossibile caricare scheda sconti cliente (1/2).\r"));
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w_.isNull());
    EXPECT_EQ(uno("select count(*) from LISTINO_BRENTI_A where SIGLA='AB'").toInt(), 0);
}

namespace {
// The discount table of an earlier day: two rows dated yesterday (the trigger that dates the
// rows is switched off while they are written).
void ScontiDiIeri(kv::SqlDatabase& db) {
    ASSERT_TRUE(db.exec("alter trigger TABSCOBRENTI_BIU0 inactive"));
    ASSERT_TRUE(db.exec("delete from TABSCOBRENTI"));
    kv::SqlQuery q(db, "insert into TABSCOBRENTI (CODFOR, CODSCO, LIS, DESCSCO, SC1, SC2, SC3, SC4, SC5, SCACC, TIPO, "
                       "PREZZO, MOLT, DATAULT, APPLY_EXTRA) values (:F, :S, 'L1', :D, :P, 0, 0, 0, 0, :P, 0, 0, 1, :G, 'T')");
    for (const auto& [f, sc, d, p] : {std::tuple{"PRO001", "A1", "VECCHIA FAMIGLIA", 30.0}, std::tuple{"SYS", "SYS", "", 0.0}}) {
        q.bindValue("F", QString::fromLatin1(f));
        q.bindValue("S", QString::fromLatin1(sc));
        q.bindValue("D", QString::fromLatin1(d));
        q.bindValue("P", p);
        q.bindValue("G", QDate::currentDate().addDays(-1));
        ASSERT_TRUE(q.exec()) << q.lastError().toStdString();
    }
    ASSERT_TRUE(db.exec("alter trigger TABSCOBRENTI_BIU0 active"));
}
} // namespace

// A run whose discount files cannot all be read: the earlier table and its date stay, the
// message names the file, and no brand is priced or marked updated.
void AggiornaBrenti::scontiNonAggiornati(int codice, const QString& fase, const QString& file) {
    ScontiDiIeri(t_->db());
    TWAggiornaBrenti& w = apri();
    w.Filtro1->setChecked(false);
    w.Filtro1Click();
    ASSERT_TRUE(w.Spunta("AB"));
    ASSERT_TRUE(w.Spunta("GW"));
    EXPECT_EQ(w.Aggiorna(), codice);
    ASSERT_EQ(messaggi_.size(), 1);
    EXPECT_TRUE(messaggi_[0].startsWith("Impossibile caricare scheda sconti cliente (" + fase + ").\r"))
        << messaggi_[0].toStdString();
    EXPECT_TRUE(messaggi_[0].contains(file)) << messaggi_[0].toStdString();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(uno("select count(*) from TABSCOBRENTI").toInt(), 2);
    EXPECT_EQ(uno("select max(DATAULT) from TABSCOBRENTI").toDate(), QDate::currentDate().addDays(-1));
    EXPECT_DOUBLE_EQ(uno("select SC1 from TABSCOBRENTI where CODFOR='PRO001' and CODSCO='A1'").toDouble(), 30);
    EXPECT_EQ(uno("select count(*) from LISTINO_BRENTI_A where SIGLA='AB'").toInt(), 0);
    EXPECT_EQ(uno("select count(*) from LISTINO_BRENTI_G where SIGLA='GW'").toInt(), 0);
    EXPECT_EQ(uno("select count(*) from ELENCOLIS where GRUPPO='LISTINO_BRENTI'").toInt(), 0);
}

TEST_F(AggiornaBrenti, AGeneralDiscountFileAnswering404KeepsTheEarlierTable) {
    server_->setStatus(kSito + "JO00000.txt", 404, "<html>not found</html>");
    scontiNonAggiornati(2, "1/2", "JO00000.txt");
}

TEST_F(AggiornaBrenti, ADiscountLocationThatDoesNotAnswerKeepsTheEarlierTable) {
    server_->setStallSilent(kSito + "JPN000000.txt", 1);
    scontiNonAggiornati(2, "1/2", "JPN000000.txt");
}

TEST_F(AggiornaBrenti, ACustomerDiscountLocationThatDoesNotAnswerKeepsTheEarlierTable) {
    server_->setStallSilent(kSito + "JOC001.txt", 1);
    scontiNonAggiornati(2, "1/2", "JOC001.txt");
    // Once the server answers again, the next run of the same day downloads the files anew.
    server_->setStallSilent(kSito + "JOC001.txt", 0);
    messaggi_.clear();
    TWAggiornaBrenti& w = apri();
    w.Filtro1->setChecked(false);
    w.Filtro1Click();
    ASSERT_TRUE(w.Spunta("GW"));
    EXPECT_EQ(w.Aggiorna(), 0);
    EXPECT_TRUE(messaggi_.isEmpty()) << messaggi_.join("|").toStdString();
    EXPECT_EQ(uno("select max(DATAULT) from TABSCOBRENTI").toDate(), QDate::currentDate());
    EXPECT_DOUBLE_EQ(uno("select SCACC from LISTINO_BRENTI_G where SIGLA='GW' and CODICE='ART1'").toDouble(), 50);
    chiudi();
}

TEST_F(AggiornaBrenti, InterruptedWhileReadingTheDiscountFilesKeepsTheEarlierTable) {
    // A general discount file long enough to be interrupted while it is read.
    QStringList generali;
    for (int i = 0; i < 20000; ++i)
        generali << kvtest::RigaSconto(QStringLiteral("P%1").arg(i, 5, 10, QLatin1Char('0')), "A1", "L1", "", "FAMIGLIA", {"10"});
    generali << kvtest::RigaSconto("PRO001", "A1", "L1", "", "FAMIGLIA", {"10", "10"});
    pubblica("JO00000.txt", generali);
    QTimer t;
    bool cliccato = false;
    QObject::connect(&t, &QTimer::timeout, [&] {
        TWAggiornaBrenti* w = w_.data();
        if (cliccato || !w || !w->Label2->text().contains("(2/2)") || w->PBSconti->value() <= 0) return;
        cliccato = true;
        kvtest::Clicca(w->BInterrompi);
    });
    t.start(5);
    scontiNonAggiornati(1, "2/2", "JO00000.txt");
    t.stop();
    EXPECT_TRUE(cliccato);
}

// A web page answered with 200 in place of a discount file, or a general file without a row
// of the user's list code: the earlier table and its date stay, the message names the file, no
// brand is priced; and a second run of the same day fails the same way (nothing took the
// failed files as done).
TEST_F(AggiornaBrenti, ADiscountFileThatYieldsNothingOfItsKindKeepsTheEarlierTable) {
    const QStringList pagina = {"<!DOCTYPE html>", "<html><head><title>Servizio non disponibile</title></head>",
                                "<body><p>Il servizio non e' al momento disponibile.</p>", "</body></html>"};
    const struct {
        const char* file;
        QStringList righe;
    } casi[] = {
        {"JO00000.txt", pagina},
        {"JO00000.txt", {kvtest::RigaSconto("PRO001", "A1", "L2", "", "ALTRO LISTINO", {"10"})}},
        {"JPN000000.txt", pagina},
        {"JOC001.txt", pagina},
    };
    const QStringList generali = {kvtest::RigaSconto("PRO001", "A1", "L1", "", "FAMIGLIA", {"10", "10"})};
    const QStringList netti = {kvtest::RigaPrezzoNetto("900000002", "", "L1", "5,00", "1")};
    const QStringList cliente = {kvtest::RigaSconto("PRO003", "A1", "L1", "C001", "CLIENTE", {"50"})};
    for (const auto& c : casi) {
        SCOPED_TRACE(c.file);
        pubblica("JO00000.txt", generali);
        pubblica("JPN000000.txt", netti);
        pubblica("JOC001.txt", cliente);
        pubblica(QString::fromLatin1(c.file), c.righe);
        for (int volta = 1; volta <= 2; ++volta) {
            SCOPED_TRACE(volta);
            messaggi_.clear();
            scontiNonAggiornati(2, "2/2", QString::fromLatin1(c.file));
        }
    }
}

// A brand file that holds no article of the brand (a web page, another brand's list) keeps the
// brand's rows and dates; the brand counts as failed and the message names its file.
TEST_F(AggiornaBrenti, ABrandFileWithoutArticlesOfTheBrandKeepsTheBrand) {
    TWAggiornaBrenti& w = apri();
    w.Filtro1->setChecked(false);
    w.Filtro1Click();
    ASSERT_TRUE(w.Spunta("AB"));
    EXPECT_EQ(w.Aggiorna(), 0);
    chiudi();
    ASSERT_EQ(uno("select count(*) from LISTINO_BRENTI_A where SIGLA='AB'").toInt(), 1200);
    const QDate prima(2020, 1, 1);
    ASSERT_TRUE(t_->db().exec("update ELENCOLIS set ULTIMOAGGIORNAMENTO='2020-01-01' where SIGLA='AB'"));
    ASSERT_TRUE(t_->db().exec("update AZIENDEBRENTI set ULTAGG='2020-01-01' where SIGLA1='AB'"));

    const struct {
        const char* caso;
        QStringList righe;
    } casi[] = {
        {"web page", {"<html><head><title>404</title></head>", "<body>File non trovato</body></html>"}},
        {"another brand's lines", kvtest::ArticoliBrentiGenerati("GW", "PRO003", "A1", 1000)},
    };
    for (const auto& c : casi) {
        SCOPED_TRACE(c.caso);
        pubblica("VOVAZAB.txt", c.righe);
        messaggi_.clear();
        TWAggiornaBrenti& w2 = apri();
        w2.Filtro1->setChecked(false);
        w2.Filtro2->setChecked(false);
        w2.Filtro1Click();
        ASSERT_TRUE(w2.Spunta("AB"));
        EXPECT_EQ(w2.Aggiorna(), 0);
        EXPECT_EQ(w2.Esito("AB"), "N");
        EXPECT_EQ(w2.SigleVisibili(), QStringList({"AB"}));
        ASSERT_EQ(messaggi_.size(), 1);
        EXPECT_TRUE(messaggi_[0].startsWith("Alcuni marchi non sono stati aggiornati a causa di un errore imprevisto.\r"));
        EXPECT_TRUE(messaggi_[0].contains("VOVAZAB.txt")) << messaggi_[0].toStdString();
        EXPECT_EQ(uno("select count(*) from LISTINO_BRENTI_A where SIGLA='AB'").toInt(), 1200);
        EXPECT_EQ(uno("select count(*) from LISTINO_BRENTI_G").toInt(), 0);
        EXPECT_EQ(uno("select ULTIMOAGGIORNAMENTO from ELENCOLIS where GRUPPO='LISTINO_BRENTI' and SIGLA='AB'").toDate(), prima);
        EXPECT_EQ(uno("select ULTAGG from AZIENDEBRENTI where SIGLA1='AB'").toDate(), prima);
        chiudi();
    }
}

namespace {
// Presses the window's "Interrompi" once the server has sent bytes of a file.
std::unique_ptr<kvtest::ClicADownloadIniziato> InterrompiDuranteIlDownload(QPointer<TWAggiornaBrenti>& w,
                                                                          kv::test::HttpServer& server,
                                                                          const QString& percorso) {
    return std::make_unique<kvtest::ClicADownloadIniziato>(
        server, percorso, [&w] { kvtest::Clicca(w->BInterrompi); }, [&w] { return w && w->BInterrompi->isVisible(); });
}
} // namespace

// "Interrompi" while a discount file stalls ends its download at once: the discount phase fails
// with the interruption named, the earlier table stays and no brand is touched.
TEST_F(AggiornaBrenti, InterrompiWhileADiscountFileStallsKeepsTheEarlierTable) {
    kvtest::BloccaDopo(*server_, kSito + "JO00000.txt", 60);
    const auto clic = InterrompiDuranteIlDownload(w_, *server_, kSito + "JO00000.txt");
    scontiNonAggiornati(2, "1/2", "JO00000.txt");
    ASSERT_TRUE(clic->cliccato);
    // Generous: the server would hold the download for minutes, the client's stall limit is a minute.
    EXPECT_LT(clic->dalClic.elapsed(), 10000);
    ASSERT_FALSE(messaggi_.isEmpty());
    EXPECT_TRUE(messaggi_[0].contains("Download interrotto")) << messaggi_[0].toStdString();
    EXPECT_TRUE(kvtest::AttendiFinche([&] { return server_->abandoned(kSito + "JO00000.txt") == 1; }));
}

// "Interrompi" while a brand's price file drips ends its download at once: the brand keeps its
// rows and stays one to update, the brands after it are not reached, no partial file is left.
TEST_F(AggiornaBrenti, InterrompiWhileABrandFileDripsKeepsTheBrand) {
    ASSERT_TRUE(t_->db().exec("insert into LISTINO_BRENTI_A (SIGLACODICE, SIGLA, CODICE) values ('ABOLD1', 'AB', 'OLD1')"))
        << t_->db().lastError().toStdString();
    kvtest::Gocciola(*server_, kSito + "VOVAZAB.txt");
    TWAggiornaBrenti& w = apri();
    w.Filtro1->setChecked(false);
    w.Filtro1Click();
    ASSERT_TRUE(w.Spunta("AB"));
    ASSERT_TRUE(w.Spunta("GW"));
    const auto clic = InterrompiDuranteIlDownload(w_, *server_, kSito + "VOVAZAB.txt");
    w.Aggiorna();
    ASSERT_TRUE(clic->cliccato);
    EXPECT_LT(clic->dalClic.elapsed(), 10000);
    EXPECT_EQ(w.Esito("AB"), "N");
    EXPECT_EQ(uno("select count(*) from LISTINO_BRENTI_A where SIGLA='AB'").toInt(), 1);
    EXPECT_EQ(uno("select count(*) from LISTINO_BRENTI_G where SIGLA='GW'").toInt(), 0);
    EXPECT_EQ(uno("select count(*) from ELENCOLIS where GRUPPO='LISTINO_BRENTI'").toInt(), 0);
    QDirIterator it(base_, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        EXPECT_FALSE(f.contains("VOVAZAB")) << f.toStdString();
    }
    EXPECT_TRUE(kvtest::AttendiFinche([&] { return server_->abandoned(kSito + "VOVAZAB.txt") == 1; }));
    chiudi();
}

namespace {
// Forwards the progress cells and presses "Interrompi" once the first brand's file is read.
class InterrompiDopoPrimo : public DownloadTarget {
public:
    InterrompiDopoPrimo(TWAggiornaBrenti& w, DownloadTarget* avanti) : w_(w), avanti_(avanti) {}
    void setCellPercent(int row, int column, int percent) override {
        if (avanti_) avanti_->setCellPercent(row, column, percent);
        if (row == 0 && w_.Importa->RigheLette == 1200) w_.BInterrompiClick();
    }

private:
    TWAggiornaBrenti& w_;
    DownloadTarget* avanti_;
};
} // namespace

TEST_F(AggiornaBrenti, InterruptedBetweenBrandsWithoutFailuresDropsEveryTickedBrand) {
    TWAggiornaBrenti& w = apri();
    w.Filtro1->setChecked(false);
    w.Filtro1Click();
    ASSERT_TRUE(w.Spunta("AB"));
    ASSERT_TRUE(w.Spunta("GW"));
    InterrompiDopoPrimo t(w, w.Importa->TargetGriglia);
    w.Importa->TargetGriglia = &t;
    EXPECT_EQ(w.Aggiorna(), 0);
    EXPECT_TRUE(messaggi_.isEmpty());
    EXPECT_EQ(w.SigleVisibili(), QStringList({"1X", "BT"}));
    EXPECT_EQ(uno("select count(*) from LISTINO_BRENTI_A where SIGLA='AB'").toInt(), 1200);
    EXPECT_EQ(uno("select count(*) from LISTINO_BRENTI_G where SIGLA='GW'").toInt(), 0);
    chiudi();
}

TEST_F(AggiornaBrenti, TheNavigatorOpensTheWindowAndIsReloadedAfterARun) {
    TFrameElencoListini f;
    f.setObjectName("FRAME_ELENCO_BRENTI");
    f.InitListini(5, "LISTINO_BRENTI", QString());
    EXPECT_TRUE(f.RigheVisibili().isEmpty());
    bool fatto = false;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        TWAggiornaBrenti* w = WAggiornaBrenti;
        if (fatto || !w || !w->Caricato()) return;
        fatto = true;
        timer.stop();
        w->Filtro1->setChecked(false);
        w->Filtro1Click();
        w->Spunta("GW");
        w->Aggiorna();
        w->close();
    });
    timer.start(20);
    f.AggioBrentiClick();
    EXPECT_TRUE(fatto);
    EXPECT_EQ(WAggiornaBrenti, nullptr);
    EXPECT_TRUE(f.RigheVisibili().contains("LISTINO_BRENTI/GW"));
}

TEST_F(AggiornaBrenti, ABrandListThatCannotBeFetchedLeavesTheListClosed) {
    QFile::remove(sito_ + "LISTINO.TXT");
    TWAggiornaBrenti& w = apri();
    EXPECT_EQ(w.CodiceAvvio(), 202);
    EXPECT_FALSE(w.TLis->isOpen());
    EXPECT_TRUE(w.SigleVisibili().isEmpty());
    EXPECT_TRUE(w.FormCloseQuery());
    // The grid says what went wrong, with the code after the text; no advice about the ticks.
    EXPECT_TRUE(w.TestoVuoto().startsWith("Impossibile scaricare l'elenco dei marchi da ")) << w.TestoVuoto().toStdString();
    EXPECT_TRUE(w.TestoVuoto().endsWith("\rCodice errore: 202")) << w.TestoVuoto().toStdString();
    chiudi();
}

TEST_F(AggiornaBrenti, AServerOutOfReachIsNamedWithTheCode) {
    // Nothing listens on port 1 of the loopback address.
    t_->dm()->ServerGrossista = "http://127.0.0.1:1";
    TWAggiornaBrenti& w = apri();
    EXPECT_EQ(w.CodiceAvvio(), 202);
    EXPECT_EQ(w.TestoVuoto(), "Impossibile raggiungere il server 127.0.0.1.\rCodice errore: 202");
    EXPECT_FALSE(w.TestoVuoto().contains("Togli la spunta"));
    chiudi();
}

TEST_F(AggiornaBrenti, TheAdviceToUntickIsGivenOnlyWhileTheBoxIsTicked) {
    TWAggiornaBrenti& w = apri();
    EXPECT_TRUE(w.TestoVuoto().contains("Togli la spunta"));
    w.Filtro1->click();
    EXPECT_EQ(w.TestoVuoto(), "Nessun listino da aggiornare.");
    w.Filtro1->click();
    EXPECT_TRUE(w.TestoVuoto().contains("Togli la spunta"));
    chiudi();
}

TEST_F(AggiornaBrenti, EscapeDeletesTheDownloadedFilesAsClosingDoes) {
    TWAggiornaBrenti& w = apri();
    // What a run leaves in the downloads folder.
    const QStringList scaricati = {"~J~TEMP.txt", "~PN~TEMP.txt", "VOVAZAB.txt", "VOVAZGW.txt"};
    for (const QString& n : scaricati) ASSERT_TRUE(kvtest::ScriviFileBrenti(base_ + "/" + n, {"X"}));
    w.activateWindow();
    QTest::keyClick(&w, Qt::Key_Escape);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w_.isNull()) << "the window frees itself";
    for (const QString& n : scaricati) EXPECT_FALSE(QFileInfo::exists(base_ + "/" + n)) << n.toStdString();
}

TEST_F(AggiornaBrenti, TheGridShowsItsCellsWhole) {
    TWAggiornaBrenti& w = apri();
    w.Filtro1->click();
    w.Filtro2->click();
    ASSERT_FALSE(w.SigleVisibili().isEmpty());
    ASSERT_TRUE(w.Spunta("AB"));
    w.GView->setCurrentIndex(w.GView->gridModel()->index(1, 4));
    EXPECT_TRUE(kvtest::SalvaSchermata(w, "aggiorna_brenti"));
    EXPECT_EQ(kvtest::CelleTroncate(*w.GView, {"DENOMINAZIONE"}), QStringList());
    // "Seleziona tutto" and "Deseleziona tutto" show the outcome's two pictures.
    ASSERT_GE(w.Popup->actions().size(), 2);
    EXPECT_FALSE(w.Popup->actions()[0]->icon().isNull());
    EXPECT_FALSE(w.Popup->actions()[1]->icon().isNull());
    // The check box, the progress bar and the outcome have no caption.
    for (const char* campo : {"SELEZIONATO", "AVANZAMENTO", "ESITO"})
        EXPECT_EQ(w.GView->columnByFieldName(campo)->caption(), QString()) << campo;
    chiudi();
}

// Tab goes round the window's controls, each showing its focus (with the program's visible
// focus installed, as at its start), with brands listed and with none.
TEST_F(AggiornaBrenti, TabGoesRoundTheWindowAndEveryStopShowsItsFocus) {
    kv::installaFuocoVisibile(kv::AmbitoFinestre::Tutte);
    TWAggiornaBrenti& w = apri();
    kvtest::GiroDelTab(w, "brands listed");
    w.Filtro3->setText("NESSUN MARCHIO COSI");
    w.Filtro3PropertiesButtonClick();
    kvtest::GiroDelTab(w, "no brand shown");
    chiudi();
}

// A click on a caption sorts the brands within their initial-letter groups, a second click the
// other way; the groups stay as they are, and a run then takes the brands in the order shown.
TEST_F(AggiornaBrenti, ACaptionClickSortsTheBrandsWithinTheirGroups) {
    TWAggiornaBrenti& w = apri();
    w.Filtro1->click();
    w.Filtro2->click();
    ASSERT_EQ(w.SigleVisibili().size(), 4);
    kv::GridView* v = w.GView;
    const kv::GridModelBase* m = v->gridModel();
    QHeaderView* h = v->horizontalHeader();
    const auto clicca = [&](const QString& campo) {
        const int col = m->columnOf(campo);
        const QPoint at(h->sectionViewportPosition(col) + h->sectionSize(col) / 2, h->height() / 2);
        QTest::mouseClick(h->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QApplication::processEvents();
    };
    // The rows as shown: group captions and codes.
    const auto righe = [&] {
        QStringList r;
        for (int i = 0; i < m->rowCount(); ++i)
            r << (m->index(i, 0).data(kv::GridModelBase::GroupRowRole).toBool()
                      ? "[" + m->index(i, 0).data(Qt::DisplayRole).toString() + "]"
                      : m->value(i, "SIGLA").toString());
        return r;
    };
    clicca("SIGLAVISTA");
    EXPECT_EQ(righe(), QStringList({"[0..9]", "1X", "[A..C]", "AB", "BT", "[G..I]", "GW"}));
    clicca("SIGLAVISTA");
    EXPECT_EQ(righe(), QStringList({"[0..9]", "1X", "[A..C]", "BT", "AB", "[G..I]", "GW"}));
    EXPECT_TRUE(h->isSortIndicatorShown());
    // The check box column does not sort.
    clicca("SELEZIONATO");
    EXPECT_EQ(righe(), QStringList({"[0..9]", "1X", "[A..C]", "BT", "AB", "[G..I]", "GW"}));
    chiudi();
}
