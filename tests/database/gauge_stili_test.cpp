// The progress-window routines and the style table of the data module.
#include "database/UDMQuillon.h"
#include "database/UGauge.h"
#include "tests/support/TestDatabase.h"
#include <QCoreApplication>
#include <QPointer>
#include <gtest/gtest.h>

TEST(Gauge, OpenAdvanceClose) {
    QObject owner;
    kv::ProgressWindow* w = nullptr;
    // A maximum of 0 is raised to 1, and the window is parented to owner.
    ApriGauge(w, &owner, 0, QStringLiteral("Caricamento..."), false);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->parent(), &owner);
    EXPECT_EQ(w->maximum(), 1); // 0 becomes 1
    EXPECT_EQ(w->caption(), QStringLiteral("Caricamento..."));
    EXPECT_FALSE(w->cancelVisible());
    for (int i = 0; i < 3; ++i) AvanzaGauge(w); // beyond the maximum is allowed
    EXPECT_EQ(w->position(), 3);
    EXPECT_FALSE(w->cancelled());
    QPointer<kv::ProgressWindow> alive(w);
    // Closing nulls the caller's variable and leaves deletion to the event loop. The QPointer
    // turns null only after the posted DeferredDelete events run.
    ChiudiGauge(w);
    EXPECT_EQ(w, nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
    // With the variable already null, advancing and closing do nothing.
    AvanzaGauge(w); // a cleared variable is harmless
    ChiudiGauge(w);

    // With the cancel button: the button's request is what the loop polls.
    {
        QObject proprietario;
        ApriGauge(w, &proprietario, 27, QStringLiteral("x"), true);
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->cancelVisible());
        EXPECT_EQ(w->maximum(), 27);
        EXPECT_FALSE(w->cancelled());
        w->requestCancel();
        EXPECT_TRUE(w->cancelled());
        // The window is never closed. It is destroyed with proprietario at the end of the block,
        // which the null QPointer confirms.
        alive = w;
    } // never closed: freed with its owner
    EXPECT_TRUE(alive.isNull());
}

TEST(Stili, StyleIndexTable) {
    kvtest::TestDatabase t(QStringLiteral("ZELVO"));
    ASSERT_TRUE(t.valid());
    TDMQuillon* dm = t.dm();
    EXPECT_EQ(dm->Stile_1, 8);
    // The ZELVO project starts with index 8 and 4 for each of the other four styles.
    EXPECT_EQ(dm->Stile_2 * 1000 + dm->Stile_3 * 100 + dm->Stile_4 * 10 + dm->Stile_5, 4444);
    struct Case { int index, menu, toolbar, pager, bar; };
    // Indices 3 and 42 are absent from the table, so they keep 14, 16, 15 and 15 from the case
    // with index 19 just before them. The order of these cases matters.
    const Case cases[] = {{9, 5, 5, 14, 5}, {18, 7, 15, 14, 14}, {0, 3, 6, 6, 6}, {19, 14, 16, 15, 15},
                          {3, 14, 16, 15, 15} /* not in the table: kept */, {42, 14, 16, 15, 15}};
    for (const Case& c : cases) {
        dm->Stile_1 = c.index;
        dm->SettaStili();
        EXPECT_EQ(dm->Stile_2, c.menu) << c.index;
        EXPECT_EQ(dm->Stile_3, c.toolbar) << c.index;
        EXPECT_EQ(dm->Stile_4, c.pager) << c.index;
        EXPECT_EQ(dm->Stile_5, c.bar) << c.index;
    }
}

TEST(DataModuleFields, LocationsAndSettings) {
    qputenv("KELVARA_SERVER_GROSSISTA", "http://127.0.0.1:8080/");
    kvtest::TestDatabase t(QStringLiteral("BRENTI"));
    // The variable is cleared before SetBrentiFolders, yet FSITO still holds its server. So the
    // module reads the variable when it is created.
    qunsetenv("KELVARA_SERVER_GROSSISTA");
    ASSERT_TRUE(t.valid());
    TDMQuillon* dm = t.dm();
    EXPECT_EQ(dm->Progetto, QStringLiteral("BRENTI"));
    EXPECT_EQ(dm->PRGDIR, t.programDir());
    EXPECT_EQ(dm->FILE_CONFIGURAZIONE, t.configPath());
    EXPECT_EQ(dm->SEZIONE_CONFIGURAZIONE, QStringLiteral("Listini"));
    EXPECT_EQ(dm->VERSIONE_ARCHIVI, QStringLiteral("4.0.0.0"));
    EXPECT_EQ(dm->_PBType, -1);
    EXPECT_DOUBLE_EQ(dm->QuantitaMinima, 1.0);
    EXPECT_TRUE(dm->Metel_Ver2.endsWith(QLatin1String("/Downloads/orviklis/Metel2/")));
    EXPECT_TRUE(dm->Messaggi_Ver2.endsWith(QLatin1String("/Downloads/Messaggi/")));
    ASSERT_TRUE(dm->SetBrentiFolders());
    // FSITO is the server followed by "lis/", the project name and "/". The other addresses append
    // their file names to it.
    EXPECT_EQ(dm->FSITO, QStringLiteral("http://127.0.0.1:8080/lis/BRENTI/"));
    EXPECT_EQ(dm->FAZIENDE1, dm->FSITO + QStringLiteral("MARCA.txt"));
    EXPECT_EQ(dm->FPREZZINETTI, dm->FSITO + QStringLiteral("JPN000000.txt"));
    EXPECT_EQ(dm->FLISTINO, dm->FSITO + QStringLiteral("VOVAZ"));
    EXPECT_EQ(dm->FAGGIORNAMENTI, dm->FSITO + QStringLiteral("KELVO_AGG.txt"));
}
