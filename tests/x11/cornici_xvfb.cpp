// On a real X screen with a window manager (Xvfb and openbox, whose title font and buttons the
// test fixes, and a band kept free at the bottom as a taskbar keeps it): each window of the
// program is pictured with its frame, and per window the frame's title is the window's caption
// whole (what the window tells the window manager, and room for it in the title font beside the
// buttons), and the window with its frame lies on the work area. The screen's size and Qt's
// scale factor come from the environment (the test runs at 1024x600 and at 1920x1080 scaled 2).
// Pictures: <build>/screenshots/cornici_<width>x<height>_x<scale>/.
#include "about/waboutbrenti.h"
#include "mainwindow/UAttendi.h"
#include "mainwindow/UKelvara.h"
#include "mainwindow/UMainListini.h"
#include "mainwindow/UFrameElencoListini.h"
#include "mainwindow/UMessaggiPresenti.h"
#include "mainwindow/UModalitaExportBrenti.h"
#include "mainwindow/USchedaScontiBrenti.h"
#include "mainwindow/USchedeSconto.h"
#include "platform/gui/InputDialog.h"
#include "platform/gui/GridModel.h"
#include "platform/data/SqlQuery.h"
#include "platform/gui/Acceleratori.h"
#include "platform/data/MemTable.h"
#include "platform/gui/GridPrint.h"
#include "platform/gui/GridView.h"
#include "platform/gui/MessageDialog.h"
#include "platform/gui/TWGauge.h"
#include "platform/sys/MessageDlg.h"
#include "tests/support/GridTestKit.h"
#include "tests/support/Clic.h"
#include "tests/support/GrossistaFixture.h"
#include "tests/support/HttpServer.h"
#include "tests/support/MetelFixture.h"
#include "tests/support/Schermate.h"
#include "tests/support/TestDatabase.h"
#include "update/UAttivaSelettivo.h"
#include "update/UListiniDaAggiornare.h"
#include "update/UListiniDaAggiornare2.h"
#include "update/UListiniDaAggiornareBrenti.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QHeaderView>
#include <QFileDialog>
#include <QMessageBox>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QTest>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <cstdlib>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include "tests/x11/FinestreX.h"

namespace {

using namespace kvtest::x11;

// A text property of a window as the X server holds it (empty: none).
QString testoProprieta(xcb_window_t w, const char* nome) {
    xcb_connection_t* c = connessione();
    xcb_get_property_reply_t* r =
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, atomo(nome), XCB_GET_PROPERTY_TYPE_ANY, 0, 4096), nullptr);
    if (!r) return {};
    const QByteArray v(static_cast<const char*>(xcb_get_property_value(r)), xcb_get_property_value_length(r));
    const bool utf8 = r->type == atomo("UTF8_STRING");
    std::free(r);
    return utf8 ? QString::fromUtf8(v) : QString::fromLatin1(v);
}

// The work area the window manager announces (_NET_WORKAREA of the first desktop), in pixels.
QRect areaLavoroX() {
    xcb_connection_t* c = connessione();
    xcb_get_property_reply_t* r =
        xcb_get_property_reply(c, xcb_get_property(c, 0, radice(), atomo("_NET_WORKAREA"), XCB_ATOM_CARDINAL, 0, 4), nullptr);
    QRect a;
    if (r && r->format == 32 && xcb_get_property_value_length(r) >= 16) {
        const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(r));
        a = QRect(int(v[0]), int(v[1]), int(v[2]), int(v[3]));
    }
    std::free(r);
    return a;
}

double scala() { return qGuiApp->primaryScreen()->devicePixelRatio(); }

QString cartella() {
    const QSize s = qGuiApp->primaryScreen()->geometry().size() * scala();
    const QString d = kvtest::CartellaSchermate() +
                      QStringLiteral("/cornici_%1x%2_x%3").arg(s.width()).arg(s.height()).arg(scala());
    QDir().mkpath(d);
    return d;
}

