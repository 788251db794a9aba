// The wholesaler update window's empty-grid hint with the program's accelerators on (offscreen,
// files served over loopback): the box's caption appears as the user reads it, without the
// marker of its letter, and the advice to untick "Visualizza solo listini attivati" is there
// exactly while that box is ticked, however the box changed (clicked, cleared before the window
// was shown as the toolbar does) and also after a run has emptied the list.
#include "platform/gui/Acceleratori.h"
#include "platform/sys/MessageDlg.h"
#include "tests/support/BrentiFixture.h"
#include "tests/support/Clic.h"
#include "tests/support/GrossistaFixture.h"
#include "update/UListiniDaAggiornareBrenti.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QPointer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString kSenza = QStringLiteral("Nessun listino da aggiornare.");
const QString kConConsiglio =
    QStringLiteral("Nessun listino da aggiornare.\rTogli la spunta su \"Visualizza solo listini attivati\" per gestirne di nuovi.");

class TestoVuotoBrenti : public ::testing::Test {
protected:
    void SetUp() override {
        kv::installaAcceleratori(kv::AmbitoFinestre::Tutte);
        ASSERT_TRUE(kvtest::PreparaGrossista(dir_.path(), t_, server_, kvtest::TabelleGrossista::Si));
        TDMQuillon& dm = *t_->dm();
        dm.CartellaTemporanea = dir_.path() + "/BRENTILIS/TEMP";
        QDir().mkpath(dm.CartellaTemporanea);
        const QString sito = dir_.path() + "/server/lis/BRENTI/";
        const QDate d = QDate::currentDate().addDays(-1);
        const struct {
            const char* nome;
            QStringList righe;
        } file[] = {
            {"MARCA.txt", {kvtest::RigaMarca("GW", "GEW", "GEWISS", "PRO003")}},
            {"LISTINO.TXT", {kvtest::RigaDataListino("PRO003", QString::number(d.year()), QString::number(d.month()),
                                                     QString::number(d.day()))}},
            {"JO00000.txt", {kvtest::RigaSconto("PRO003", "A1", "L1", "", "FAMIGLIA", {"10"})}},
            {"JPN000000.txt", {kvtest::RigaPrezzoNetto("900000002", "", "L1", "5,00", "1")}},
            {"VOVAZGW.txt", kvtest::ArticoliBrentiGenerati("GW", "PRO003", "A1", 10)},
        };
        for (const auto& f : file) ASSERT_TRUE(kvtest::ScriviFileBrenti(sito + f.nome, f.righe));
        hook_ = kv::setMessageDlgHook([this](const kv::MessageRequest& r) {
            messaggi_ << r.text;
            return int(kv::mrOk);
        });
    }
    void TearDown() override {
        kv::setMessageDlgHook(hook_);
        delete w_.data();
    }
    // Shown (its letters given) and its list loaded; `senzaFiltro`: the first box cleared
    // before showing, as the toolbar does while the navigator has no list of the edition.
    TWAggiornaBrenti& apri(bool senzaFiltro) {
        w_ = new TWAggiornaBrenti;
        if (senzaFiltro) w_->Filtro1->setChecked(false);
        w_->show();
        QElapsedTimer t;
        t.start();
        while (!w_->Caricato() && t.elapsed() < 20000) QApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_TRUE(w_->Caricato());
        EXPECT_EQ(w_->CodiceAvvio(), 0);
        return *w_;
    }

    std::unique_ptr<kvtest::TestDatabase> t_;
    QTemporaryDir dir_;
    std::unique_ptr<kv::test::HttpServer> server_;
    kv::MessageHandler hook_;
    QStringList messaggi_;
    QPointer<TWAggiornaBrenti> w_;
};

} // namespace

TEST_F(TestoVuotoBrenti, TheHintReadsTheCaptionWithoutItsLetterAndFollowsTheBox) {
    TWAggiornaBrenti& w = apri(false);
    ASSERT_FALSE(kv::letteraAcceleratore(w.Filtro1->text()).isNull()) << "the box has its letter";
    EXPECT_TRUE(w.SigleVisibili().isEmpty()); // nothing activated yet: the hint shows
    EXPECT_EQ(w.TestoVuoto(), kConConsiglio);
    kvtest::Clicca(w.Filtro1);
    ASSERT_FALSE(w.Filtro1->isChecked());
    EXPECT_EQ(w.TestoVuoto(), kSenza);
    kvtest::Clicca(w.Filtro1);
    ASSERT_TRUE(w.Filtro1->isChecked());
    EXPECT_EQ(w.TestoVuoto(), kConConsiglio);
}

TEST_F(TestoVuotoBrenti, AfterARunTheHintDoesNotAdviseUntickingAnUntickedBox) {
    TWAggiornaBrenti& w = apri(true);
    EXPECT_EQ(w.TestoVuoto(), kSenza);
    EXPECT_EQ(w.SigleVisibili(), QStringList({"GW"}));
    ASSERT_TRUE(w.Spunta("GW"));
    EXPECT_EQ(w.Aggiorna(), 0);
    EXPECT_TRUE(messaggi_.isEmpty()) << messaggi_.join(u'|').toStdString();
    // The imported brand leaves the list: the grid is empty and says so, without the advice.
    EXPECT_TRUE(w.SigleVisibili().isEmpty());
    EXPECT_EQ(w.TestoVuoto(), kSenza);
    // Ticked again by the user: the advice comes back.
    kvtest::Clicca(w.Filtro1);
    EXPECT_EQ(w.TestoVuoto(), kConConsiglio);
}
