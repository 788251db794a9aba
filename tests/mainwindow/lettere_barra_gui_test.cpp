// The wholesaler edition's toolbar from the keyboard (offscreen, the program's accelerators on):
// each of its buttons has a letter of its own, its caption reads as before, and Alt with the
// letter presses it also while the focus is in the search grid; there a key with Alt never types
// into the code box, while a plain key still does.
#include "database/UDMQuillon.h"
#include "mainwindow/UFrameRicercaSuListino.h"
#include "mainwindow/UMainListini.h"
#include "platform/gui/Acceleratori.h"
#include "platform/gui/GridView.h"
#include "tests/support/ArticleFixture.h"
#include "tests/support/TestDatabase.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QSet>
#include <QToolButton>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace {

const QString kGruppo = QStringLiteral("LISTINO_BRENTI");

class LettereBarra : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        db_ = new kvtest::TestDatabase(QStringLiteral("BRENTI"));
        ASSERT_TRUE(db_->valid()) << db_->error().toStdString();
        db_->dm()->CreaTabellaListino(kGruppo);
        kvtest::OpzioniArticoli o;
        o.quanti = 60;
        o.sigle = {"EP", "GW"};
        QString errore;
        ASSERT_TRUE(kvtest::ScriviArticoli(db_->db(), kvtest::GeneraArticoli(kGruppo, o), &errore)) << errore.toStdString();
    }
    static void TearDownTestSuite() { delete db_; }
    static kvtest::TestDatabase* db_;
};
kvtest::TestDatabase* LettereBarra::db_ = nullptr;

// The letters every button and check box of the window has taken.
QSet<QChar> lettereDellaFinestra(QWidget& w) {
    QSet<QChar> r;
    for (QAbstractButton* b : w.findChildren<QAbstractButton*>())
        if (const QChar l = kv::letteraAcceleratore(b->text()); !l.isNull()) r.insert(l);
    return r;
}

} // namespace

TEST_F(LettereBarra, EveryToolbarButtonHasItsLetterAndAltPressesItFromTheGrid) {
    kv::installaAcceleratori(kv::AmbitoFinestre::Tutte);
    TWMainListini w;
    w.resize(1200, 700);
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    TFrameRicercaSuListino* f = w.Interroga(kGruppo, "EP");
    ASSERT_NE(f, nullptr);
    QApplication::processEvents();

    const struct {
        QToolButton* b;
        const char* didascalia;
    } bottoni[] = {{w.B0Brenti, "Aggiorna i listini"},
                   {w.B5Brenti, "Visualizza scheda sconti"},
                   {w.B1Brenti, "Esportazione listini"},
                   {w.B2Brenti, "Fai un preventivo"}};
    QSet<QChar> viste;
    for (const auto& c : bottoni) {
        SCOPED_TRACE(c.didascalia);
        ASSERT_TRUE(c.b->isVisible());
        EXPECT_EQ(kv::didascalia(*c.b), QString::fromUtf8(c.didascalia));
        const QChar l = kv::letteraAcceleratore(c.b->text());
        ASSERT_FALSE(l.isNull()) << c.b->text().toStdString();
        EXPECT_FALSE(viste.contains(l)) << "letter " << QString(l).toStdString() << " twice";
        viste.insert(l);
        // The button's own command would open windows: a press is counted instead.
        QObject::disconnect(c.b, &QAbstractButton::clicked, nullptr, nullptr);
        int premuto = 0;
        QObject::connect(c.b, &QAbstractButton::clicked, [&premuto] { ++premuto; });
        f->GView->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(f->GView));
        const QString codice = f->EdCodice->currentText();
        QTest::keyClick(f->GView, Qt::Key(l.unicode()), Qt::AltModifier);
        for (int i = 0; i < 100 && premuto == 0; ++i) QTest::qWait(10);
        EXPECT_EQ(premuto, 1) << "Alt+" << QString(l).toStdString() << " did not press it";
        EXPECT_EQ(f->EdCodice->currentText(), codice) << "the letter was typed into the code box";
    }

    // A letter no button has, with Alt, in the grid: nothing typed. Without Alt it types.
    const QSet<QChar> prese = lettereDellaFinestra(w);
    QChar libera;
    for (char c = 'Z'; c >= 'A' && libera.isNull(); --c)
        if (!prese.contains(QChar(c))) libera = QChar(c);
    ASSERT_FALSE(libera.isNull());
    f->GView->setFocus(Qt::OtherFocusReason);
    const QString codice = f->EdCodice->currentText();
    QTest::keyClick(f->GView, Qt::Key(libera.unicode()), Qt::AltModifier);
    EXPECT_EQ(f->EdCodice->currentText(), codice);
    QTest::keyClick(f->GView, char(libera.toLower().unicode()));
    EXPECT_EQ(f->EdCodice->currentText(), codice + libera) << "a plain key no longer types";
}
