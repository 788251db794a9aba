// The special-lists update window over a loopback server: the index with the user's dates, the
// two filters and the search, ticks, and the update loop that stops at the first failing list.
#include "platform/data/SqlQuery.h"
#include "platform/net/HttpClient.h"
#include "platform/sys/MessageDlg.h"
#include "database/UTabelleListino.h"
#include "tests/support/Attesa.h"
#include "tests/support/Clic.h"
#include "tests/support/Schermate.h"
#include "tests/support/HttpServer.h"
#include "tests/support/Rallentamento.h"
#include "tests/support/TestDatabase.h"
#include "tests/update/ListinoXlsFixture.h"
#include "update/UListiniDaAggiornare2.h"
#include "update/URigaRicerca.h"
#include "platform/gui/GridModel.h"
#include "platform/gui/GridView.h"

#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace {

const QDate kOggi(2024, 5, 17);

class SpecialLists : public ::testing::Test {
protected:
    void SetUp() override {
        t_ = std::make_unique<kvtest::TestDatabase>("ZELVO");
        ASSERT_TRUE(t_->valid());
        ASSERT_TRUE(root_.isValid() && tmp_.isValid());
        server_ = std::make_unique<kv::test::HttpServer>(root_.path());
        dir_ = root_.path() + "/DOWNLOADS/ORVIKLIS/LISTINOORVIK";
        QDir().mkpath(dir_);
        // The index: three lists of the special list.
        kv::XlsWriter w;
        ASSERT_EQ(w.create(tmp_.path() + "/ELENCO_1.XLS"), QString());
        const QStringList testa = {"GRUPPO", "SIGLA", "ICO", "DENOMINAZIONE", "ULTIMOAGGIORNAMENTO"};
        for (int c = 0; c < testa.size(); ++c) w.setText(0, c, testa[c]);
        const struct {
            const char *s, *d;
        } righe[] = {{"ABB", "Abb spa"}, {"BTI", "Bticino"}, {"GEW", "Gewiss"}};
        int r = 1;
        for (const auto& x : righe) {
            w.setText(r, 0, "LISTINO_Orvik");
            w.setText(r, 1, x.s);
            w.setText(r, 3, x.d);
            w.setDate(r, 4, QDate(2024, 5, 1));
            ++r;
        }
        ASSERT_EQ(w.close(), QString());
        ASSERT_EQ(kvtest::ZippaFile(dir_ + "/ELENCO.ZIP", {tmp_.path() + "/ELENCO_1.XLS"}), QString());
        // The user has ABB (older than the server's) and GEW (newer).
        sql("insert into ELENCOLIS (GRUPPO, SIGLA, DENOMINAZIONE, TIPO, ULTIMOAGGIORNAMENTO) values "
            "('LISTINO_Orvik', 'ABB', 'ABB SPA', 'FILE', '2024-01-01')");
        sql("insert into ELENCOLIS (GRUPPO, SIGLA, DENOMINAZIONE, TIPO, ULTIMOAGGIORNAMENTO) values "
            "('LISTINO_Orvik', 'GEW', 'GEWISS', 'FILE', '2024-06-01')");
        kv::setMessageDlgHook([this](const kv::MessageRequest& m) {
            messaggi_ << m.text;
            return int(kv::mrOk);
        });
    }
    void TearDown() override { kv::setMessageDlgHook({}); }
    void sql(const QString& s) { ASSERT_TRUE(t_->db().exec(s)) << t_->db().lastError().toStdString(); }
    QVariant uno(const QString& s) {
        kv::SqlQuery q(t_->db(), s);
        return q.open() && !q.eof() ? q.value(0) : QVariant();
    }
    void archivio(const QString& sigla, const std::vector<kvtest::ArticoloXls>& righe, bool rotto = false) {
        const QString wb = tmp_.path() + "/_LQ4_" + sigla + "_1.XLS";
        if (rotto) {
            QFile f(wb);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("broken");
        } else {
            ASSERT_EQ(kvtest::ScriviListinoXls(wb, righe), QString());
        }
        ASSERT_EQ(kvtest::ZippaFile(dir_ + "/" + sigla + "_LORVIK.ZIP", {wb}), QString());
    }
    // The stored row of a list in the window's table, whatever the filters show (-1: none).
    static int rigaSalvata(TWListiniDaAggiornare2& w, const QString& sigla) {
        kv::MemTable& t = *w.TLis;
        for (int i = 0; i < t.storedRowCount(); ++i)
            if (t.storedValue(i, t.fieldIndex("SIGLA")).toString() == sigla) return i;
        return -1;
    }
    TWListiniDaAggiornare2* finestra() {
        auto* w = new TWListiniDaAggiornare2;
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->Tipo = 1;
        w->Server = server_->url("");
        w->CartellaTemporanea = tmp_.path() + "/TEMP";
        w->Oggi = kOggi;
        w->M_AggiornaElencoClick = [this] { ++ricariche_; };
        w->FormShow();
        return w;
    }

