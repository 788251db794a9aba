// Pictures of the start-up window of every edition and of the main window after the start-up,
// written as PNG files under the build folder ("screenshots"), so the look can be checked by eye.
#include "mainwindow/UAttendi.h"
#include "mainwindow/UIntroBrenti.h"
#include "mainwindow/UKelvara.h"
#include "mainwindow/UMainListini.h"
#include "mainwindow/UModalitaExportBrenti.h"
#include "mainwindow/USchedaScontiBrenti.h"
#include "platform/sys/MessageDlg.h"
#include "tests/support/TestDatabase.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QProgressBar>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QString outputDir() {
    QString base = qEnvironmentVariable("KELVARA_BUILD_DIR");
    if (base.isEmpty()) base = QDir::currentPath();
    const QString dir = base + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    return dir;
}

// A picture that is not one flat colour.
bool hasContent(const QImage& img) {
    if (img.isNull()) return false;
    const QRgb first = img.pixel(img.width() / 2, img.height() / 3);
    for (int y = 0; y < img.height(); y += 7)
        for (int x = 0; x < img.width(); x += 7)
            if (img.pixel(x, y) != first) return true;
    return false;
}

} // namespace

TEST(Screenshot, SplashOfEachEdition) {
    for (const char* e : {"BRENTI", "KORMEL", "DRAVO", "ZELVO"}) {
        TWIntroBrenti w(QString::fromLatin1(e));
        w.show();
        w.Azzera(15);
        for (int i = 0; i < 10; ++i) w.Avanza(1);
        const QImage img = w.grab().toImage();
        EXPECT_TRUE(hasContent(img)) << e;
        const QString path = outputDir() + QStringLiteral("/splash_") + QString::fromLatin1(e) + QStringLiteral(".png");
        EXPECT_TRUE(img.save(path)) << path.toStdString();
    }
}

TEST(Screenshot, MainWindowAfterStartUp) {
    // "GENERICA": an edition of no maker, with the general toolbar row and every panel.
    for (const char* e : {"BRENTI", "ZELVO", "GENERICA"}) {
        kvtest::TestDatabase db(kvtest::TestDatabase::Options{QString::fromLatin1(e), false, true, true, {}});
        QTemporaryDir folders;
        auto previous = kv::setMessageDlgHook([](const kv::MessageRequest&) { return int(kv::mrOk); });
        OpzioniAvvio o;
        o.progetto = QString::fromLatin1(e);
        o.cartellaProgramma = db.programDir();
        o.cartellaAppData = folders.path();
        o.cartellaDesktop = folders.path();
        TWMainListini* w = PreparaKelvara(o);
        ASSERT_NE(w, nullptr);
        w->show();
        w->FormActivate();
        QApplication::processEvents();
        const QImage img = w->grab().toImage();
        EXPECT_TRUE(hasContent(img)) << e;
        const QString path = outputDir() + QStringLiteral("/main_") + QString::fromLatin1(e) + QStringLiteral(".png");
        EXPECT_TRUE(img.save(path)) << path.toStdString();
        ChiudiKelvara();
        kv::setMessageDlgHook(previous);
    }
}

TEST(Screenshot, SmallWindowsOfTheWholesalerEdition) {
    kvtest::TestDatabase db(QStringLiteral("BRENTI"));
    ASSERT_TRUE(db.valid()) << db.error().toStdString();
    QPointer<TWAttendi> attesa = new TWAttendi;
    attesa->show();
    auto* modalita = new TWModalitaExportBrenti;
    modalita->show();
    auto* sconti = new TWSchedaScontiBrenit;
    sconti->show();
    QApplication::processEvents();
    const std::pair<QWidget*, const char*> finestre[] = {
        {attesa, "attendi"}, {modalita, "modalita_export"}, {sconti, "scheda_sconti"}};
    for (const auto& [w, nome] : finestre) {
        const QImage img = w->grab().toImage();
        EXPECT_TRUE(hasContent(img)) << nome;
        EXPECT_TRUE(img.save(outputDir() + QStringLiteral("/") + QString::fromLatin1(nome) + QStringLiteral(".png")));
    }
    delete modalita;
    delete sconti;
    delete attesa.data();
}