QString testo(const QRect& r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Waits until the window manager has framed the window and the window's place has settled.
bool incorniciata(QWidget& w) {
    if (!w.isVisible()) w.show();
    QElapsedTimer t;
    t.start();
    QRect prima;
    int ferma = 0;
    qint64 daQuando = 0; // when the frame last moved
    while (t.elapsed() < 30000) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        QTest::qWait(50);
        const bool framed = w.windowHandle() && !w.windowHandle()->frameMargins().isNull() &&
                            cornice(xcb_window_t(w.winId())) != xcb_window_t(w.winId());
        const QRect ora = rettangoloX(cornice(xcb_window_t(w.winId())));
        ferma = framed && ora == prima ? ferma + 1 : 0;
        if (ferma == 0) daQuando = t.elapsed();
        prima = ora;
        // Settled: several looks and a whole second without a move (under load the program's
        // own refitting of the window may come late).
        if (ferma >= 6 && t.elapsed() - daQuando >= 1000) return true;
    }
    return false;
}

// The title bar's room for the caption beside openbox's icon and three buttons (its theme's
// buttons are about as high as its title font) and the bar's padding, in the screen's pixels.
constexpr int kBottoniTitolo = 4 * 22 + 8;

// The checks of one window, and its picture with the whole screen around it.
void VerificaFinestra(QWidget& w, const QString& nome) {
    SCOPED_TRACE(nome.toStdString());
    ASSERT_TRUE(incorniciata(w)) << "no frame came";
    const auto client = xcb_window_t(w.winId());
    const QString titolo = w.windowTitle();
    // The window manager is told the caption, whole, and shows it as it is.
    EXPECT_EQ(testoProprieta(client, "_NET_WM_NAME"), titolo);
    EXPECT_EQ(testoProprieta(client, "WM_NAME"), titolo);
    const QString visibile = testoProprieta(client, "_NET_WM_VISIBLE_NAME");
    if (!visibile.isEmpty()) EXPECT_EQ(visibile, titolo);
    // The caption fits the title bar in the window manager's title font (rc.xml: DejaVu Sans 9 bold
    // at the screen's 96 dpi, drawn in the screen's pixels).
    const QRect telaio = rettangoloX(cornice(client));
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPointSizeF(9);
    f.setBold(true);
    const int larghezzaTesto = QFontMetrics(f).horizontalAdvance(titolo);
    EXPECT_GE(telaio.width() - kBottoniTitolo, larghezzaTesto) << "frame " << testo(telaio).toStdString();
    // Window and frame on the work area: the title bar can be reached, the bottom edge is seen.
    const QRect area = areaLavoroX();
    ASSERT_FALSE(area.isEmpty());
    const QRect finestra = rettangoloX(client);
    const QMargins m = w.windowHandle()->frameMargins();
    EXPECT_TRUE(area.contains(telaio)) << "frame " << testo(telaio).toStdString() << " work area "
                                       << testo(area).toStdString() << " window " << testo(finestra).toStdString()
                                       << " Qt " << testo(w.geometry()).toStdString() << " margins " << m.left()
                                       << "," << m.top() << "," << m.right() << "," << m.bottom() << " minimum "
                                       << w.minimumWidth() << "x" << w.minimumHeight() << " hint "
                                       << w.minimumSizeHint().width() << "x" << w.minimumSizeHint().height();
    EXPECT_TRUE(telaio.contains(finestra)) << testo(finestra).toStdString();
    EXPECT_GT(finestra.top(), telaio.top()) << "a title bar above the window";
    // The picture: the whole screen, frames and all.
    const QPixmap schermo = w.screen()->grabWindow(0);
    EXPECT_TRUE(schermo.save(cartella() + u'/' + nome + QStringLiteral(".png"))) << cartella().toStdString();
}