    std::unique_ptr<kvtest::TestDatabase> t_;
    QTemporaryDir root_, tmp_;
    std::unique_ptr<kv::test::HttpServer> server_;
    QString dir_;
    QStringList messaggi_;
    int ricariche_ = 0;
};

TEST_F(SpecialLists, IndexFiltersAndSearch) {
    std::unique_ptr<TWListiniDaAggiornare2> w(finestra());
    EXPECT_EQ(w->windowTitle(), "Aggiornamento listino speciale Orvik");
    EXPECT_TRUE(w->Filtro1->isChecked());
    EXPECT_TRUE(w->Filtro2->isChecked());
    EXPECT_EQ(w->Modo(), 0);
    // Only the lists the user has and that are newer on the server.
    EXPECT_EQ(w->SigleVisibili(), QStringList{"ABB"});
    EXPECT_EQ(w->TestoStato(0), "Totale listini: 1"); // the counts are of the rows shown
    EXPECT_EQ(w->TestoStato(1), "Selezionati: 0");
    EXPECT_FALSE(w->BAggiorna->isVisibleTo(w.get()));

    // "Seleziona tutto" ticks only what the grid shows; the hidden lists stay unticked.
    w->Selezionatutto1Click(1);
    EXPECT_EQ(w->TestoStato(1), "Selezionati: 1");
    EXPECT_TRUE(w->BAggiorna->isVisibleTo(w.get()));
    const int fs = w->TLis->fieldIndex("SIGLA"), fsel = w->TLis->fieldIndex("SELEZIONATO");
    for (int r = 0; r < w->TLis->storedRowCount(); ++r)
        EXPECT_EQ(w->TLis->storedValue(r, fsel).toString(), w->TLis->storedValue(r, fs) == "ABB" ? "S" : "N");
    w->Selezionatutto1Click(2);
    EXPECT_EQ(w->TestoStato(1), "Selezionati: 0");
    ASSERT_TRUE(w->Spunta("ABB", true));
    EXPECT_EQ(w->TestoStato(1), "Selezionati: 1");
    // The progress shows as a bar.
    EXPECT_NE(qobject_cast<kelvara::TBarraAvanzamento*>(
                  w->GView->itemDelegateForColumn(w->GView->gridModel()->columnOf("AVANZAMENTO"))),
              nullptr);

    // Unticking Filtro1 clears the ticks; a list the user lacks has 01/01/2010 and "N".
    w->Filtro1->click();
    EXPECT_EQ(w->SigleVisibili(), (QStringList{"ABB", "BTI"}));
    EXPECT_EQ(w->TestoStato(1), "Selezionati: 0");
    ASSERT_TRUE(w->TLis->locate("SIGLA", "BTI"));
    EXPECT_EQ(w->TLis->date("ULTIMOAGGIORNAMENTO"), QDate(2010, 1, 1));
    EXPECT_EQ(w->TLis->text("ATTIVATO"), "N");
    EXPECT_EQ(w->TLis->text("GRUPPO"), "LISTINO_ORVIK");
    EXPECT_EQ(w->TLis->text("INIZIALE"), "A..C");
    w->Filtro2->click();
    EXPECT_EQ(w->SigleVisibili().size(), 3);
    // The search text: in the name or the code, any case; a quote is only a character.
    w->Filtro3->setText("gew");
    w->Filtro3PropertiesButtonClick();
    EXPECT_EQ(w->SigleVisibili(), QStringList{"GEW"});
    w->Filtro3->setText("x' or '1'='1");
    w->Filtro3PropertiesButtonClick();
    EXPECT_TRUE(w->SigleVisibili().isEmpty());
    // Blanks only: found nowhere.
    w->Filtro3->setText("   ");
    w->Filtro3PropertiesButtonClick();
    EXPECT_TRUE(w->SigleVisibili().isEmpty());
}

