// SIGTERM while the wholesaler edition's program updates a brand, or loads its brand list, over
// a loopback server that sends slowly (offscreen; the whole program run by EseguiKelvara, the
// update window opened from the toolbar as the user opens it): the first signal asks whether to
// stop; "Sì" stops the work and the program closes; after "No" a further signal ends the program
// within moments, the work stopped. Either way the brand keeps the rows and dates it had, the
// update window and the main window close with their close handlers, and the run ends with 0.
#include "database/UDMQuillon.h"
#include "mainwindow/UKelvara.h"
#include "mainwindow/UMainListini.h"
#include "platform/data/MemTable.h"
#include "platform/data/SqlQuery.h"
#include "platform/gui/FormDialog.h"
#include "platform/sys/MessageDlg.h"
#include "platform/text/IniFile.h"
#include "tests/support/BrentiFixture.h"
#include "tests/support/Clic.h"
#include "tests/support/FileBytes.h"
#include "tests/support/GrossistaFixture.h"
#include "tests/support/PrintQt.h"
#include "tests/support/Rallentamento.h"
#include "update/UListiniDaAggiornareBrenti.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace {

const QString kSito = QStringLiteral("/lis/BRENTI/");
const QDate kVecchia(2020, 3, 2);

enum class Risposta { Si, NoPoiAltroSegnale };
// When the first signal comes: while the brand's price file downloads (the run), or while the
// brand list does (the window's loading).
enum class Momento { Corsa, Caricamento };

struct Corsa {
    int rc = -1;
    QStringList domande;
    bool principaleDopoNo = false;
    bool finestraChiusa = false;
    qint64 dopoUltimoSegnaleMs = -1; // from the last signal to the end of the run
};