// Where the window lies: its frame centred on `riferimento` (the work area for a window the
// system centres on the screen, the parent's frame for a question over its window), within a
// few pixels, on each axis where the work area leaves it room to be centred.
void VerificaCentrata(QWidget& w, const QRect& riferimento, const char* su) {
    SCOPED_TRACE(su);
    const QRect telaio = rettangoloX(cornice(xcb_window_t(w.winId())));
    const QRect area = areaLavoroX();
    const QPoint scarto = telaio.center() - riferimento.center();
    // The frame is estimated until the window manager has framed the window: a few pixels of
    // the title bar's height either way (the screen's pixels, at its scale).
    const int tolleranza = int((6 + w.windowHandle()->frameMargins().top() / 4) * scala());
    const bool liberaX = telaio.left() > area.left() && telaio.right() < area.right();
    const bool liberaY = telaio.top() > area.top() && telaio.bottom() < area.bottom();
    const std::string dove = "frame " + testo(telaio).toStdString() + " on " + testo(riferimento).toStdString();
    if (liberaX) {
        EXPECT_LE(std::abs(scarto.x()), tolleranza) << dove;
    }
    if (liberaY) {
        EXPECT_LE(std::abs(scarto.y()), tolleranza) << dove;
    }
}

class Cornici : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        // What the program does before its first window.
        InizializzaApplicazione(*qApp);
    }
    void SetUp() override {
        hook_ = kv::setMessageDlgHook([this](const kv::MessageRequest& r) {
            messaggi_ << r.text;
            return int(kv::mrOk);
        });
    }
    void TearDown() override { kv::setMessageDlgHook(hook_); }
    kv::MessageHandler hook_;
    QStringList messaggi_;
};

TEST_F(Cornici, TheProgressWindowAndTheDialogsShowTheirWholeTitles) {
    kvtest::TestDatabase db(QStringLiteral("BRENTI"));
    ASSERT_TRUE(db.valid()) << db.error().toStdString();
    {
        kv::TWGauge g;
        const struct {
            const char* titolo;
            const char* nome;
        } titoli[] = {{"Esportazione listini selezionati (1/10)", "progresso_esportazione"},
                      {"Esportazione SCHNEIDER ELECTRIC FSC", "progresso_famiglie"},
                      {"Attendere...", "progresso_breve"}};
        g.setMaximum(10);
        g.showWindow();
        for (const auto& t : titoli) {
            g.setCaption(QString::fromUtf8(t.titolo));
            g.setPosition(1);
            VerificaFinestra(*g.form(), QString::fromLatin1(t.nome));
            VerificaCentrata(*g.form(), areaLavoroX(), t.nome);
        }
        g.closeWindow();
    }
    {
        kv::InputRequest r;
        r.instruction = QStringLiteral("Codice/Denominazione scheda:");
        r.title = QStringLiteral("Richiesta codice/denominazione scheda");
        r.kind = kv::InputKind::Text;
        kv::InputDialog d(r);
        d.show();
        VerificaFinestra(d, QStringLiteral("richiesta"));
        VerificaCentrata(d, areaLavoroX(), "richiesta");
    }
    {
        TWAttendi a;
        a.show();
        VerificaFinestra(a, QStringLiteral("attendi"));
        VerificaCentrata(a, areaLavoroX(), "attendi");
    }
    {
        auto* m = new TWModalitaExportBrenti;
        m->show();
        VerificaFinestra(*m, QStringLiteral("modalita_export"));
        VerificaCentrata(*m, areaLavoroX(), "modalita_export");
        delete m;
    }
}

