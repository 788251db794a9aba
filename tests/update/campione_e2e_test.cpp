// The sample of the two servers, served as the README serves it (scripts/sample-server on a free
// port, its files written by this build's kelvara_sample), and the program started on a fresh
// program folder against it with the README's settings (KELVARA_SERVER_GROSSISTA,
// KELVARA_SERVER_PRODUTTORE): the default edition's "Aggiorna i listini" brings every sample
// brand in, priced with the sample's discounts when CFGDB.txt names its customer and list; the
// ZELVO edition's Metel update brings every sample maker in; the search page then finds sample
// articles by code, by description words and by barcode.
#include "database/UConnessione.h"
#include "database/UDMQuillon.h"
#include "mainwindow/UFrameElencoListini.h"
#include "mainwindow/UFrameRicercaSuListino.h"
#include "mainwindow/UKelvara.h"
#include "mainwindow/UMainListini.h"
#include "platform/gui/GridQueryModel.h"
#include "platform/sys/MessageDlg.h"
#include "platform/text/IniFile.h"
#include "tests/support/Campione.h"
#include "tests/support/Clic.h"
#include "tests/support/TestDatabase.h"
#include "update/UListiniDaAggiornare.h"
#include "update/UListiniDaAggiornareBrenti.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>
#include <functional>