class SegnaliBrenti : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kvtest::PreparaGrossista(dir_.path(), t_, server_, kvtest::TabelleGrossista::Si));
        sito_ = dir_.path() + QStringLiteral("/server") + kSito;
        const QDate nuova = QDate::currentDate().addDays(-1);
        const QString data = QStringLiteral("%1").arg(nuova.year());
        pubblica("MARCA.txt", {kvtest::RigaMarca("AB", "ABB", "ABB ITALIA", "PRO001")});
        pubblica("LISTINO.TXT", {kvtest::RigaDataListino("PRO001", data, QString::number(nuova.month()),
                                                         QString::number(nuova.day()))});
        pubblica("JO00000.txt", {kvtest::RigaSconto("PRO001", "A1", "L1", "", "FAMIGLIA", {"10", "10"})});
        pubblica("JPN000000.txt", {kvtest::RigaPrezzoNetto("900000002", "", "L1", "5,00", "1")});
        pubblica("JOC001.txt", {kvtest::RigaSconto("PRO001", "A1", "L1", "C001", "CLIENTE", {"50"})});
        pubblica("VOVAZAB.txt", kvtest::ArticoliBrentiGenerati("AB", "PRO001", "A1", 200));

        // What the brand has before: two articles of an older list, activated and dated.
        TDMQuillon& dm = *t_->dm();
        tabella_ = TDMQuillon::GetNomeTabella(QStringLiteral("LISTINO_BRENTI"), QStringLiteral("AB"));
        ASSERT_FALSE(tabella_.isEmpty());
        for (const char* codice : {"VECCHIO1", "VECCHIO2"})
            kvtest::EseguiConValori(t_->db(),
                                    QStringLiteral("insert into ") + tabella_ +
                                        QStringLiteral(" (SIGLACODICE, SIGLA, CODICE, DESCRIZIONE) values (:K, 'AB', :C, 'VECCHIO')"),
                                    {{"K", QStringLiteral("AB") + QLatin1String(codice)}, {"C", QLatin1String(codice)}});
        kvtest::EseguiConValori(t_->db(),
                                "insert into ELENCOLIS (GRUPPO, SIGLA, DENOMINAZIONE, TIPO, ULTIMOAGGIORNAMENTO) "
                                "values ('LISTINO_BRENTI', 'AB', 'ABB ITALIA', 'ONLIN', :D)",
                                {{"D", kVecchia}});
        if (t_->db().inTransaction()) ASSERT_TRUE(t_->db().commit());
        prima_ = articoli();
        ASSERT_EQ(prima_, QStringList({"ABVECCHIO1 VECCHIO", "ABVECCHIO2 VECCHIO"}));
        ASSERT_EQ(data_(), kVecchia);
        // The program makes its own data module from the settings, as a user's start does.
        kv::IniFile ini(t_->configPath());
        ini.write(QStringLiteral("Utente"), QStringLiteral("CODCLIBRENTI"), dm.CODCLIBRENTI);
        ini.write(QStringLiteral("Utente"), QStringLiteral("LISUTENTEBRENTI"), dm.LISUTENTEBRENTI);
        ASSERT_TRUE(ini.save());
        t_->destroyModule();
        qputenv("KELVARA_SERVER_GROSSISTA", server_->url(QString()).toUtf8());
    }
    void TearDown() override { qunsetenv("KELVARA_SERVER_GROSSISTA"); }

    void pubblica(const QString& nome, const QStringList& righe) {
        ASSERT_TRUE(kvtest::ScriviFileBrenti(sito_ + nome, righe));
    }
    QString percorso(const QString& nome) const { return kSito + nome; }

    Corsa esegui(Risposta risposta, Momento momento) {
        const QString lento = percorso(momento == Momento::Corsa ? QStringLiteral("VOVAZAB.txt") : QStringLiteral("MARCA.txt"));
        kvtest::Gocciola(*server_, lento);
        Corsa c;
        bool altroSegnale = false;
        QElapsedTimer ultimoSegnale;
        auto previous = kv::setMessageDlgHook([&](const kv::MessageRequest& r) {
            if (r.text != kv::FormDialog::domandaInterruzione()) return r.buttons == kv::mbYesNo ? int(kv::mrNo) : int(kv::mrOk);
            c.domande << r.text;
            if (risposta == Risposta::Si) return int(kv::mrYes);
            altroSegnale = true;
            QTimer::singleShot(0, qApp, [&c] { c.principaleDopoNo = WMainListini && WMainListini->isVisible(); });
            return int(kv::mrNo);
        });
        OpzioniAvvio o;
        o.progetto = QStringLiteral("BRENTI");
        o.cartellaProgramma = t_->programDir();
        o.cartellaAppData = dir_.path() + QStringLiteral("/appdata");
        o.cartellaDesktop = dir_.path() + QStringLiteral("/desktop");

        enum { Apri, Avvia, Segnala, Attendi } passo = Apri;
        bool seguita = false; // the update window's end is watched
        const auto segnala = [&] {
            ultimoSegnale.start();
            ::kill(::getpid(), SIGTERM);
        };
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            TWMainListini* w = WMainListini;
            if (!w || !w->isVisible()) return;
            TWAggiornaBrenti* a = WAggiornaBrenti;
            switch (passo) {
            case Apri:
                passo = momento == Momento::Corsa ? Avvia : Segnala;
                QTimer::singleShot(0, w, [w] { kvtest::Clicca(w->B0Brenti); });
                break;
            case Avvia:
                if (a && a->Caricato()) {
                    passo = Segnala;
                    EXPECT_TRUE(a->Spunta(QStringLiteral("AB")));
                    QTimer::singleShot(0, a, [a] { kvtest::Clicca(a->BAggiorna); });
                }
                break;
            case Segnala:
                if (a && !seguita) {
                    seguita = true;
                    QObject::connect(a, &QDialog::finished, [&c] { c.finestraChiusa = true; });
                }
                // The signal comes once the slow file has begun to arrive.
                if (a && server_->bytesSent(lento) > 0) {
                    passo = Attendi;
                    segnala();
                }
                break;
            case Attendi:
                if (altroSegnale) {
                    altroSegnale = false;
                    segnala();
                }
                break;
            }
        });
        timer.start(20);
        QTimer limite;
        limite.setSingleShot(true);
        QObject::connect(&limite, &QTimer::timeout, [] {
            ADD_FAILURE() << "the program did not end";
            QCoreApplication::exit(99);
        });
        limite.start(240000);
        c.rc = EseguiKelvara(*qApp, o);
        c.dopoUltimoSegnaleMs = ultimoSegnale.isValid() ? ultimoSegnale.elapsed() : -1;
        timer.stop();
        limite.stop();
        kv::setMessageDlgHook(std::move(previous));
        return c;
    }

    // The brand's articles: code and description, in code order.
    QStringList articoli() const {
        auto db = t_->openConnection();
        kv::SqlQuery q(*db, QStringLiteral("select SIGLACODICE, DESCRIZIONE from ") + tabella_ +
                                QStringLiteral(" where SIGLA = 'AB' order by SIGLACODICE"));
        QStringList r;
        if (!q.open()) return {QStringLiteral("error: ") + q.lastError()};
        for (bool ok = q.first(); ok && !q.eof(); ok = q.next())
            r << q.value(0).toString().trimmed() + u' ' + q.value(1).toString().trimmed();
        return r;
    }
    QDate data_() const {
        auto db = t_->openConnection();
        kv::SqlQuery q(*db, "select ULTIMOAGGIORNAMENTO from ELENCOLIS where GRUPPO='LISTINO_BRENTI' and SIGLA='AB'");
        if (!q.open() || q.eof()) return {};
        return q.value(0).toDate();
    }
    QByteArray altri() const { return kvtest::LeggiFile(t_->programDir() + QStringLiteral("/OTHERCFG.TXT")); }
    QStringList scaricati() const {
        return QDir(dir_.path() + QStringLiteral("/appdata/BRENTILIS")).entryList({QStringLiteral("*.txt")}, QDir::Files);
    }

    std::unique_ptr<kvtest::TestDatabase> t_;
    QTemporaryDir dir_;
    std::unique_ptr<kv::test::HttpServer> server_;
    QString sito_, tabella_;
    QStringList prima_;
};

} // namespace