TEST_F(Cornici, TheDiscountTableShowsEveryColumnWhole) {
    kvtest::TestDatabase db(QStringLiteral("BRENTI"));
    ASSERT_TRUE(db.valid()) << db.error().toStdString();
    QPointer<TWSchedaScontiBrenit> w = new TWSchedaScontiBrenit;
    w->show();
    VerificaFinestra(*w, QStringLiteral("scheda_sconti"));
    VerificaCentrata(*w, areaLavoroX(), "scheda_sconti");
    const kv::GridView& g = *w->GViewScontiBrenti;
    EXPECT_EQ(kvtest::CelleTroncate(g, {QStringLiteral("RAGSOC"), QStringLiteral("DESCSCO")}), QStringList());
    // Every column but the free-text ones lies whole inside the view, scrolled to its start:
    // where the screen is too narrow for all, the names and descriptions give up room.
    const kv::GridModelBase* m = g.gridModel();
    for (int c = 0; c < m->columnCount(); ++c) {
        const QString campo = m->column(c)->fieldName();
        if (g.isColumnHidden(c) || campo == QLatin1String("RAGSOC") || campo == QLatin1String("DESCSCO")) continue;
        const int fine = g.horizontalHeader()->sectionViewportPosition(c) + g.horizontalHeader()->sectionSize(c);
        EXPECT_LE(fine, g.viewport()->width()) << campo.toStdString() << " is cut";
    }
    // Where the work area leaves the window the width its columns want, nothing scrolls.
    if (w->LarghezzaPerColonne() + 16 <= w->screen()->availableGeometry().width())
        EXPECT_EQ(g.horizontalScrollBar()->maximum(), 0);
    delete w.data();

    QPointer<TWSchedeSconto> schede = new TWSchedeSconto;
    schede->show();
    VerificaFinestra(*schede, QStringLiteral("schede_sconto"));
    VerificaCentrata(*schede, areaLavoroX(), "schede_sconto");
    delete schede.data();
}

TEST_F(Cornici, TheMainWindowKeepsItsTitleBarOnTheScreen) {
    for (const char* e : {"BRENTI", "GENERICA"}) {
        kvtest::TestDatabase db(kvtest::TestDatabase::Options{QString::fromLatin1(e), false, true, true, {}});
        QTemporaryDir cartelle;
        OpzioniAvvio o;
        o.progetto = QString::fromLatin1(e);
        o.cartellaProgramma = db.programDir();
        o.cartellaAppData = cartelle.path();
        o.cartellaDesktop = cartelle.path();
        TWMainListini* w = PreparaKelvara(o);
        ASSERT_NE(w, nullptr);
        w->show();
        w->FormActivate();
        VerificaFinestra(*w, QStringLiteral("principale_") + QString::fromLatin1(e));
        EXPECT_EQ(w->windowTitle().contains(QStringLiteral(" — ")), false) << w->windowTitle().toStdString();
        for (TFrameElencoListini* f : w->findChildren<TFrameElencoListini*>())
            if (f->isVisible())
                EXPECT_EQ(kvtest::CelleTroncate(*f->GViewElencoListini,
                                                {TFrameElencoListini::ColSigla, TFrameElencoListini::ColUltimoAgg}),
                          QStringList())
                    << e << " " << f->objectName().toStdString();
        ChiudiKelvara();
    }
}

TEST_F(Cornici, TheWholesalerUpdateWindowFitsTheWorkArea) {
    QTemporaryDir dir;
    std::unique_ptr<kvtest::TestDatabase> t;
    std::unique_ptr<kv::test::HttpServer> server;
    ASSERT_TRUE(kvtest::PreparaGrossista(dir.path(), t, server, kvtest::TabelleGrossista::Si));
    t->dm()->CartellaTemporanea = dir.path() + QStringLiteral("/BRENTILIS/TEMP");
    QDir().mkpath(t->dm()->CartellaTemporanea);
    QPointer<TWAggiornaBrenti> w = new TWAggiornaBrenti;
    w->show();
    QElapsedTimer attesa;
    attesa.start();
    while (!w->Caricato() && attesa.elapsed() < 30000) QApplication::processEvents(QEventLoop::AllEvents, 20);
    VerificaFinestra(*w, QStringLiteral("aggiornamento_grossista"));
    VerificaCentrata(*w, areaLavoroX(), "aggiornamento_grossista");
    w->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete w.data();
}