namespace {

// scripts/sample-server, run as the README runs it but on a port the system picks and with the
// generator already built; stopped (SIGTERM) when destroyed.
class ServerCampione {
public:
    bool avvia(const QString& cartella, QString* perche) {
        const QString sorgenti = qEnvironmentVariable("KELVARA_SOURCE_DIR");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("KELVARA_SAMPLE_TOOL", qEnvironmentVariable("KELVARA_BUILD_DIR") + "/tests/kelvara_sample");
        p_.setProcessEnvironment(env);
        p_.start("bash", {sorgenti + "/scripts/sample-server", "--port", "0", "--folder", cartella});
        if (!p_.waitForStarted(10000)) return *perche = "the script does not start", false;
        static const QRegularExpression indirizzo("(wholesaler|maker)'s server: +(http://127\\.0\\.0\\.1:\\d+/\\w+)");
        QElapsedTimer t;
        t.start();
        while ((grossista.isEmpty() || produttore.isEmpty()) && t.elapsed() < 60000) {
            if (!p_.canReadLine() && !p_.waitForReadyRead(1000)) {
                if (p_.state() == QProcess::NotRunning) break;
                continue;
            }
            const QString riga = QString::fromUtf8(p_.readLine());
            uscita_ += riga;
            const QRegularExpressionMatch m = indirizzo.match(riga);
            if (m.hasMatch()) (m.captured(1) == "wholesaler" ? grossista : produttore) = m.captured(2);
        }
        if (grossista.isEmpty() || produttore.isEmpty())
            return *perche = "no addresses printed: " + uscita_ + QString::fromLocal8Bit(p_.readAllStandardError()), false;
        return true;
    }
    ~ServerCampione() {
        if (p_.state() == QProcess::NotRunning) return;
        p_.terminate();
        if (!p_.waitForFinished(10000)) p_.kill();
        p_.waitForFinished(5000);
    }
    QString grossista, produttore;

private:
    QProcess p_;
    QString uscita_;
};

// "Seleziona tutto" from the grid's pop-up menu.
bool SelezionaTutto(QMenu* menu) {
    for (QAction* a : menu->actions())
        if (a->text() == "Seleziona tutto") return a->trigger(), true;
    return false;
}

void tasto(QWidget* w, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

// A search on the page as the user makes it: the code and the words typed, Enter in the code box
// (a 13-digit code searches as it is typed). Answers the rows found, by SIGLACODICE.
QStringList cerca(TFrameRicercaSuListino& f, const QString& codice, const QString& parole) {
    f.EdFiltro->setText(parole);
    f.EdCodice->setEditText(codice);
    if (codice.size() != 13) tasto(f.EdCodice->lineEdit(), Qt::Key_Return);
    f.Modello->fetchAll();
    QStringList righe;
    for (int r = 0; r < f.Modello->fetchedCount(); ++r) righe << f.Modello->value(r, "SIGLACODICE").toString().trimmed();
    return righe;
}

QVariant valore(TFrameRicercaSuListino& f, const QString& siglacodice, const char* campo) {
    for (int r = 0; r < f.Modello->fetchedCount(); ++r)
        if (f.Modello->value(r, "SIGLACODICE").toString().trimmed() == siglacodice) return f.Modello->value(r, campo);
    return {};
}

// Runs `passo` on the modal window that `apri` opens, once `pronta` says it has loaded; the window
// is closed afterwards so that its loop ends (also when it never loads: the answer is then false).
template <typename W>
bool NellaFinestra(W*& globale, const std::function<bool(W&)>& pronta, const std::function<void(W&)>& passo,
                   const std::function<void()>& apri) {
    bool fatto = false;
    QTimer timer;
    QElapsedTimer attesa;
    attesa.start();
    QObject::connect(&timer, &QTimer::timeout, [&] {
        W* w = globale;
        if (fatto || !w) return;
        if (!pronta(*w)) {
            if (attesa.elapsed() > 120000) {
                timer.stop();
                w->close();
            }
            return;
        }
        fatto = true;
        timer.stop();
        passo(*w);
        w->close();
    });
    timer.start(20);
    apri();
    return fatto;
}

class Campione : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        cartella_ = new QTemporaryDir;
        server_ = new ServerCampione;
        if (!server_->avvia(cartella_->path() + "/campione", &errore_)) return;
        // The settings as the README gives them, read by the data module at start-up.
        qputenv("KELVARA_SERVER_GROSSISTA", server_->grossista.toUtf8());
        qputenv("KELVARA_SERVER_PRODUTTORE", server_->produttore.toUtf8());
    }
    static void TearDownTestSuite() {
        qunsetenv("KELVARA_SERVER_GROSSISTA");
        qunsetenv("KELVARA_SERVER_PRODUTTORE");
        delete server_;
        delete cartella_;
    }
    void SetUp() override {
        ASSERT_TRUE(errore_.isEmpty()) << errore_.toStdString();
        hook_ = kv::setMessageDlgHook([this](const kv::MessageRequest& r) {
            messaggi_ << r.text;
            return r.buttons == kv::mbYesNo ? int(kv::mrYes) : int(kv::mrOk);
        });
    }
    void TearDown() override {
        ChiudiKelvara();
        kv::setMessageDlgHook(hook_);
    }
    // The program's start-up on a fresh program folder of the edition, with the [Utente] keys.
    TWMainListini* avvia(const QString& edizione, const QList<std::pair<QString, QString>>& utente = {}) {
        db_ = std::make_unique<kvtest::TestDatabase>(kvtest::TestDatabase::Options{edizione, false, true, true, {}});
        if (!db_->valid()) return nullptr;
        kv::IniFile cfg(db_->configPath(), kelvara::kCodificaCFGDB);
        for (const auto& [chiave, valore] : utente) cfg.write("Utente", chiave, valore);
        if (!cfg.save()) return nullptr;
        OpzioniAvvio o;
        o.progetto = edizione;
        o.cartellaProgramma = db_->programDir();
        o.cartellaAppData = cartelle_.path() + "/appdata";
        o.cartellaDesktop = cartelle_.path() + "/desktop";
        TWMainListini* w = PreparaKelvara(o);
        if (w) {
            w->resize(1100, 750);
            w->show();
            QApplication::processEvents();
        }
        return w;
    }
    static QStringList attese(const QString& gruppo, bool metel) {
        QStringList r;
        for (const kvtest::MarcaCampione& m : kvtest::MarcheCampione()) r << gruppo + "/" + (metel ? m.metel : m.marca);
        return r;
    }

    static inline QTemporaryDir* cartella_ = nullptr;
    static inline ServerCampione* server_ = nullptr;
    static inline QString errore_;
    std::unique_ptr<kvtest::TestDatabase> db_;
    QTemporaryDir cartelle_;
    kv::MessageHandler hook_;
    QStringList messaggi_;
};

} // namespace