TEST_F(SpecialLists, TheGridShowsItsCellsWhole) {
    std::unique_ptr<TWListiniDaAggiornare2> w(finestra());
    w->Filtro1->click();
    w->Filtro2->click();
    ASSERT_FALSE(w->SigleVisibili().isEmpty());
    EXPECT_TRUE(kvtest::SalvaSchermata(*w, "listini_speciali"));
    EXPECT_EQ(kvtest::CelleTroncate(*w->GView, {"DENOMINAZIONE"}), QStringList());
}

TEST_F(SpecialLists, AnIndexThatCannotBeDownloadedLeavesAnEmptyWindow) {
    QFile::remove(dir_ + "/ELENCO.ZIP");
    std::unique_ptr<TWListiniDaAggiornare2> w(finestra());
    EXPECT_TRUE(w->SigleVisibili().isEmpty());
    EXPECT_TRUE(messaggi_.isEmpty());
    w->BAggiornaClick(); // nothing to do
    EXPECT_EQ(ricariche_, 0);
}

TEST_F(SpecialLists, TheCountsShowAlsoWhenTheServerCannotBeReachedOrHasNoIndex) {
    // Nobody listens on the port, and then the server answers without the index.
    for (const QString& server : {QStringLiteral("http://127.0.0.1:1/"), server_->url("")}) {
        if (server == server_->url("")) QFile::remove(dir_ + "/ELENCO.ZIP");
        auto* w = new TWListiniDaAggiornare2;
        QPointer<TWListiniDaAggiornare2> guardia(w);
        w->Tipo = 1;
        w->Server = server;
        w->CartellaTemporanea = tmp_.path() + "/TEMP";
        w->Oggi = kOggi;
        // Shown as the navigator shows it: the index is asked for once the window is on screen.
        w->show();
        for (int i = 0; i < 200 && w->Pannelli[0]->text().isEmpty(); ++i) QTest::qWait(20);
        EXPECT_EQ(w->Pannelli[0]->text(), "Totale listini: 0") << server.toStdString();
        EXPECT_EQ(w->Pannelli[1]->text(), "Selezionati: 0") << server.toStdString();
        EXPECT_TRUE(w->SigleVisibili().isEmpty());
        EXPECT_FALSE(w->BAggiorna->isVisible());
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(guardia.isNull());
    }
}

TEST_F(SpecialLists, UpdateStopsAtTheFirstFailingList) {
    archivio("ABB", {}, true);
    archivio("BTI", kvtest::ArticoliXls("BTI", 5));
    std::unique_ptr<TWListiniDaAggiornare2> w(finestra());
    w->Filtro1->click();
    ASSERT_TRUE(w->Spunta("ABB", true));
    ASSERT_TRUE(w->Spunta("BTI", true));
    w->BAggiornaClick();
    EXPECT_EQ(w->Modo(), 2);
    EXPECT_EQ(w->SigleVisibili(), (QStringList{"ABB", "BTI"}));
    ASSERT_TRUE(w->TLis->locate("SIGLA", "ABB"));
    EXPECT_EQ(w->TLis->text("ESITO"), "N");
    ASSERT_TRUE(w->TLis->locate("SIGLA", "BTI"));
    EXPECT_EQ(w->TLis->text("ESITO"), "");
    EXPECT_EQ(uno("select count(*) from ELENCOLIS where SIGLA='BTI'").toInt(), 0);
    // The failed list keeps the user's date, so it is still offered for an update.
    EXPECT_EQ(uno("select ULTIMOAGGIORNAMENTO from ELENCOLIS where SIGLA='ABB'").toDate(), QDate(2024, 1, 1));
    ASSERT_TRUE(w->TLis->locate("SIGLA", "ABB"));
    EXPECT_EQ(w->TLis->date("ULTIMOAGGIORNAMENTO"), QDate(2024, 1, 1));
    EXPECT_EQ(ricariche_, 1);
    EXPECT_TRUE(w->BAggiorna->isVisibleTo(w.get()));
    EXPECT_FALSE(w->BInterrompi->isVisibleTo(w.get()));
    // A filter brings the normal mode back; the failed list is still one to update.
    w->Filtro2->click();
    EXPECT_EQ(w->Modo(), 0);
    w->Filtro2->click();
    EXPECT_EQ(w->SigleVisibili(), (QStringList{"ABB", "BTI"}));
}