// The questions over a window: a message box and the input dialog open centred over the window
// that asks (not in a corner of the screen), the question about the maker's messages and the
// about window on the screen, each with its title whole and on the work area.
TEST_F(Cornici, TheQuestionsOpenOverTheirWindowAndTheCentredOnesOnTheScreen) {
    QWidget finestra;
    finestra.setWindowTitle(QStringLiteral("Gestore listini"));
    const QRect area = qGuiApp->primaryScreen()->availableGeometry();
    // Off the centre of the screen, so that centred over it and centred on the screen differ.
    finestra.setGeometry(area.left() + 10, area.top() + 30, area.width() / 2, area.height() / 2);
    ASSERT_TRUE(incorniciata(finestra));
    finestra.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&finestra));
    const QRect sopra = rettangoloX(cornice(xcb_window_t(finestra.winId())));

    bool vista = false;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        VerificaFinestra(*box, QStringLiteral("messaggio"));
        VerificaCentrata(*box, sopra, "messaggio");
        vista = true;
        for (QAbstractButton* b : box->buttons())
            if (kv::testoSenzaAcceleratore(b->text()) == QStringLiteral("No")) b->click();
    });
    EXPECT_EQ(kv::showMessageBox({QStringLiteral("Eseguire l'aggiornamento adesso?"), kv::MsgType::Confirmation,
                                  kv::mbYesNo}),
              kv::mrNo);
    EXPECT_TRUE(vista);

    finestra.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&finestra));
    vista = false;
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<kv::InputDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        VerificaFinestra(*d, QStringLiteral("richiesta_sopra"));
        VerificaCentrata(*d, sopra, "richiesta");
        vista = true;
        d->reject();
    });
    kv::InputRequest r;
    r.instruction = QStringLiteral("Codice/Denominazione scheda:");
    r.title = QStringLiteral("Richiesta codice/denominazione scheda");
    r.kind = kv::InputKind::Text;
    EXPECT_FALSE(kv::showInputDialog(r).has_value());
    EXPECT_TRUE(vista);

    // A file chooser with a long title, and the print preview (maximised by the system).
    finestra.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&finestra));
    vista = false;
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        VerificaFinestra(*d, QStringLiteral("scelta_file"));
        vista = true;
        d->reject();
    });
    kv::FileChooserRequest f;
    f.save = true;
    f.title = QStringLiteral("Seleziona il file XLS di destinazione:");
    f.folder = QDir::homePath();
    f.fileName = QStringLiteral("ESPORTA_IN_.XLS");
    EXPECT_TRUE(kv::showFileDialog(f).isEmpty());
    EXPECT_TRUE(vista);
    {
        kv::MemTable t;
        t.addField(kv::FieldDef::str("CODICE", 20, "Codice"));
        t.open();
        kv::GridModel m(&t);
        m.createAllColumns();
        kv::GridView g(&finestra);
        g.setGridModel(&m);
        vista = false;
        QTimer::singleShot(0, [&] {
            auto* d = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            VerificaFinestra(*d, QStringLiteral("anteprima"));
            EXPECT_TRUE(d->isMaximized()) << "the preview stays maximised";
            vista = true;
            d->reject();
        });
        kv::showGridPrintPreview(g, QStringLiteral("Elenco marchi"), &finestra);
        EXPECT_TRUE(vista);
    }
    {
        TForm7 domanda(&finestra);
        domanda.show();
        VerificaFinestra(domanda, QStringLiteral("messaggi_presenti"));
        VerificaCentrata(domanda, areaLavoroX(), "messaggi_presenti");
    }
    {
        TFAbout about(&finestra);
        about.show();
        VerificaFinestra(about, QStringLiteral("circa"));
        VerificaCentrata(about, areaLavoroX(), "circa");
    }
}

