// What the windows say and where they go, on the offscreen platform: the work-area rule for a
// window and its frame, the room a title needs, the program's Italian (locale, Qt's own texts,
// the print preview's zoom, engine messages), the export folder the chooser proposes, the
// search bar's fonts and the start-up window's words. Frames and placement on a real window
// manager are tried in the x11 window tests.
#include "database/UDMQuillon.h"
#include "database/UTabelleListino.h"
#include "mainwindow/UFrameElencoListini.h"
#include "mainwindow/UFrameRicercaSuListino.h"
#include "mainwindow/UIntroBrenti.h"
#include "mainwindow/UKelvara.h"
#include "mainwindow/UMainListini.h"
#include "platform/gui/AnteprimaStampa.h"
#include "platform/gui/WindowFrame.h"
#include "platform/sys/MessageDlg.h"
#include "platform/sys/MessaggiMotore.h"
#include "tests/support/TestDatabase.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFontInfo>
#include <QLineEdit>
#include <QLocale>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// The program's start on a test program folder, its user folders in `cartelle`.
OpzioniAvvio opzioni(const kvtest::TestDatabase& db, const QTemporaryDir& cartelle) {
    OpzioniAvvio o;
    o.progetto = db.edition();
    o.cartellaProgramma = db.programDir();
    o.cartellaAppData = cartelle.path();
    o.cartellaDesktop = cartelle.path();
    return o;
}

class Finestre : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InizializzaApplicazione(*qApp); }
};

TEST_F(Finestre, AWindowAndItsFrameAreKeptOnTheWorkArea) {
    const QMargins cornice(4, 24, 4, 4);
    const QRect area(0, 0, 1024, 572); // a taskbar 28 high under a 1024 x 600 screen
    struct Caso {
        QRect client, atteso;
        const char* cosa;
    } casi[] = {
        {QRect(100, 100, 400, 300), QRect(100, 100, 400, 300), "inside: unchanged"},
        {QRect(0, 0, 1024, 600), QRect(4, 24, 1016, 544), "screen-high client: title bar and bottom on the area"},
        {QRect(132, -10, 760, 620), QRect(132, 24, 760, 544), "taller than the area: shrunk, title bar reachable"},
        {QRect(900, 400, 300, 200), QRect(720, 368, 300, 200), "past the right and bottom edges: moved back"},
        {QRect(-50, 10, 300, 200), QRect(4, 24, 300, 200), "left of the screen and under the top edge"},
        {QRect(0, 0, 2000, 100), QRect(4, 24, 1016, 100), "wider than the area: as wide as it"},
    };
    for (const Caso& c : casi) EXPECT_EQ(kv::dentroAreaLavoro(c.client, cornice, area), c.atteso) << c.cosa;
    // A work area that does not start at 0 (a panel at the top and one at the left).
    EXPECT_EQ(kv::dentroAreaLavoro(QRect(0, 0, 300, 200), cornice, QRect(40, 30, 900, 500)), QRect(44, 54, 300, 200));
    // No screen known: nothing moves.
    EXPECT_EQ(kv::dentroAreaLavoro(QRect(-5, -5, 10, 10), cornice, QRect()), QRect(-5, -5, 10, 10));
}

TEST_F(Finestre, ATitleGetsRoomForItsTextAndTheButtons) {
    const QString breve = QStringLiteral("Attendere...");
    const QString lungo = QStringLiteral("Esportazione listini selezionati in formato testo (10/10)");
    QFont f = QApplication::font("QMdiSubWindowTitleBar");
    f.setBold(true);
    EXPECT_GE(kv::larghezzaPerTitolo(lungo), QFontMetrics(f).horizontalAdvance(lungo) + 100);
    EXPECT_GT(kv::larghezzaPerTitolo(lungo), kv::larghezzaPerTitolo(breve));
    // No frames offscreen: a window keeps its own size there.
    EXPECT_FALSE(kv::piattaformaConCornici());
    QWidget w;
    w.setWindowTitle(lungo);
    w.resize(120, 80);
    w.show();
    QApplication::processEvents();
    EXPECT_EQ(w.size(), QSize(120, 80));
    EXPECT_TRUE(kv::marginiCornice(w).isNull());
}

