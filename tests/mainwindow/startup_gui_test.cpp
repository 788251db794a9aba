// The start-up of the program on a fresh program folder, per edition: the splash's advances,
// the edition's tables and folders, the arguments, and the main window as the edition shows it.
#include "database/UDMQuillon.h"
#include "mainwindow/UFrameElencoListini.h"
#include "mainwindow/UIntroBrenti.h"
#include "mainwindow/UKelvara.h"
#include "mainwindow/UMainListini.h"
#include "platform/gui/NavBar.h"
#include "platform/sys/MessageDlg.h"
#include "tests/support/Montaggi.h"
#include "tests/support/TestDatabase.h"

#include <QApplication>
#include <QDir>
#include <QProgressBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QSplitter>
#include <gtest/gtest.h>

namespace {

struct Avvio {
    explicit Avvio(const QString& edition, const QStringList& args = {})
        : db(kvtest::TestDatabase::Options{edition, false, true, true, {}}) {
        previous = kv::setMessageDlgHook([this](const kv::MessageRequest& r) {
            messages << r.text;
            return int(kv::mrOk);
        });
        OpzioniAvvio o;
        o.progetto = edition;
        o.argomenti = args;
        o.cartellaProgramma = db.programDir();
        o.cartellaAppData = folders.path() + QStringLiteral("/appdata");
        o.cartellaDesktop = folders.path() + QStringLiteral("/desktop");
        o.dopoAvanzamento = [this](int n, TWIntroBrenti& s) {
            bar.push_back(s.PB->value());
            maximum = s.PB->maximum();
            // The main window is made by the work that follows the fourteenth advance.
            if (n == 14) mainExistsAt14 = WMainListini != nullptr;
            if (n == 15) mainExistsAt15 = WMainListini != nullptr;
        };
        window = PreparaKelvara(o);
    }
    ~Avvio() {
        ChiudiKelvara();
        kv::setMessageDlgHook(previous);
    }
    void show() {
        window->show();
        QApplication::processEvents();
    }

    kvtest::TestDatabase db;
    QTemporaryDir folders;
    kv::MessageHandler previous;
    QStringList messages;
    std::vector<int> bar;
    int maximum = 0;
    bool mainExistsAt14 = true, mainExistsAt15 = false;
    TWMainListini* window = nullptr;
};

bool tableExists(const QString& name) {
    return DMQuillon->EsisteTabella(name);
}

} // namespace