TEST_F(SpecialLists, AListInterruptedByTheUserKeepsItsRowsAndDate) {
    // The user's ABB list: three rows.
    ASSERT_TRUE(kelvara::CreaTabellaListino(t_->db(), "LISTINO_Orvik", "ZELVO"));
    for (int i = 1; i <= 3; ++i)
        sql(QStringLiteral("insert into LISTINO_ORVIK_A (SIGLACODICE, SIGLA, CODICE) values ('ABBOLD%1', 'ABB', 'OLD%1')").arg(i));
    archivio("ABB", kvtest::ArticoliXls("ABB", 3000));
    std::unique_ptr<TWListiniDaAggiornare2> w(finestra());
    w->show();
    ASSERT_TRUE(w->Spunta("ABB", true));
    // "Interrompi" is clicked once the list's progress shows.
    bool cliccato = false;
    QTimer t;
    QObject::connect(&t, &QTimer::timeout, [&] {
        if (cliccato || !w->BInterrompi->isVisible()) return;
        const int f = w->TLis->fieldIndex("AVANZAMENTO");
        for (int r = 0; r < w->TLis->storedRowCount(); ++r) {
            const int p = w->TLis->storedValue(r, f).toInt();
            if (p > 0 && p < 100) {
                cliccato = true;
                kvtest::Clicca(w->BInterrompi);
            }
        }
    });
    t.start(5);
    w->BAggiornaClick();
    t.stop();
    ASSERT_TRUE(cliccato);
    const int riga = rigaSalvata(*w, "ABB");
    ASSERT_GE(riga, 0);
    kv::MemTable& l = *w->TLis;
    EXPECT_NE(l.storedValue(riga, l.fieldIndex("ESITO")).toString(), "S");
    EXPECT_EQ(l.storedValue(riga, l.fieldIndex("ULTIMOAGGIORNAMENTO")).toDate(), QDate(2024, 1, 1));
    EXPECT_EQ(uno("select ULTIMOAGGIORNAMENTO from ELENCOLIS where SIGLA='ABB'").toDate(), QDate(2024, 1, 1));
    EXPECT_EQ(uno("select count(*) from LISTINO_ORVIK_A where SIGLA='ABB'").toInt(), 3);
    EXPECT_EQ(uno("select count(*) from LISTINO_ORVIK_A where SIGLACODICE starting with 'ABBOLD'").toInt(), 3);
}

// "Interrompi" pressed while the archive stalls or drips ends its download at once: the user
// is told "Download interrotto", nothing of the archive is left, the list keeps its rows and date.
TEST_F(SpecialLists, InterrompiEndsAStalledOrDrippingDownloadAndKeepsTheList) {
    ASSERT_TRUE(kelvara::CreaTabellaListino(t_->db(), "LISTINO_Orvik", "ZELVO"));
    for (int i = 1; i <= 3; ++i)
        sql(QStringLiteral("insert into LISTINO_ORVIK_A (SIGLACODICE, SIGLA, CODICE) values ('ABBOLD%1', 'ABB', 'OLD%1')").arg(i));
    archivio("ABB", kvtest::ArticoliXls("ABB", 3000));
    const QString percorso = "/DOWNLOADS/ORVIKLIS/LISTINOORVIK/ABB_LORVIK.ZIP";
    for (const bool gocciola : {false, true}) {
        SCOPED_TRACE(gocciola ? "dripping" : "stalled");
        if (gocciola) kvtest::Gocciola(*server_, percorso);
        else kvtest::BloccaDopo(*server_, percorso);
        messaggi_.clear();
        std::unique_ptr<TWListiniDaAggiornare2> w(finestra());
        w->show();
        ASSERT_TRUE(w->Spunta("ABB", true));
        // The click comes once the archive's first bytes have arrived.
        kvtest::ClicADownloadIniziato clic(
            *server_, percorso, [&] { kvtest::Clicca(w->BInterrompi); }, [&] { return w->BInterrompi->isVisible(); });
        w->BAggiornaClick();
        ASSERT_TRUE(clic.cliccato);
        // Generous: the server would hold the download for minutes, the client's stall limit is a minute.
        EXPECT_LT(clic.dalClic.elapsed(), 10000);
        EXPECT_EQ(messaggi_, QStringList{"Download interrotto"});
        EXPECT_FALSE(w->InAggiornamento());
        EXPECT_TRUE(w->BAggiorna->isVisibleTo(w.get()));
        EXPECT_EQ(uno("select ULTIMOAGGIORNAMENTO from ELENCOLIS where SIGLA='ABB'").toDate(), QDate(2024, 1, 1));
        EXPECT_EQ(uno("select count(*) from LISTINO_ORVIK_A where SIGLA='ABB'").toInt(), 3);
        const int riga = rigaSalvata(*w, "ABB");
        ASSERT_GE(riga, 0);
        EXPECT_NE(w->TLis->storedValue(riga, w->TLis->fieldIndex("ESITO")).toString(), "S");
        // Nothing of the archive is left in the temporary folder, whole or partial.
        QDirIterator it(tmp_.path() + "/TEMP", QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString f = it.next();
            EXPECT_FALSE(f.contains("LORVIK", Qt::CaseInsensitive) || f.contains("_LQ4_")) << f.toStdString();
        }
    }
    EXPECT_TRUE(kvtest::AttendiFinche([&] { return server_->abandoned(percorso) == 2; }));
}