TEST_F(Finestre, TheProgramSpeaksItalianWhateverTheProcessLocale) {
    // The test runs in the C locale (CI does); the program's default is Italian.
    EXPECT_EQ(QLocale().language(), QLocale::Italian);
    EXPECT_EQ(QLocale().toString(QDate(2026, 12, 5), QStringLiteral("d MMM yyyy")), QStringLiteral("5 dic 2026"));
    EXPECT_EQ(QLocale().toString(4512.52, 'f', 2), QStringLiteral("4.512,52"));
    // Window titles are the captions alone.
    EXPECT_TRUE(QGuiApplication::applicationDisplayName().isEmpty());

    // Qt's file chooser names the type of a folder in Italian.
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("EXPORT")));
    QFileSystemModel modello;
    const QModelIndex radice = modello.setRootPath(dir.path());
    QModelIndex cartella;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        cartella = modello.index(dir.path() + QStringLiteral("/EXPORT"));
        return cartella.isValid() && !modello.index(cartella.row(), 2, radice).data().toString().isEmpty();
    }, 20000));
    EXPECT_EQ(modello.index(cartella.row(), 2, radice).data().toString(), QStringLiteral("Cartella"));
    QFileDialog dlg(nullptr, QStringLiteral("Scegli"), dir.path());
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    const QDialogButtonBox* bottoni = dlg.findChild<QDialogButtonBox*>();
    ASSERT_NE(bottoni, nullptr);
    EXPECT_EQ(bottoni->button(QDialogButtonBox::Cancel)->text().remove(QLatin1Char('&')), QStringLiteral("Annulla"));
}

TEST_F(Finestre, ThePrintPreviewZoomReadsAndTakesItalianNumbers) {
    QPrinter printer;
    QPrintPreviewDialog dlg(&printer);
    QObject::connect(&dlg, &QPrintPreviewDialog::paintRequested, &dlg, [](QPrinter* p) {
        QPainter painter(p);
        painter.drawText(100, 100, QStringLiteral("Prova"));
    });
    kv::zoomAnteprimaInItaliano(dlg);
    dlg.show();
    QApplication::processEvents();
    QComboBox* zoom = nullptr;
    for (QComboBox* c : dlg.findChildren<QComboBox*>())
        if (c->isEditable()) zoom = c;
    ASSERT_NE(zoom, nullptr);
    auto* anteprima = dlg.findChild<QPrintPreviewWidget*>();
    ASSERT_NE(anteprima, nullptr);
    for (int i = 0; i < zoom->count(); ++i) EXPECT_FALSE(zoom->itemText(i).contains(QLatin1Char('.'))) << i;
    // A zoom with decimals, as Qt writes it after fitting the page, reads with a comma.
    anteprima->setZoomFactor(0.581);
    anteprima->updatePreview();
    QApplication::processEvents();
    const QString atteso = QString::asprintf("%.1f%%", anteprima->zoomFactor() * 100).replace(u'.', u',');
    EXPECT_EQ(zoom->lineEdit()->text(), atteso);
    EXPECT_TRUE(zoom->lineEdit()->text().contains(u',')) << zoom->lineEdit()->text().toStdString();
    // The user steps to "12,5%" in the list with the arrow key, then types "150,5" and Enter:
    // both are taken.
    const int i = zoom->findText(QStringLiteral("12,5%"));
    ASSERT_GE(i, 0);
    ASSERT_LT(i + 1, zoom->count());
    zoom->setCurrentIndex(i + 1);
    QApplication::processEvents();
    zoom->setFocus();
    QTest::keyClick(zoom, Qt::Key_Up);
    QApplication::processEvents();
    ASSERT_EQ(zoom->currentIndex(), i);
    EXPECT_NEAR(anteprima->zoomFactor(), 0.125, 1e-6) << zoom->lineEdit()->text().toStdString();
    zoom->lineEdit()->setFocus();
    zoom->lineEdit()->selectAll();
    QTest::keyClicks(zoom->lineEdit(), QStringLiteral("150,5"));
    QTest::keyClick(zoom->lineEdit(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_NEAR(anteprima->zoomFactor(), 1.505, 1e-6);
    dlg.close();
}

TEST_F(Finestre, AnEngineMessageReachesTheUserAfterAnItalianSentence) {
    struct Caso {
        const char* testo;
        const char* frase; // the beginning of the sentence before it; "" for none
    } casi[] = {
        {"violation of PRIMARY or UNIQUE KEY constraint \"PK_SCHEDE\" on table \"SCHEDESCONTO\"", "Esiste già"},
        {"Statement failed, SQLSTATE = 23000\nattempt to store duplicate value (visible to active transactions)",
         "Esiste già"},
        {"violation of FOREIGN KEY constraint \"FK_1\" on table \"T\"", "Il dato è collegato"},
        {"lock conflict on no wait transaction\ndeadlock\nupdate conflicts with concurrent update",
         "Il dato è in uso"},
        {"arithmetic exception, numeric overflow, or string truncation\nstring right truncation",
         "Un testo è più lungo"},
        {"Dynamic SQL Error\nSQL error code = -204\nTable unknown\nLISTINO_X_0", "L'archivio non contiene una tabella"},
        {"I/O error during \"open\" operation for file \"/tmp/x.fdb\"", "Impossibile leggere o scrivere"},
        {"Unable to complete network request to host \"server\".", "Il collegamento con il server"},
        {"Database not open", "L'archivio non è aperto"},
        {"Nessuna sigla selezionata", ""},
        // Words of its own before the engine's detail: already said.
        {"Impossibile rinominare la scheda: violation of PRIMARY or UNIQUE KEY constraint \"PK\"", ""},
        {"La connessione al database si è interrotta.connection shutdown", ""},
        {"", ""},
    };
    QStringList visti;
    auto prima = kv::setMessageDlgHook([&](const kv::MessageRequest& r) {
        visti << r.text;
        return int(kv::mrOk);
    });
    for (const Caso& c : casi) {
        const QString testo = QString::fromUtf8(c.testo);
        kv::MessageDlg(testo, kv::MsgType::Error, kv::mbOK);
        const QString visto = visti.takeLast();
        if (!*c.frase) {
            EXPECT_EQ(visto, testo);
            continue;
        }
        EXPECT_TRUE(visto.startsWith(QString::fromUtf8(c.frase))) << visto.toStdString();
        // The engine's own text follows, whole.
        EXPECT_TRUE(visto.endsWith(QStringLiteral("\r\n\r\n") + testo)) << visto.toStdString();
        // Given again (a caller that already added it), the sentence is not doubled.
        EXPECT_EQ(kv::conFraseMotore(visto), visto);
    }
    kv::setMessageDlgHook(prima);
}

TEST_F(Finestre, TheExportFolderChooserProposesAFolderThatExists) {
    kvtest::TestDatabase db(QStringLiteral("BRENTI"));
    ASSERT_TRUE(db.valid()) << db.error().toStdString();
    QTemporaryDir desktop;
    DMQuillon->CartellaExport = desktop.path() + QStringLiteral("/Scrivania/EXPORT");
    TFrameElencoListini f;
    ASSERT_TRUE(bool(f.ChiediCartella));
    QString proposta;
    bool scegli = false;
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dlg) return;
        proposta = dlg->directory().absolutePath();
        // The chooser's confirm button is enabled for the proposed folder.
        if (auto* b = dlg->findChild<QDialogButtonBox*>())
            for (QAbstractButton* k : b->buttons())
                if (b->buttonRole(k) == QDialogButtonBox::AcceptRole) scegli = k->isEnabled();
        dlg->reject();
    });
    f.ChiediCartella(QStringLiteral("SELEZIONA CARTELLA DI DESTINAZIONE"));
    EXPECT_TRUE(QDir(DMQuillon->CartellaExport).exists());
    EXPECT_EQ(proposta, QDir(DMQuillon->CartellaExport).absolutePath());
    EXPECT_TRUE(scegli);
}

