// Pictures of the start-up window of every edition, of the main window after the start-up, and
// of the small windows (progress, message box, export mode, discount table, wait, activation),
// written as PNG files under the build folder ("screenshots"), so the look can be checked by
// eye; the navigator's lists, the progress window's title and the message box read whole.
#include "mainwindow/UAttendi.h"
#include "mainwindow/UIntroBrenti.h"
#include "mainwindow/UKelvara.h"
#include "mainwindow/UMainListini.h"
#include "mainwindow/UModalitaExportBrenti.h"
#include "mainwindow/USchedaScontiBrenti.h"
#include "mainwindow/UFrameElencoListini.h"
#include "platform/gui/MessageDialog.h"
#include "platform/gui/TWGauge.h"
#include "platform/sys/MessageDlg.h"
#include "tests/support/Schermate.h"
#include "update/UAttivaSelettivo.h"
#include "tests/support/TestDatabase.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QProgressBar>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include "platform/data/SqlQuery.h"
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// The folder every picture is saved to; the settings menu test saves its picture there directly.
QString outputDir() { return kvtest::CartellaSchermate(); }
} // namespace

// Each edition's start-up window is reset to 15 steps and advanced 10, so its bar is pictured part
// way.
TEST(Screenshot, SplashOfEachEdition) {
    for (const char* e : {"BRENTI", "KORMEL", "DRAVO", "ZELVO"}) {
        TWIntroBrenti w(QString::fromLatin1(e));
        w.show();
        w.Azzera(15);
        for (int i = 0; i < 10; ++i) w.Avanza(1);
        EXPECT_TRUE(kvtest::SalvaSchermata(w, QStringLiteral("splash_") + QString::fromLatin1(e))) << e;
    }
}

TEST(Screenshot, MainWindowAfterStartUp) {
    // "GENERICA": an edition of no maker, with the general toolbar row and every panel.
    for (const char* e : {"BRENTI", "ZELVO", "GENERICA"}) {
        kvtest::TestDatabase db(kvtest::TestDatabase::Options{QString::fromLatin1(e), false, true, true, {}});
        QTemporaryDir folders;
        // Every message during start-up is answered OK, so no dialog blocks the run; the previous
        // hook comes back after the window is closed.
        auto previous = kv::setMessageDlgHook([](const kv::MessageRequest&) { return int(kv::mrOk); });
        OpzioniAvvio o;
        o.progetto = QString::fromLatin1(e);
        o.cartellaProgramma = db.programDir();
        o.cartellaAppData = folders.path();
        o.cartellaDesktop = folders.path();
        // The main window is built from the options, with the program folder from the test
        // database and temporary folders for the app data and the desktop.
        TWMainListini* w = PreparaKelvara(o);
        ASSERT_NE(w, nullptr);
        w->show();
        // The activation is called directly, so the start-up work has run before the picture is
        // taken.
        w->FormActivate();
        QApplication::processEvents();
        EXPECT_TRUE(kvtest::SalvaSchermata(*w, QStringLiteral("main_") + QString::fromLatin1(e))) << e;
        // Every navigator frame made so far shows its codes and dates whole.
        for (TFrameElencoListini* f : w->findChildren<TFrameElencoListini*>())
            EXPECT_EQ(kvtest::CelleTroncate(*f->GViewElencoListini,
                                            {TFrameElencoListini::ColSigla, TFrameElencoListini::ColUltimoAgg}),
                      QStringList())
                << e << " " << f->objectName().toStdString();
        // Expanded again, the navigator of the wholesaler editions is pictured too.
        if (w->NavigatoreCollassato()) {
            // Unfolded by code, so the folded navigator can also be pictured open.
            w->SetNavigatoreCollassato(false);
            QApplication::processEvents();
            EXPECT_TRUE(kvtest::SalvaSchermata(*w, QStringLiteral("main_") + QString::fromLatin1(e) + QStringLiteral("_navigatore")));
        }
        // The window is closed before the next edition builds its own.
        ChiudiKelvara();
        kv::setMessageDlgHook(previous);
    }
}

TEST(Screenshot, SmallWindowsOfTheWholesalerEdition) {
    kvtest::TestDatabase db(QStringLiteral("BRENTI"));
    ASSERT_TRUE(db.valid()) << db.error().toStdString();
    // Held by a QPointer: should the wait window delete itself first, the pointer reads null and
    // the final delete does nothing.
    QPointer<TWAttendi> attesa = new TWAttendi;
    attesa->show();
    auto* modalita = new TWModalitaExportBrenti;
    modalita->show();
    auto* sconti = new TWSchedaScontiBrenit;
    sconti->show();
    QApplication::processEvents();
    const std::pair<QWidget*, const char*> finestre[] = {
        {attesa, "attendi"}, {modalita, "modalita_export"}, {sconti, "scheda_sconti"}};
    for (const auto& [w, nome] : finestre) EXPECT_TRUE(kvtest::SalvaSchermata(*w, QString::fromLatin1(nome))) << nome;
    delete modalita;
    delete sconti;
    delete attesa.data();
}