// A server slower than the low-speed limit ends the download on its own, with a message that
// names it; the list is kept.
TEST_F(SpecialLists, AServerSlowerThanTheLowSpeedLimitIsNamedAndTheListKept) {
    const kv::LowSpeedLimit prima = kv::lowSpeedDefaults();
    kv::setLowSpeedDefaults({1000, 2});
    archivio("ABB", kvtest::ArticoliXls("ABB", 3000));
    kvtest::Gocciola(*server_, "/DOWNLOADS/ORVIKLIS/LISTINOORVIK/ABB_LORVIK.ZIP", 4, 100);
    std::unique_ptr<TWListiniDaAggiornare2> w(finestra());
    ASSERT_TRUE(w->Spunta("ABB", true));
    w->BAggiornaClick();
    kv::setLowSpeedDefaults(prima);
    ASSERT_EQ(messaggi_.size(), 1);
    EXPECT_TRUE(messaggi_[0].startsWith("Un errore impedisce il corretto aggiornamento del listino."));
    EXPECT_TRUE(messaggi_[0].contains(QString("Il server 127.0.0.1:%1 trasmette troppo lentamente").arg(server_->port())))
        << messaggi_[0].toStdString();
    EXPECT_EQ(uno("select ULTIMOAGGIORNAMENTO from ELENCOLIS where SIGLA='ABB'").toDate(), QDate(2024, 1, 1));
    ASSERT_TRUE(w->TLis->locate("SIGLA", "ABB"));
    EXPECT_EQ(w->TLis->date("ULTIMOAGGIORNAMENTO"), QDate(2024, 1, 1));
}

TEST_F(SpecialLists, SuccessfulUpdateImportsAndRecordsEveryTickedList) {
    archivio("ABB", kvtest::ArticoliXls("ABB", 12));
    archivio("BTI", kvtest::ArticoliXls("BTI", 7));
    std::unique_ptr<TWListiniDaAggiornare2> w(finestra());
    w->Filtro1->click();
    ASSERT_TRUE(w->Spunta("ABB", true));
    ASSERT_TRUE(w->Spunta("BTI", true));
    EXPECT_EQ(w->TestoStato(1), "Selezionati: 2");
    w->BAggiornaClick();
    EXPECT_TRUE(messaggi_.isEmpty()) << messaggi_.join("|").toStdString();
    EXPECT_EQ(w->Modo(), 0);
    EXPECT_EQ(uno("select count(*) from LISTINO_ORVIK_A where SIGLA='ABB'").toInt(), 12);
    EXPECT_EQ(uno("select count(*) from LISTINO_ORVIK_B where SIGLA='BTI'").toInt(), 7);
    EXPECT_EQ(uno("select FILETIPO from ELENCOLIS where GRUPPO='LISTINO_Orvik' and SIGLA='BTI'").toString(),
              "ORVIKLIS_QUENDAREX_LIS.EXE");
    EXPECT_FALSE(uno("select ICO from ELENCOLIS where SIGLA='BTI'").toByteArray().isEmpty());
    // BTI is up to date now, so the filters hide it: its row is read as stored.
    kv::MemTable& t = *w->TLis;
    const int riga = rigaSalvata(*w, "BTI");
    ASSERT_GE(riga, 0);
    EXPECT_EQ(t.storedValue(riga, t.fieldIndex("ESITO")).toString(), "S");
    EXPECT_EQ(t.storedValue(riga, t.fieldIndex("AVANZAMENTO")).toInt(), 100);
    EXPECT_EQ(t.storedValue(riga, t.fieldIndex("ATTIVATO")).toString(), "S");
    EXPECT_EQ(ricariche_, 1);
    // Both are now up to date: with the two filters on, nothing is left to show.
    w->Filtro1->click();
    EXPECT_TRUE(w->SigleVisibili().isEmpty());
}

} // namespace
