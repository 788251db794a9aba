// Accelerators given when menus and windows are shown: every item and button with a caption has
// a letter of its own in its menu or window, the caption the user reads stays the same, and the
// letter chooses from the keyboard as in any Qt program. Qt's own dialogs and (inside a host) the
// host's windows are left alone.
#include "platform/gui/Acceleratori.h"
#include "platform/gui/Theme.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(Acceleratori, TheCaptionReadWithoutItsMarker) {
    const struct {
        const char *testo, *letto;
        int posizione;
    } casi[] = {
        {"Seleziona tutto", "Seleziona tutto", -1},
        {"&Seleziona tutto", "Seleziona tutto", 1},
        {"Stampa &elenco", "Stampa elenco", 8},
        {"Sconti && ricarichi", "Sconti & ricarichi", -1},
        {"Sconti && &ricarichi", "Sconti & ricarichi", 11},
        {"B&&R &Automazione", "B&R Automazione", 6},
        {"&", "", -1},
        {"", "", -1},
    };
    for (const auto& c : casi) {
        SCOPED_TRACE(c.testo);
        EXPECT_EQ(kv::testoSenzaAcceleratore(QString::fromUtf8(c.testo)), QString::fromUtf8(c.letto));
        EXPECT_EQ(kv::posizioneAcceleratore(QString::fromUtf8(c.testo)), c.posizione);
    }
}

// The letters of a menu's items that have a caption, upper case, "" where an item has none.
QStringList lettere(const QMenu& m) {
    QStringList r;
    for (QAction* a : m.actions())
        if (!a->isSeparator() && a->isVisible() && !a->text().isEmpty())
            r << (kv::letteraAcceleratore(a->text()).isNull() ? QString() : QString(kv::letteraAcceleratore(a->text())));
    return r;
}

TEST(Acceleratori, EveryItemOfAMenuHasALetterOfItsOwnAndItsCaptionUnchanged) {
    QWidget finestra;
    QMenu m(&finestra);
    // The update windows' menu, with the navigator's kind of captions that share first letters.
    const QStringList voci = {"Seleziona tutto", "Deseleziona tutto", "Inverti selezione", "Ricarica elenco",
                              "Stampa elenco", "Esportazione listini", "Elimina listino", "Sconti && ricarichi",
                              "..."};
    for (const QString& v : voci) {
        if (v == "Inverti selezione") m.addSeparator();
        m.addAction(v);
    }
    QAction* nascosta = m.addAction("Sblocca");
    nascosta->setVisible(false);
    kv::assegnaAcceleratori(m);
    const QStringList l = lettere(m);
    ASSERT_EQ(l.size(), voci.size());
    QSet<QString> viste;
    for (int i = 0; i < l.size(); ++i) {
        const QString v = voci[i];
        SCOPED_TRACE(v.toStdString());
        QAction* a = nullptr;
        for (QAction* x : m.actions())
            if (kv::testoSenzaAcceleratore(x->text()) == kv::testoSenzaAcceleratore(v)) a = x;
        ASSERT_NE(a, nullptr) << "the caption the user reads is unchanged";
        if (v == "...") {
            EXPECT_EQ(l[i], QString()) << "no letter in it";
            continue;
        }
        ASSERT_FALSE(l[i].isEmpty());
        EXPECT_FALSE(viste.contains(l[i])) << "letter " << l[i].toStdString() << " twice";
        viste.insert(l[i]);
    }
    // First letters of words where free: S, D, I, R, then "Stampa elenco" takes the start of "elenco".
    EXPECT_EQ(l.mid(0, 5), QStringList({"S", "D", "I", "R", "E"}));
    EXPECT_EQ(nascosta->text(), "Sblocca") << "a hidden item is left for when it shows";
    // Shown again: the letters stay as they are.
    const QStringList prima = lettere(m);
    kv::assegnaAcceleratori(m);
    EXPECT_EQ(lettere(m), prima);
}