// With caption "(6/9)", maximum 9 and position 6, the bar's text reads "6 / 9".
TEST(Screenshot, TheProgressWindowShowsItsWholeTitleAndTheTotal) {
    kv::TWGauge g;
    g.setCaption(QStringLiteral("Esportazione listini in formato testo (6/9)"));
    g.setMaximum(9);
    g.showWindow();
    g.setPosition(6);
    QApplication::processEvents();
    EXPECT_EQ(g.Gauge1()->text(), QStringLiteral("6 / 9"));
    // The title bar holds the caption whole (the window manager's bold title font, its buttons).
    QFont titolo = QApplication::font("QMdiSubWindowTitleBar");
    titolo.setBold(true);
    // The form must be wide enough for the caption in the bold title font plus 60 pixels for the
    // title bar's buttons.
    EXPECT_GE(g.form()->width(), QFontMetrics(titolo).horizontalAdvance(g.caption()) + 60);
    EXPECT_TRUE(kvtest::SalvaSchermata(*g.form(), QStringLiteral("progresso")));
    g.setCaption(QStringLiteral("Attendere..."));
    EXPECT_EQ(g.form()->width(), 312) << "a short caption keeps the designed width";
    g.closeWindow();
}

TEST(Screenshot, TheMessageBoxAnswersInItalian) {
    QStringList bottoni;
    bool fotografata = false;
    // The zero-delay timer runs once the modal box is up; it records the button texts without
    // their '&' marks, takes the picture and clicks No, so the call below returns.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        for (QAbstractButton* b : box->buttons()) bottoni << b->text().remove(QLatin1Char('&'));
        fotografata = kvtest::SalvaSchermata(*box, QStringLiteral("messaggio"));
        for (QAbstractButton* b : box->buttons())
            if (b->text().remove(QLatin1Char('&')) == QStringLiteral("No")) b->click();
    });
    const int risposta = kv::showMessageBox({QStringLiteral("Eseguire l'aggiornamento adesso?"), kv::MsgType::Confirmation,
                                             kv::mbYesNo});
    EXPECT_EQ(risposta, kv::mrNo);
    // Sorting makes the check independent of the order in which the style lays out the buttons.
    bottoni.sort();
    EXPECT_EQ(bottoni, QStringList({QStringLiteral("No"), QStringLiteral("Sì")}));
    EXPECT_TRUE(fotografata);
}

TEST(Screenshot, TheActivationWindowShowsItsCodesWhole) {
    kvtest::TestDatabase db(QStringLiteral("ZELVO"));
    ASSERT_TRUE(db.valid()) << db.error().toStdString();
    const char* aziende[][2] = {{"ABB", "ABB ITALIA SPA"}, {"BTI", "BTICINO"}, {"GEW", "GEWISS"}, {"3MI", "3M ITALIA"}};
    for (const auto& a : aziende) {
        // Four makers, none of them activated yet, give the activation window rows to show.
        kv::SqlQuery q(db.db(), QStringLiteral("INSERT INTO AZIENDEMETEL (SIGLA, RAGSOC, ATTIVATA, FLGSMF) VALUES (:S, :R, 0, 1)"));
        q.bindValue(QStringLiteral("S"), QString::fromLatin1(a[0]));
        q.bindValue(QStringLiteral("R"), QString::fromLatin1(a[1]));
        ASSERT_TRUE(q.exec()) << q.lastError().toStdString();
    }
    auto* w = new TWAttivaSelettivo;
    w->Prepara();
    w->show();
    QApplication::processEvents();
    EXPECT_TRUE(kvtest::SalvaSchermata(*w, QStringLiteral("attivazione_selettiva")));
    EXPECT_EQ(kvtest::CelleTroncate(*w->EleLisDBTableView1, {QStringLiteral("RAGSOC")}), QStringList());
    w->close();
    // Delivers any pending deferred deletions, so a deletion queued by the close runs before the
    // test ends.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The settings menu is opened for real, so its actions have geometry and the picture shows the
// separators as drawn.
TEST(Screenshot, TheSettingsMenuShowsItsTwoSeparators) {
    kvtest::TestDatabase db(QStringLiteral("GENERICA"));
    ASSERT_TRUE(db.valid()) << db.error().toStdString();
    TWMainListini w;
    w.show();
    QApplication::processEvents();
    QMenu* menu = w.PopInfo;
    menu->popup(w.mapToGlobal(QPoint(40, 40)));
    QApplication::processEvents();
    // Live update, a separator, the import, a separator, the about command.
    const QList<QAction*> voci = menu->actions();
    ASSERT_EQ(voci.size(), 5);
    const QImage img = menu->grab().toImage();
    for (int i : {1, 3}) {
        ASSERT_TRUE(voci[i]->isSeparator()) << i;
        const QRect r = menu->actionGeometry(voci[i]);
        EXPECT_GE(r.height(), 3) << i;
        // A line is drawn across the separator's place.
        bool linea = false;
        // The background is sampled 2 pixels inside the left edge and 2 below the centre of the
        // item above; any pixel in the separator's middle column that differs counts as the line.
        const QRgb sfondo = img.pixel(r.left() + 2, menu->actionGeometry(voci[i - 1]).center().y() + 2);
        for (int y = r.top(); y <= r.bottom(); ++y)
            if (img.pixel(r.center().x(), y) != sfondo) linea = true;
        EXPECT_TRUE(linea) << i;
    }
    // The picture goes straight to the screenshots folder, beside those saved by SalvaSchermata.
    EXPECT_TRUE(img.save(outputDir() + QStringLiteral("/menu_impostazioni.png")));
    menu->close();
}
