// The pictures of the main window: the toolbar buttons and the navigator panels carry the
// images of their lists, the window and the application take the edition's icon, and the
// caption of a toolbar button goes under its picture only where the bar is high enough.
#include "database/UDMQuillon.h"
#include "mainwindow/UIcone.h"
#include "mainwindow/UMainListini.h"
#include "platform/gui/NavBar.h"
#include "platform/sys/MessageDlg.h"
#include "tests/support/TestDatabase.h"

#include <QApplication>
#include <QImage>
#include <QSet>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Renders the icon at lato × lato and converts it to ARGB32, so two images compare equal only by
// their pixels and qAlpha reads a real alpha channel.
QImage immagine(const QIcon& i, int lato) {
    return i.pixmap(QSize(lato, lato)).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Pixels that are not fully transparent.
int pieni(const QImage& img) {
    // Counts pixels with any alpha; a 16 × 16 image has 256 to count.
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) n += qAlpha(img.pixel(x, y)) > 0;
    return n;
}

// Indices each list is expected to draw; the navigator panels, the edition icons and the toolbar
// buttons below all use indices from these.
const int kIndici16[] = {44, 56, 57, 58, 61, 68, 70, 71, 75, 76, 79};
const int kIndici24[] = {0, 17, 18, 19, 24, 25, 29};

} // namespace

TEST(Icone, EveryImageOfTheListsIsDrawnDistinctAtEverySize) {
    // Each list is checked at its own size and at 48, and lista picks which function gives its
    // icons.
    for (auto [indici, lista, lato] : {std::tuple{std::vector<int>(std::begin(kIndici16), std::end(kIndici16)), 16, 16},
                                       std::tuple{std::vector<int>(std::begin(kIndici24), std::end(kIndici24)), 24, 24}}) {
        QSet<QByteArray> visti;
        for (int i : indici) {
            const QIcon icona = lista == 16 ? kelvara::Icona16(i) : kelvara::Icona24(i);
            ASSERT_FALSE(icona.isNull()) << lista << ":" << i;
            for (int s : {lato, 48}) {
                const QImage img = immagine(icona, s);
                EXPECT_EQ(img.size(), QSize(s, s)) << i;
                // Neither empty nor a filled square.
                const int n = pieni(img);
                // Bounds at 16: more than 32 of the 256 pixels and fewer than all; at 48: more
                // than 288 of 2304.
                EXPECT_GT(n, s * s / 8) << lista << ":" << i << " at " << s;
                EXPECT_LT(n, s * s) << lista << ":" << i << " at " << s;
            }
            const QImage img = immagine(icona, lato);
            // The native-size bytes are the key, so two equal images count once and the size check
            // below fails.
            visti.insert(QByteArray(reinterpret_cast<const char*>(img.constBits()), int(img.sizeInBytes())));
        }
        EXPECT_EQ(visti.size(), qsizetype(indici.size())) << "two images of the " << lista << "-pixel list look the same";
    }
    // Outside the lists the icon is null; 0 is null in the 16-pixel list though the 24-pixel list
    // draws it.
    for (int i : {-1, 0, 1000}) EXPECT_TRUE(kelvara::Icona16(i).isNull()) << i;
    for (int i : {-1, 1, 1000}) EXPECT_TRUE(kelvara::Icona24(i).isNull()) << i;
    // A disabled button shows its picture greyed.
    const QIcon a = kelvara::Icona24(19);
    EXPECT_NE(a.pixmap(QSize(24, 24), QIcon::Disabled).toImage(), a.pixmap(QSize(24, 24)).toImage());
}