// The navigator of a main window with lists of long names: the names whole (the navigator as
// wide as they need, up to nearly half the window; only a name longer than that is cut).
TEST_F(Cornici, TheNavigatorShowsTheListNamesWhole) {
    kvtest::TestDatabase db(QStringLiteral("ZELVO"));
    ASSERT_TRUE(db.valid()) << db.error().toStdString();
    ASSERT_TRUE(db.db().exec(QStringLiteral("DELETE FROM ELENCOLIS")));
    const char* righe[][2] = {{"ABB", "ABB ITALIA S.P.A."},
                              {"SCH", "SCHNEIDER ELECTRIC S.P.A."},
                              {"BTI", "BTICINO"},
                              {"LNG", "COSTRUZIONI ELETTROMECCANICHE RIUNITE DEL NORD SRL"}};
    for (const auto& r : righe) {
        kv::SqlQuery q(db.db(), QStringLiteral("INSERT INTO ELENCOLIS (GRUPPO, SIGLA, DENOMINAZIONE, ULTIMOAGGIORNAMENTO) "
                                               "VALUES ('LISTINI_METEL', :S, :D, :U)"));
        q.bindValue(QStringLiteral("S"), QString::fromLatin1(r[0]));
        q.bindValue(QStringLiteral("D"), QString::fromLatin1(r[1]));
        q.bindValue(QStringLiteral("U"), QDate(2024, 3, 1));
        ASSERT_TRUE(q.exec()) << q.lastError().toStdString();
    }
    TWMainListini w;
    w.show();
    w.AttivaPannello(4);
    TFrameElencoListini* f = w.FrameElenco(4);
    ASSERT_NE(f, nullptr);
    VerificaFinestra(w, QStringLiteral("navigatore_nomi"));
    QTreeWidget* t = f->GViewElencoListini;
    ASSERT_TRUE(t->isVisible());
    const QStringList tagliati = kvtest::CelleTroncate(
        *t, {TFrameElencoListini::ColSigla, TFrameElencoListini::ColDenominazione, TFrameElencoListini::ColUltimoAgg});
    const int tetto = w.width() * 45 / 100;
    EXPECT_LE(w.LarghezzaNavigatore(), tetto);
    if (!tagliati.isEmpty()) {
        EXPECT_EQ(w.LarghezzaNavigatore(), tetto) << "a name is cut while the navigator could widen";
        ASSERT_EQ(tagliati.size(), 1) << tagliati.join(QStringLiteral(" | ")).toStdString();
        EXPECT_TRUE(tagliati[0].endsWith(QStringLiteral("RIUNITE DEL NORD SRL"))) << tagliati[0].toStdString();
    }
}

int rigaDi(kv::GridView& v, const QString& sigla) {
    const kv::GridModelBase* m = v.gridModel();
    for (int r = 0; r < m->rowCount(); ++r)
        if (m->value(r, QStringLiteral("SIGLA")).toString() == sigla) return r;
    return -1;
}