TEST_F(Campione, AggiornaIListiniBringsEverySampleBrandInAndTheSearchFindsItsArticles) {
    const kvtest::ArticoloCampione* netto = kvtest::ArticoloDelCampione("EP", "MT1N16C45");
    const kvtest::ArticoloCampione* scontato = kvtest::ArticoloDelCampione("EP", "MT1N20C45");
    ASSERT_TRUE(netto && scontato);
    struct Caso {
        const char* nome;
        QList<std::pair<QString, QString>> utente;
        double nettoAtteso, scontoAtteso;
    } casi[] = {
        // Without the codes every article comes at its list price.
        {"no customer codes", {}, netto->prezzo, 0.0},
        // The customer's net price (taking no further discount) and the customer's family
        // discounts 55 + 10 + 5 over the list's 50 + 10.
        {"the sample's customer and list",
         {{"CODCLIBRENTI", kvtest::kClienteCampione}, {"LISUTENTEBRENTI", kvtest::kListinoCampione}},
         6.90,
         100.0 * (1 - 0.45 * 0.90 * 0.95)},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        TWMainListini* w = avvia("BRENTI", c.utente);
        ASSERT_NE(w, nullptr);
        QStringList prima, dopo;
        const bool fatto = NellaFinestra<TWAggiornaBrenti>(
            WAggiornaBrenti, [](TWAggiornaBrenti& a) { return a.Caricato(); },
            [&](TWAggiornaBrenti& a) {
                EXPECT_EQ(a.CodiceAvvio(), 0);
                prima = a.SigleVisibili();
                ASSERT_TRUE(SelezionaTutto(a.Popup));
                kvtest::Clicca(a.BAggiorna);
                dopo = a.SigleVisibili();
            },
            [&] { kvtest::Clicca(w->B0Brenti); });
        ASSERT_TRUE(fatto);
        // Every brand is new, so listed; a run in which every brand was imported leaves none,
        // and says nothing.
        QStringList marche;
        for (const kvtest::MarcaCampione& m : kvtest::MarcheCampione()) marche << m.marca;
        prima.sort();
        marche.sort();
        EXPECT_EQ(prima, marche);
        EXPECT_EQ(dopo, QStringList());
        EXPECT_EQ(messaggi_, QStringList());

        // The navigator of the edition lists the brands.
        auto* navigatore = w->findChild<TFrameElencoListini*>("FRAME_ELENCO_BRENTI");
        ASSERT_NE(navigatore, nullptr);
        for (const QString& r : attese("LISTINO_BRENTI", false)) EXPECT_TRUE(navigatore->RigheVisibili().contains(r)) << r.toStdString();

        TFrameRicercaSuListino* f = w->Interroga("LISTINO_BRENTI", QString());
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(cerca(*f, "EPMT1N16C45", ""), QStringList{"EPMT1N16C45"});
        EXPECT_EQ(valore(*f, "EPMT1N16C45", "DESCRIZIONE").toString().trimmed(), netto->descrizione);
        EXPECT_EQ(cerca(*f, "", "MAGNETOTERMICO 1P+N 16A 4,5KA"), QStringList{"EPMT1N16C45"});
        EXPECT_EQ(cerca(*f, netto->ean, ""), QStringList{"EPMT1N16C45"});
        EXPECT_NEAR(valore(*f, "EPMT1N16C45", "PRZNETTOBASE").toDouble(), c.nettoAtteso, 0.005);
        // Every article of a brand, priced from the discount table.
        const QStringList ep = cerca(*f, "EP", "");
        EXPECT_EQ(ep.size(), kvtest::MarcheCampione().at(0).articoli.size());
        EXPECT_NEAR(valore(*f, "EPMT1N20C45", "SCACC").toDouble(), c.scontoAtteso, 0.01);
        EXPECT_NEAR(valore(*f, "EPMT1N20C45", "PRZNETTOBASE").toDouble(), scontato->prezzo * (1 - c.scontoAtteso / 100), 0.01);
        ChiudiKelvara();
    }
}