TEST(Acceleratori, ALetterAlreadyGivenIsKeptAndTakenFromTheOthers) {
    QMenu m;
    m.addAction("Seleziona tutto");
    m.addAction("Stampa &selezione"); // its own letter S, given by the code
    kv::assegnaAcceleratori(m);
    EXPECT_EQ(m.actions()[1]->text(), "Stampa &selezione");
    EXPECT_EQ(kv::letteraAcceleratore(m.actions()[0]->text()), u'T') << m.actions()[0]->text().toStdString();
}

// A popup menu, shown as the user opens it, answers the letter: the item runs and the menu closes.
TEST(Acceleratori, TheLetterChoosesTheItemOfAnOpenMenu) {
    kv::installaAcceleratori(kv::AmbitoFinestre::Tutte);
    QWidget finestra;
    finestra.resize(300, 200);
    finestra.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&finestra));
    QMenu m(&finestra);
    QStringList scelte;
    for (const char* v : {"Seleziona tutto", "Deseleziona tutto", "Inverti selezione", "Stampa elenco"}) {
        const QString t = QString::fromLatin1(v);
        QObject::connect(m.addAction(t), &QAction::triggered, [&scelte, t] { scelte << t; });
    }
    m.popup(finestra.mapToGlobal(QPoint(10, 10)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m));
    EXPECT_EQ(lettere(m), QStringList({"S", "D", "I", "E"})) << "given when the menu was shown";
    QTest::keyClick(&m, Qt::Key_I);
    EXPECT_EQ(scelte, QStringList({"Inverti selezione"}));
    EXPECT_FALSE(m.isVisible());
}

// The buttons, check boxes and group boxes of a window: a letter each, Alt+letter presses it.
TEST(Acceleratori, AltAndTheLetterPressTheButtonsOfAWindow) {
    kv::installaAcceleratori(kv::AmbitoFinestre::Tutte);
    QWidget w;
    auto* v = new QVBoxLayout(&w);
    auto* gruppo = new QGroupBox("Filtri", &w);
    auto* g = new QVBoxLayout(gruppo);
    auto* f1 = new QCheckBox("Visualizza solo listini attivati", gruppo);
    auto* f2 = new QCheckBox("Visualizza solo listini  da aggiornare", gruppo);
    g->addWidget(f1);
    g->addWidget(f2);
    v->addWidget(gruppo);
    auto* aggiorna = new QPushButton(" Aggiorna", &w);
    auto* interrompi = new QPushButton("Interrompi", &w);
    interrompi->hide(); // shares its place with " Aggiorna": it needs its own letter all the same
    auto* ok = new QPushButton("OK", &w);
    auto* puntini = new QPushButton("...", &w);
    for (QWidget* b : {static_cast<QWidget*>(aggiorna), static_cast<QWidget*>(interrompi),
                       static_cast<QWidget*>(ok), static_cast<QWidget*>(puntini)})
        v->addWidget(b);
    int aggiornamenti = 0;
    QObject::connect(aggiorna, &QPushButton::clicked, [&] { ++aggiornamenti; });
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));

    QSet<QChar> viste;
    for (const QString& t : {gruppo->title(), f1->text(), f2->text(), aggiorna->text(), interrompi->text()}) {
        SCOPED_TRACE(t.toStdString());
        const QChar l = kv::letteraAcceleratore(t);
        ASSERT_FALSE(l.isNull());
        EXPECT_FALSE(viste.contains(l));
        viste.insert(l);
    }
    EXPECT_EQ(kv::testoSenzaAcceleratore(aggiorna->text()), " Aggiorna");
    EXPECT_EQ(ok->text(), "OK") << "as in Qt: Enter answers it";
    EXPECT_EQ(puntini->text(), "...");

    const QChar a = kv::letteraAcceleratore(aggiorna->text());
    // A button pressed by its letter clicks as a button does (shown pressed for a moment).
    QTest::keyClick(&w, Qt::Key(a.unicode()), Qt::AltModifier);
    for (int i = 0; i < 100 && aggiornamenti == 0; ++i) QTest::qWait(10);
    EXPECT_EQ(aggiornamenti, 1);
    const QChar s = kv::letteraAcceleratore(f2->text());
    QTest::keyClick(&w, Qt::Key(s.unicode()), Qt::AltModifier);
    for (int i = 0; i < 100 && !f2->isChecked(); ++i) QTest::qWait(10);
    EXPECT_TRUE(f2->isChecked());
    EXPECT_FALSE(f1->isChecked());
}