TEST(Icone, ToolbarPanelsAndWindowOfEachEdition) {
    // Every message box is answered with mrOk; the previous handler is put back at the end.
    auto previous = kv::setMessageDlgHook([](const kv::MessageRequest&) { return int(kv::mrOk); });
    struct Caso {
        const char* edizione;
        int finestra; // -1: the window's own icon
    };
    for (const Caso c : {Caso{"BRENTI", 75}, Caso{"KORMEL", 76}, Caso{"DRAVO", 79}, Caso{"ZELVO", 70},
                         Caso{"GENERICA", -1}}) {
        SCOPED_TRACE(c.edizione);
        // Cleared for each edition so the check at the end sees only what this window sets.
        QApplication::setWindowIcon(QIcon());
        kvtest::TestDatabase db{QString::fromLatin1(c.edizione)};
        ASSERT_TRUE(db.valid()) << db.error().toStdString();
        // Built after db, so it is destroyed first at the end of each iteration.
        TWMainListini w;

        // Each button with the index of the 24-pixel image it must show; B3 and B5Brenti share 18.
        const std::pair<QToolButton*, int> bottoni[] = {{w.B3, 18},       {w.B7, 17},       {w.B0Brenti, 19},
                                                        {w.B5Brenti, 18}, {w.B1Brenti, 24}, {w.B2Brenti, 29},
                                                        {w.B4Brenti, 25}};
        for (auto [b, i] : bottoni) {
            ASSERT_FALSE(b->icon().isNull()) << b->objectName().toStdString();
            EXPECT_EQ(b->iconSize(), QSize(24, 24));
            EXPECT_EQ(immagine(b->icon(), 24), immagine(kelvara::Icona24(i), 24)) << b->objectName().toStdString();
        }
        // Expected 16-pixel image of panel p, in panel order.
        const int pannelli[8] = {61, 44, 56, 57, 58, 68, 71, 75};
        ASSERT_EQ(w.NavigatoreListini->count(), 8);
        for (int p = 0; p < 8; ++p) {
            QToolButton* b = w.NavigatoreListini->panelButton(p);
            ASSERT_FALSE(b->icon().isNull()) << p;
            EXPECT_EQ(b->iconSize(), QSize(16, 16));
            EXPECT_EQ(immagine(b->icon(), 16), immagine(kelvara::Icona16(pannelli[p]), 16)) << p;
        }

        // GENERICA has no index, -1, and its window takes IconaFinestra; the other editions take
        // their 16-pixel image.
        EXPECT_EQ(kelvara::IndiceIconaEdizione(QString::fromLatin1(c.edizione)), c.finestra);
        const QIcon atteso = c.finestra < 0 ? kelvara::IconaFinestra() : kelvara::Icona16(c.finestra);
        ASSERT_FALSE(w.windowIcon().isNull());
        EXPECT_EQ(immagine(w.windowIcon(), 16), immagine(atteso, 16));
        // The window manager gets a sharp picture at its own size too.
        EXPECT_EQ(immagine(w.windowIcon(), 48), immagine(atteso, 48));
        // The application icon follows the window's only for editions with an index.
        if (c.finestra < 0) EXPECT_TRUE(QApplication::windowIcon().isNull());
        else EXPECT_EQ(immagine(QApplication::windowIcon(), 16), immagine(atteso, 16));
    }
    // Left empty so later tests do not inherit an application icon.
    QApplication::setWindowIcon(QIcon());
    kv::setMessageDlgHook(previous);
}

TEST(Icone, InsideTheHostTheApplicationKeepsTheHostsIcon) {
    QApplication::setWindowIcon(QIcon());
    kvtest::TestDatabase db{QStringLiteral("BRENTI")};
    ASSERT_TRUE(db.valid()) << db.error().toStdString();
    // With Is_DLL set to "SI" before the window is built, the window still takes the BRENTI image
    // 75 but the application icon stays empty.
    DMQuillon->Is_DLL = QStringLiteral("SI");
    TWMainListini w;
    EXPECT_EQ(immagine(w.windowIcon(), 16), immagine(kelvara::Icona16(75), 16));
    EXPECT_TRUE(QApplication::windowIcon().isNull());
}

TEST(Icone, CaptionUnderThePictureOnlyWhereTheBarHoldsBoth) {
    auto previous = kv::setMessageDlgHook([](const kv::MessageRequest&) { return int(kv::mrOk); });
    kvtest::TestDatabase db{QStringLiteral("BRENTI")};
    ASSERT_TRUE(db.valid()) << db.error().toStdString();
    TWMainListini w;
    w.show();
    QApplication::processEvents();
    // The test relies on a 32-pixel bar after show; BarraMenuResize then lays the buttons out at
    // that height.
    ASSERT_EQ(w.Pmenu->height(), 32);
    w.BarraMenuResize();
    for (QToolButton* b : {w.B0Brenti, w.B5Brenti, w.B1Brenti, w.B2Brenti}) {
        EXPECT_EQ(b->height(), 32);
        EXPECT_EQ(b->toolButtonStyle(), Qt::ToolButtonTextBesideIcon) << b->objectName().toStdString();
        EXPECT_LE(b->sizeHint().height(), 32) << b->objectName().toStdString();
    }
    // A bar high enough for the picture and a line of caption.
    w.Pmenu->setFixedHeight(80);
    // The bar is resized first, then the buttons, which take the 80 as their height.
    w.PmenuResize();
    w.BarraMenuResize();
    for (QToolButton* b : {w.B0Brenti, w.B5Brenti, w.B1Brenti, w.B2Brenti}) {
        EXPECT_EQ(b->height(), 80);
        EXPECT_EQ(b->toolButtonStyle(), Qt::ToolButtonTextUnderIcon) << b->objectName().toStdString();
    }
    // The picture-only button has nothing to put beside its picture.
    EXPECT_EQ(w.B4Brenti->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    w.close();
    kv::setMessageDlgHook(previous);
}