TEST_F(Finestre, TheSearchBarsCodeBoxAndFilterShareTheirFont) {
    for (const char* e : {"GENERICA", "BRENTI"}) {
        kvtest::TestDatabase db(kvtest::TestDatabase::Options{QString::fromLatin1(e), false, true, true, {}});
        QTemporaryDir cartelle;
        auto prima = kv::setMessageDlgHook([](const kv::MessageRequest&) { return int(kv::mrOk); });
        OpzioniAvvio o = opzioni(db, cartelle);
        TWMainListini* w = PreparaKelvara(o);
        ASSERT_NE(w, nullptr);
        w->show();
        w->FormActivate();
        QApplication::processEvents();
        const QList<TFrameRicercaSuListino*> pagine = w->findChildren<TFrameRicercaSuListino*>();
        for (TFrameRicercaSuListino* f : pagine) {
            // What the code box draws (its editor) and the filter: one size, 7 points on a low bar.
            const QFontInfo codice(f->EdCodice->lineEdit()->font()), filtro(f->EdFiltro->font());
            EXPECT_EQ(codice.pointSize(), filtro.pointSize()) << e;
            if (f->AltezzaTopBarra < 24) EXPECT_EQ(codice.pointSize(), 7) << e;
            // A double-click on the bar makes it low again, with both boxes at 7 points.
            QTest::mouseDClick(f->TopBarra, Qt::LeftButton, {}, QPoint(f->TopBarra->width() - 3, 3));
            QApplication::processEvents();
            EXPECT_EQ(QFontInfo(f->EdCodice->lineEdit()->font()).pointSize(), 7) << e;
            EXPECT_EQ(QFontInfo(f->EdFiltro->font()).pointSize(), 7) << e;
        }
        ChiudiKelvara();
        kv::setMessageDlgHook(prima);
    }
}