// Qt's own message box keeps Qt's buttons; inside a host only the system's windows get letters.
TEST(Acceleratori, QtsDialogsAndTheHostsWindowsAreLeftAlone) {
    kv::installaAcceleratori(kv::AmbitoFinestre::Tutte);
    {
        QMessageBox box;
        QPushButton* b = box.addButton("Scegli cartella", QMessageBox::AcceptRole);
        box.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
        EXPECT_EQ(b->text(), "Scegli cartella");
    }
    kv::installaAcceleratori(kv::AmbitoFinestre::DelSistema);
    QWidget ospite;
    auto* bo = new QPushButton("Preventivo", &ospite);
    QMenu mo(&ospite);
    mo.addAction("Nuovo preventivo");
    QWidget nostra;
    kv::SettaGrafica(&nostra, 9, 5, 5, 14, 5);
    auto* bn = new QPushButton("Esporta", &nostra);
    QMenu mn(&nostra);
    mn.addAction("Seleziona tutto");
    for (QWidget* w : {&ospite, &nostra}) {
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    }
    for (QMenu* m : {&mo, &mn}) {
        m->popup(QPoint(0, 0));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m));
        m->hide();
    }
    EXPECT_EQ(bo->text(), "Preventivo");
    EXPECT_EQ(mo.actions()[0]->text(), "Nuovo preventivo");
    EXPECT_EQ(bn->text(), "&Esporta");
    EXPECT_EQ(mn.actions()[0]->text(), "&Seleziona tutto");
    kv::installaAcceleratori(kv::AmbitoFinestre::Tutte);
}

// Tool buttons: those that show their caption get a letter (a toolbar's, a caption without a
// picture), those that show only their picture or take their caption from an action do not; code
// reads each caption as before.
TEST(Acceleratori, ToolButtonsThatShowTheirCaptionGetALetter) {
    QWidget w;
    QPixmap pm(16, 16);
    pm.fill(Qt::red);
    const struct {
        const char* testo;
        Qt::ToolButtonStyle stile;
        bool figura, azione, lettera;
    } casi[] = {
        {"Aggiorna i listini", Qt::ToolButtonTextUnderIcon, true, false, true},
        {"Visualizza scheda sconti", Qt::ToolButtonTextBesideIcon, true, false, true},
        {"Nuova scheda", Qt::ToolButtonIconOnly, false, false, true},
        {"Stampa", Qt::ToolButtonIconOnly, true, false, false},
        {"Ricerca", Qt::ToolButtonTextOnly, false, true, false},
    };
    std::vector<QToolButton*> bottoni;
    for (const auto& c : casi) {
        auto* b = new QToolButton(&w);
        b->setToolButtonStyle(c.stile);
        if (c.azione) b->setDefaultAction(new QAction(QString::fromUtf8(c.testo), b));
        else b->setText(QString::fromUtf8(c.testo));
        if (c.figura) b->setIcon(QIcon(pm));
        bottoni.push_back(b);
    }
    kv::assegnaAcceleratoriFinestra(w);
    for (size_t i = 0; i < bottoni.size(); ++i) {
        SCOPED_TRACE(casi[i].testo);
        EXPECT_EQ(!kv::letteraAcceleratore(bottoni[i]->text()).isNull(), casi[i].lettera) << bottoni[i]->text().toStdString();
        EXPECT_EQ(kv::didascalia(*bottoni[i]), QString::fromUtf8(casi[i].testo));
    }
}

} // namespace