// The Metel update window at its 900 pixels after a run (the progress and the outcome shown),
// the activation window and the special-lists window: titles whole, on the work area, and every
// column in view (the names give up room first; nothing needs scrolling to see the outcome).
TEST_F(Cornici, TheUpdateWindowsShowTheirColumnsWhole) {
    kvtest::TestDatabase db(QStringLiteral("ZELVO"));
    ASSERT_TRUE(db.valid()) << db.error().toStdString();
    QTemporaryDir dir;
    const QString percorso = QStringLiteral("/Downloads/orviklis/Metel2/");
    const QString cartella = dir.path() + QStringLiteral("/server") + percorso;
    QDir().mkpath(cartella);
    kv::test::HttpServer server(dir.path() + QStringLiteral("/server"));
    db.dm()->Metel_Ver2 = server.url(percorso);
    db.dm()->CartellaTemporanea = dir.path() + QStringLiteral("/TEMP");
    QDir().mkpath(db.dm()->CartellaTemporanea);
    kv::setMessageDlgHook([](const kv::MessageRequest& r) { return r.buttons == kv::mbYesNo ? int(kv::mrYes) : int(kv::mrOk); });
    const QDate recente = QDate::currentDate().addDays(-3);
    ASSERT_FALSE(kvtest::ScriviZipAziende(cartella, kvtest::IntestazioniAziende(),
                                          {kvtest::RigaAzienda(QStringLiteral("ABB"), QStringLiteral("ABB ITALIA"), recente),
                                           kvtest::RigaAzienda(QStringLiteral("CER"),
                                                               QStringLiteral("COSTRUZIONI ELETTROMECCANICHE RIUNITE DEL NORD"),
                                                               recente),
                                           kvtest::RigaAzienda(QStringLiteral("GEW"), QStringLiteral("GEWISS"), recente)})
                      .isEmpty());
    ASSERT_FALSE(kvtest::ScriviZipMETGenerato(cartella, QStringLiteral("ABB"), 20).isEmpty());
    // CER has no archive on the server: its outcome is a failure.

    TFrameElencoListini f;
    f.InitListini(4, QStringLiteral("LISTINI_METEL"), QString());
    bool fatto = false;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        TWListiniDaAggiornare* w = WListiniDaAggiornare;
        if (fatto || !w || !w->Caricato()) return;
        fatto = true;
        timer.stop();
        kv::GridView* da = w->cxGridDBTableView1;
        w->Pager->setCurrentIndex(1);
        QApplication::processEvents();
        const int sel = da->gridModel()->columnOf(QStringLiteral("SELEZIONATO"));
        for (const char* s : {"ABB", "CER"}) {
            const int r = rigaDi(*da, QString::fromLatin1(s));
            ASSERT_GE(r, 0) << s;
            kvtest::click(*da, kvtest::cellCentre(*da, r, sel));
        }
        kvtest::Clicca(w->BAggiorna);
        VerificaFinestra(*w, QStringLiteral("listini_metel"));
        kv::GridView* a = w->GViewAttivati;
        ASSERT_EQ(w->Pager->currentIndex(), 0);
        QApplication::processEvents();
        EXPECT_EQ(a->horizontalScrollBar()->maximum(), 0) << "the outcome behind a scroll bar";
        for (const char* campo : {"AVANZAMENTO", "ESITO"}) {
            const int r = rigaDi(*a, QStringLiteral("CER"));
            ASSERT_GE(r, 0);
            const QRect cella = a->visualRect(a->gridModel()->index(r, a->gridModel()->columnOf(QString::fromLatin1(campo))));
            EXPECT_GT(cella.width(), 20) << campo;
            EXPECT_TRUE(a->viewport()->rect().contains(cella)) << campo;
        }
        EXPECT_EQ(kvtest::CelleTroncate(*a, {QStringLiteral("RAGSOC")}), QStringList());
        w->close();
    });
    timer.start(20);
    f.AggioMetelClick();
    EXPECT_TRUE(fatto);

    {
        auto* w = new TWAttivaSelettivo;
        QPointer<TWAttivaSelettivo> guardia(w);
        w->Prepara();
        w->show();
        VerificaFinestra(*w, QStringLiteral("attivazione_selettiva"));
        EXPECT_EQ(kvtest::CelleTroncate(*w->EleLisDBTableView1, {QStringLiteral("RAGSOC")}), QStringList());
        EXPECT_EQ(w->EleLisDBTableView1->horizontalScrollBar()->maximum(), 0);
        w->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delete guardia.data();
    }
    {
        // The special lists from a server that does not answer: the counts all the same.
        auto* w = new TWListiniDaAggiornare2;
        QPointer<TWListiniDaAggiornare2> guardia(w);
        w->Tipo = 1;
        w->Server = QStringLiteral("http://127.0.0.1:1/");
        w->CartellaTemporanea = dir.path() + QStringLiteral("/TEMP");
        w->show();
        for (int i = 0; i < 250 && w->Pannelli[0]->text().isEmpty(); ++i) QTest::qWait(20);
        VerificaFinestra(*w, QStringLiteral("listini_speciali"));
        EXPECT_EQ(w->Pannelli[0]->text(), QStringLiteral("Totale listini: 0"));
        w->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delete guardia.data();
    }
}

} // namespace