TEST_F(Campione, TheMetelUpdateOfTheGenericEditionBringsEverySampleMakerIn) {
    TWMainListini* w = avvia("ZELVO");
    ASSERT_NE(w, nullptr);
    auto* metel = w->findChild<TFrameElencoListini*>("FRAME_ELENCO_METEL");
    ASSERT_NE(metel, nullptr);
    QStringList esiti;
    const bool fatto = NellaFinestra<TWListiniDaAggiornare>(
        WListiniDaAggiornare, [](TWListiniDaAggiornare& a) { return a.Caricato(); },
        [&](TWListiniDaAggiornare& a) {
            EXPECT_EQ(a.CodiceErroreMarche(), 0) << a.TestoStato().toStdString();
            // Every maker of the sample is new: on "DA ATTIVARE", all of them ticked.
            a.Pager->setCurrentIndex(1);
            ASSERT_TRUE(SelezionaTutto(a.Popup));
            kvtest::Clicca(a.BAggiorna);
            for (const kvtest::MarcaCampione& m : kvtest::MarcheCampione()) esiti << a.Esito(m.metel);
        },
        [&] { metel->AggioMetel->trigger(); });
    ASSERT_TRUE(fatto);
    EXPECT_EQ(esiti, QStringList(int(kvtest::MarcheCampione().size()), "S"));
    for (const QString& r : attese("LISTINI_METEL", true)) EXPECT_TRUE(metel->RigheVisibili().contains(r)) << r.toStdString();

    const kvtest::ArticoloCampione* a = kvtest::ArticoloDelCampione("EMP", "MT1N16C45");
    ASSERT_NE(a, nullptr);
    TFrameRicercaSuListino* f = w->Interroga("LISTINI_METEL", QString());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(cerca(*f, "EMPMT1N16C45", ""), QStringList{"EMPMT1N16C45"});
    EXPECT_EQ(valore(*f, "EMPMT1N16C45", "DESCRIZIONE").toString().trimmed(), a->descrizioneMetel);
    EXPECT_NEAR(valore(*f, "EMPMT1N16C45", "PRZPUBBLICO").toDouble(), a->prezzo, 0.005);
    EXPECT_EQ(cerca(*f, "", "INTERRUTTORE MAGNETOTERMICO 1P+N 16A 4,5KA"), QStringList{"EMPMT1N16C45"});
    EXPECT_EQ(cerca(*f, a->ean, ""), QStringList{"EMPMT1N16C45"});
    for (const kvtest::MarcaCampione& m : kvtest::MarcheCampione())
        EXPECT_EQ(cerca(*f, m.metel, "").size(), m.articoli.size()) << m.metel.toStdString();
}

// The sample's barcodes are EAN-13 codes a scanner accepts: the check digit of known codes, and
// every sample code 13 digits long ending in its own check digit, none used twice.
TEST(CampioneEan, EveryBarcodeCarriesItsCheckDigit) {
    for (const auto& [dodici, cifra] : {std::pair{"400638133393", u'1'}, std::pair{"978020137962", u'4'},
                                        std::pair{"800123400001", u'1'}, std::pair{"000000000000", u'0'}})
        EXPECT_EQ(kvtest::CifraControlloEAN(QLatin1String(dodici)), QChar(cifra)) << dodici;
    QSet<QString> visti;
    for (const kvtest::MarcaCampione& m : kvtest::MarcheCampione())
        for (const kvtest::ArticoloCampione& a : m.articoli) {
            EXPECT_TRUE(QRegularExpression("^\\d{13}$").match(a.ean).hasMatch()) << a.ean.toStdString();
            EXPECT_EQ(kvtest::CifraControlloEAN(a.ean.left(12)), a.ean.at(12)) << a.ean.toStdString();
            EXPECT_FALSE(visti.contains(a.ean)) << a.ean.toStdString();
            visti.insert(a.ean);
        }
}