TEST_F(Finestre, TheStartUpWindowSaysWhatItIsDoing) {
    kvtest::TestDatabase db(kvtest::TestDatabase::Options{QStringLiteral("BRENTI"), false, true, true, {}});
    QTemporaryDir cartelle;
    OpzioniAvvio o = opzioni(db, cartelle);
    QStringList testi;
    o.dopoAvanzamento = [&](int, TWIntroBrenti& intro) {
        if (testi.isEmpty() || testi.last() != intro.testo()) testi << intro.testo();
    };
    TWMainListini* w = PreparaKelvara(o);
    ASSERT_NE(w, nullptr);
    ASSERT_FALSE(testi.isEmpty());
    for (const QString& t : testi) EXPECT_FALSE(t.isEmpty());
    EXPECT_TRUE(testi.first().startsWith(QStringLiteral("Controllo dell'archivio"))) << testi.first().toStdString();
    EXPECT_EQ(testi.last(), QStringLiteral("Apertura della finestra principale..."));
    ChiudiKelvara();
}

TEST_F(Finestre, TheShippedDatabaseLeavesTheFirstStartNoTableToMake) {
    for (const char* e : {"BRENTI", "ZELVO"}) {
        kvtest::TestDatabase db(kvtest::TestDatabase::Options{QString::fromLatin1(e), false, true, false, {}});
        ASSERT_TRUE(QDir().mkpath(QFileInfo(db.databasePath()).absolutePath()));
        QString errore;
        // As the shipped database is made (without synchronous writes, a throw-away copy).
        ASSERT_TRUE(kelvara::CreaDatabaseVuoto(db.databasePath(), QString::fromLatin1(e), &errore, false, true))
            << errore.toStdString();
        QTemporaryDir cartelle;
        OpzioniAvvio o = opzioni(db, cartelle);
        QStringList testi;
        o.dopoAvanzamento = [&](int passo, TWIntroBrenti& intro) {
            if (passo <= 4) testi << intro.testo();
        };
        TWMainListini* w = PreparaKelvara(o);
        ASSERT_NE(w, nullptr);
        // Every table was there: the start-up never had to say it was preparing the database.
        for (const QString& t : testi) EXPECT_FALSE(t.startsWith(QStringLiteral("Preparazione"))) << e << " " << t.toStdString();
        for (const QString& t : {QStringLiteral("LISTINO_%1_0"), QStringLiteral("LISTINO_%1_Z"), QStringLiteral("AZIENDE%1"),
                                 QStringLiteral("TABSCO%1")})
            EXPECT_TRUE(DMQuillon->EsisteTabella(t.arg(QString::fromLatin1(e)))) << t.arg(QString::fromLatin1(e)).toStdString();
        ChiudiKelvara();
    }
}

TEST_F(Finestre, ANewDatabaseWithoutTheEditionsTablesSaysWhatTheStartUpMakes) {
    kvtest::TestDatabase db(kvtest::TestDatabase::Options{QStringLiteral("BRENTI"), false, true, false, {}});
    ASSERT_TRUE(QDir().mkpath(QFileInfo(db.databasePath()).absolutePath()));
    QString errore;
    ASSERT_TRUE(kelvara::CreaDatabaseVuoto(db.databasePath(), QStringLiteral("BRENTI"), &errore, false, false));
    QTemporaryDir cartelle;
    OpzioniAvvio o = opzioni(db, cartelle);
    QStringList testi;
    // The words on the bar while the tables are made: seen from inside the work, through the
    // events the start-up window lets through.
    QTimer spia;
    QObject::connect(&spia, &QTimer::timeout, [&] {
        if (WIntroBrenti && (testi.isEmpty() || testi.last() != WIntroBrenti->testo())) testi << WIntroBrenti->testo();
    });
    o.dopoAvanzamento = [&](int, TWIntroBrenti& intro) {
        if (!spia.isActive()) spia.start(0);
        if (testi.isEmpty() || testi.last() != intro.testo()) testi << intro.testo();
    };
    TWMainListini* w = PreparaKelvara(o);
    spia.stop();
    ASSERT_NE(w, nullptr);
    const QString tutti = testi.join(QLatin1Char('|'));
    EXPECT_TRUE(tutti.contains(QStringLiteral("Preparazione dell'archivio: tabelle del listino BRENTI...")))
        << tutti.toStdString();
    ChiudiKelvara();
}

} // namespace
