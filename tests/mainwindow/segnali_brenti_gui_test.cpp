// SIGTERM while the wholesaler edition's program updates a brand, or loads its brand list, over
// a loopback server that sends slowly (offscreen; the whole program run by EseguiKelvara, the
// update window opened from the toolbar as the user opens it): the first signal asks whether to
// stop; "Sì" stops the work and the program closes; after "No" a further signal ends the program
// within moments, the work stopped. Either way the brand keeps the rows and dates it had, the
// update window and the main window close with their close handlers, and the run ends with 0.
#include "mainwindow/UKelvara.h"
#include "mainwindow/UMainListini.h"
#include "platform/gui/FormDialog.h"
#include "platform/sys/MessageDlg.h"
#include "tests/support/Clic.h"
#include "tests/support/CorsaProgramma.h"
#include "tests/support/PrintQt.h"
#include "tests/support/ProgrammaBrenti.h"
#include "tests/support/Rallentamento.h"
#include "update/UListiniDaAggiornareBrenti.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace {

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
    void SetUp() override { ASSERT_TRUE(p_.errore().isEmpty()) << p_.errore().toStdString(); }

    Corsa esegui(Risposta risposta, Momento momento) {
        const QString lento = kvtest::ProgrammaBrenti::percorso(momento == Momento::Corsa ? QStringLiteral("VOVAZAB.txt")
                                                                                           : QStringLiteral("MARCA.txt"));
        kvtest::Gocciola(p_.server(), lento);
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
        const OpzioniAvvio o = p_.opzioni();

        enum { Apri, Avvia, Segnala, Attendi } passo = Apri;
        bool seguita = false; // the update window's end is watched
        const auto segnala = [&] {
            ultimoSegnale.start();
            ::kill(::getpid(), SIGTERM);
        };
        c.rc = kvtest::EseguiKelvaraConPassi(o, [&] {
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
                if (a && p_.server().bytesSent(lento) > 0) {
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
        c.dopoUltimoSegnaleMs = ultimoSegnale.isValid() ? ultimoSegnale.elapsed() : -1;
        kv::setMessageDlgHook(std::move(previous));
        return c;
    }

    kvtest::ProgrammaBrenti p_;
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
    if (caso.risposta == Risposta::NoPoiAltroSegnale) {
        EXPECT_TRUE(c.principaleDopoNo) << "No closed the program";
    }
    // Moments, not the hours the slow file would take.
    EXPECT_GE(c.dopoUltimoSegnaleMs, 0);
    EXPECT_LT(c.dopoUltimoSegnaleMs, 30000);
    EXPECT_TRUE(c.finestraChiusa) << "the update window did not close";
    EXPECT_EQ(p_.articoli(), p_.prima());
    EXPECT_EQ(p_.data(), kvtest::ProgrammaBrenti::dataVecchia());
    EXPECT_TRUE(p_.scaricati().isEmpty()) << p_.scaricati().join(u' ').toStdString();
    EXPECT_TRUE(p_.altri().contains("AltezzaBarra=")) << "the main window's close handlers did not run";
}

INSTANTIATE_TEST_SUITE_P(
    Casi, SegnaliBrentiCasi,
    ::testing::Values(CasoSegnali{"RunNoThenAFurtherSignal", Risposta::NoPoiAltroSegnale, Momento::Corsa},
                      CasoSegnali{"RunSi", Risposta::Si, Momento::Corsa},
                      CasoSegnali{"BrandListNoThenAFurtherSignal", Risposta::NoPoiAltroSegnale, Momento::Caricamento},
                      CasoSegnali{"BrandListSi", Risposta::Si, Momento::Caricamento}),
    [](const ::testing::TestParamInfo<CasoSegnali>& i) { return std::string(i.param.nome); });