// One case: the answer to the question and the moment of the first signal.
struct CasoSegnali {
    const char* nome;
    Risposta risposta;
    Momento momento;
};
void PrintTo(const CasoSegnali& c, std::ostream* os) { *os << c.nome; }
class SegnaliBrentiCasi : public SegnaliBrenti, public ::testing::WithParamInterface<CasoSegnali> {};

TEST_P(SegnaliBrentiCasi, TheWorkStopsAndTheProgramEndsWithTheDataAsBefore) {
    const CasoSegnali& caso = GetParam();
    const Corsa c = esegui(caso.risposta, caso.momento);
    EXPECT_EQ(c.rc, 0);
    EXPECT_EQ(c.domande, QStringList{kv::FormDialog::domandaInterruzione()}) << "one question, at the first signal";
    if (caso.risposta == Risposta::NoPoiAltroSegnale) EXPECT_TRUE(c.principaleDopoNo) << "No closed the program";
    // Moments, not the hours the slow file would take.
    EXPECT_GE(c.dopoUltimoSegnaleMs, 0);
    EXPECT_LT(c.dopoUltimoSegnaleMs, 30000);
    EXPECT_TRUE(c.finestraChiusa) << "the update window did not close";
    EXPECT_EQ(articoli(), prima_);
    EXPECT_EQ(data_(), kVecchia);
    EXPECT_TRUE(scaricati().isEmpty()) << scaricati().join(u' ').toStdString();
    EXPECT_TRUE(altri().contains("AltezzaBarra=")) << "the main window's close handlers did not run";
}

INSTANTIATE_TEST_SUITE_P(
    Casi, SegnaliBrentiCasi,
    ::testing::Values(CasoSegnali{"RunNoThenAFurtherSignal", Risposta::NoPoiAltroSegnale, Momento::Corsa},
                      CasoSegnali{"RunSi", Risposta::Si, Momento::Corsa},
                      CasoSegnali{"BrandListNoThenAFurtherSignal", Risposta::NoPoiAltroSegnale, Momento::Caricamento},
                      CasoSegnali{"BrandListSi", Risposta::Si, Momento::Caricamento}),
    [](const ::testing::TestParamInfo<CasoSegnali>& i) { return std::string(i.param.nome); });