TEST(Avvio, BrentiEndsInTheMainWindowWithItsLayout) {
    Avvio a(QStringLiteral("BRENTI"));
    ASSERT_TRUE(a.window);
    EXPECT_TRUE(a.messages.isEmpty()) << a.messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(WIntroBrenti, nullptr);

    // Sixteen advances on a bar of 15: full after the fifteenth, before the window is shown.
    ASSERT_EQ(a.bar.size(), 16u);
    EXPECT_EQ(a.maximum, 15);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(a.bar[size_t(i)], std::min(i + 1, 15)) << i;
    EXPECT_FALSE(a.mainExistsAt14);
    EXPECT_TRUE(a.mainExistsAt15);

    // The edition's tables and the folders.
    EXPECT_TRUE(tableExists(QStringLiteral("LISTINO_BRENTI_0")));
    EXPECT_TRUE(tableExists(QStringLiteral("LISTINO_BRENTI_Z")));
    EXPECT_TRUE(tableExists(QStringLiteral("AZIENDEBRENTI")));
    EXPECT_TRUE(tableExists(QStringLiteral("TABSCOBRENTI")));
    EXPECT_EQ(DMQuillon->CartellaTemporanea, a.folders.path() + QStringLiteral("/appdata/BRENTILIS/TEMP"));
    EXPECT_TRUE(QDir(DMQuillon->CartellaTemporanea).exists());
    EXPECT_EQ(DMQuillon->CartellaExport, a.folders.path() + QStringLiteral("/desktop/EXPORT"));
    EXPECT_FALSE(QDir(DMQuillon->CartellaExport).exists());
    EXPECT_EQ(DMQuillon->Amministrazione, QString());
    EXPECT_EQ(DMQuillon->Stile_1, 9);

    a.show();
    TWMainListini& w = *a.window;
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Gestore listini"));
    EXPECT_EQ(w.PannelloAttivo(), 5);
    ASSERT_NE(w.FrameElenco(5), nullptr);
    EXPECT_EQ(w.FrameElenco(5)->parentWidget(), w.PannelloBrenti);
    for (int k : {0, 1, 2, 3, 4, 6, 7}) EXPECT_EQ(w.FrameElenco(k), nullptr) << k;
    EXPECT_FALSE(w.PaginaPrinc->tabBar()->isVisible());
    EXPECT_NE(w.findChild<QWidget*>(QStringLiteral("OFFICEPAGE_LISTINO_BRENTI")), nullptr);
    EXPECT_NE(w.findChild<QWidget*>(QStringLiteral("FRAME_LISTINO_BRENTI")), nullptr);
    EXPECT_EQ(w.Pmenu->height(), 32);
    for (QToolButton* b : {w.B0Brenti, w.B5Brenti, w.B1Brenti, w.B2Brenti, w.B4Brenti}) EXPECT_TRUE(b->isVisible());
    EXPECT_FALSE(w.B3->isVisible());
    EXPECT_FALSE(w.B7->isVisible());
    // The wholesaler row shares the toolbar's width.
    const int bw = (w.BarraMenu->width() - 4) / 5;
    EXPECT_EQ(w.B0Brenti->geometry(), QRect(2, 0, bw, 32));
    EXPECT_EQ(w.B4Brenti->geometry(), QRect(4 * (bw + 1) + 2, 0, bw, 32));
    const auto s = TWMainListini::SchermoCorrente();
    EXPECT_EQ(w.frameGeometry(), kv::mainwin::CalcolaPosiziona(kv::mainwin::RichiestaEdizioneGrossista(s, false), s));

    // The first activation collapses the navigator to its brands.
    w.FormActivate();
    EXPECT_TRUE(w.NavigatoreCollassato());
    EXPECT_EQ(w.LarghezzaNavigatore(), 250);
    EXPECT_EQ(w.CaptionCollassata(), QStringLiteral("Elenco marchi"));
    for (int k = 0; k <= 4; ++k) EXPECT_FALSE(w.NavigatoreListini->isPanelVisible(k)) << k;
    EXPECT_TRUE(w.NavigatoreListini->isPanelVisible(5));
    EXPECT_FALSE(w.NavigatoreListini->isPanelVisible(6));
    // The navigator's splitter and its shortcut bar (the panel buttons) are hidden.
    EXPECT_EQ(w.AdvSplitter1->handleWidth(), 0);
    EXPECT_FALSE(w.NavigatoreListini->panelButton(5)->isVisible());
    // Expanded again, it is at least 250 wide, and stays so when the window is active again
    // after a dialog the user closed.
    w.SetNavigatoreCollassato(false);
    EXPECT_GE(w.LarghezzaNavigatore(), 250);
    w.FormActivate();
    EXPECT_FALSE(w.NavigatoreCollassato());
    // Shown again, it starts collapsed again.
    w.hide();
    w.show();
    w.FormActivate();
    EXPECT_TRUE(w.NavigatoreCollassato());
}

TEST(Avvio, ArgumentsGiveAdministrationAndStyle) {
    struct Case {
        QStringList args;
        QString admin;
        int style;
    } cases[] = {
        {{QStringLiteral("AMM01"), QStringLiteral("17")}, QStringLiteral("AMM01"), 17},
        {{QStringLiteral("X"), QStringLiteral("abc"), QStringLiteral("ignored")}, QStringLiteral("X"), 9},
    };
    for (const auto& c : cases) {
        Avvio a(QStringLiteral("BRENTI"), c.args);
        ASSERT_TRUE(a.window);
        EXPECT_EQ(DMQuillon->Amministrazione, c.admin);
        EXPECT_EQ(DMQuillon->Stile_1, c.style);
    }
}

TEST(Avvio, ZelvoShowsTheGeneralPanels) {
    Avvio a(QStringLiteral("ZELVO"));
    ASSERT_TRUE(a.window);
    // The generic edition still gets its own three tables.
    EXPECT_TRUE(tableExists(QStringLiteral("LISTINO_ZELVO_0")));
    EXPECT_TRUE(tableExists(QStringLiteral("AZIENDEZELVO")));
    EXPECT_TRUE(tableExists(QStringLiteral("TABSCOZELVO")));
    a.show();
    TWMainListini& w = *a.window;
    for (int k = 5; k <= 7; ++k) EXPECT_FALSE(w.NavigatoreListini->isPanelVisible(k)) << k;
    // The wholesaler panel was activated first, then the Metel panel with the first list.
    EXPECT_NE(w.FrameElenco(1), nullptr);
    EXPECT_NE(w.FrameElenco(4), nullptr);
    EXPECT_EQ(w.PannelloAttivo(), 4);
    EXPECT_TRUE(w.PaginaPrinc->tabBar()->isVisible());
    EXPECT_FALSE(w.B0Brenti->isVisible());
    EXPECT_FALSE(w.B7->isVisible());
    EXPECT_EQ(w.Pmenu->height(), 0);
    EXPECT_FALSE(w.MenuVisibile);
    const auto s = TWMainListini::SchermoCorrente();
    EXPECT_EQ(w.frameGeometry(), kv::mainwin::CalcolaPosiziona({}, s));
    w.FormActivate();
    for (int k : {0, 1, 2, 4}) EXPECT_TRUE(w.NavigatoreListini->isPanelVisible(k)) << k;
    EXPECT_FALSE(w.NavigatoreListini->isPanelVisible(3));
    EXPECT_FALSE(w.NavigatoreCollassato());
}

TEST(Avvio, KormelShowsItsOwnPanel) {
    Avvio a(QStringLiteral("KORMEL"));
    ASSERT_TRUE(a.window);
    a.show();
    TWMainListini& w = *a.window;
    EXPECT_EQ(w.PannelloAttivo(), 6);
    EXPECT_NE(w.FrameElenco(6), nullptr);
    EXPECT_FALSE(w.NavigatoreListini->isPanelVisible(5));
    EXPECT_NE(w.findChild<QWidget*>(QStringLiteral("OFFICEPAGE_LISTINO_KORMEL")), nullptr);
    EXPECT_TRUE(tableExists(QStringLiteral("AZIENDEKORMEL")));
}

// A home whose disk is read-only: the downloads' folder cannot be made. The start says so, with
// the folder and the reason, and goes on to the main window (nothing else needs that folder).
TEST(Avvio, ADownloadFolderThatCannotBeMadeIsSaidAtTheStart) {
    QTemporaryDir cartelle;
    QDir().mkpath(cartelle.path() + QStringLiteral("/casa"));
    QString perche;
    auto sola = kvtest::Montaggio::bindSolaLettura(cartelle.path() + QStringLiteral("/casa"),
                                                    cartelle.path() + QStringLiteral("/vista"), &perche);
    if (!sola) GTEST_SKIP() << perche.toStdString();
    kvtest::TestDatabase db(kvtest::TestDatabase::Options{QStringLiteral("BRENTI"), false, true, true, {}});
    QStringList messaggi;
    auto previous = kv::setMessageDlgHook([&messaggi](const kv::MessageRequest& r) {
        messaggi << r.text;
        return int(kv::mrOk);
    });
    OpzioniAvvio o;
    o.progetto = QStringLiteral("BRENTI");
    o.cartellaProgramma = db.programDir();
    o.cartellaAppData = cartelle.path() + QStringLiteral("/vista/.local/share");
    o.cartellaDesktop = cartelle.path() + QStringLiteral("/desktop");
    TWMainListini* w = PreparaKelvara(o);
    EXPECT_NE(w, nullptr);
    ChiudiKelvara();
    kv::setMessageDlgHook(previous);
    ASSERT_EQ(messaggi.size(), 1) << messaggi.join(u'|').toStdString();
    EXPECT_TRUE(messaggi[0].contains(QStringLiteral("La cartella dei download \"%1/vista/.local/share/BRENTILIS/TEMP\"")
                                         .arg(cartelle.path())))
        << messaggi[0].toStdString();
    EXPECT_TRUE(messaggi[0].contains(QStringLiteral("il file system è in sola lettura"))) << messaggi[0].toStdString();
}
