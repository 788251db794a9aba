// The main window: construction, layout, creation, placement, bar-height file, closing,
// and the window-message listener.
#include "mainwindow/UMainListini.h"

#include "database/UDMQuillon.h"
#include "database/UFunzioniUtili_Sistema.h"
#include "mainwindow/UFrameElencoListini.h"
#include "mainwindow/UFrameRicercaSuListino.h"
#include "mainwindow/UIcone.h"
#include "mainwindow/UImportaPersonalizzazioni.h"
#include "mainwindow/UMainListiniGrafica.h"
#include "mainwindow/UPaginaSelezionati.h"
#include "mainwindow/USchedeSconto.h"
#include "platform/gui/HostOwner.h"
#include "platform/gui/NavBar.h"
#include "platform/sys/MessageDlg.h"
#include "platform/sys/Notifier.h"
#include "platform/text/IniFile.h"
#include "platform/text/Win1252.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

// Set by PreparaKelvara at its fourteenth step, cleared by FormDestroy only while it still points
// at the window being destroyed, and deleted by ChiudiKelvara.
TWMainListini* WMainListini = nullptr;
// Stays -1 unless the second constructor stores a host handle; PreparaKelvara puts it back to -1
// before each start-up, and CreateParams attaches to the host only when the value is positive.
qint64 OrvikHandle = -1;

namespace {
// Empty by default; once SetSchermoHook fills it, SchermoCorrente answers from it instead of the
// primary screen, so placement can be computed for any screen.
std::function<kv::mainwin::Schermo()> gSchermoHook;
// Process name counted by FormCloseQuery: while any process of that name runs, the window refuses
// to close.
const char* const kImportatore = "OrvikLis_QUENDAREX_LIS.exe";
} // namespace

// The order matters: CostruisciFinestra makes the widgets, including AltezzaBarra and Pmenu, that
// FormCreate then fills, so FormCreate cannot run first.
TWMainListini::TWMainListini(QWidget* AOwner) : TWAbsMainListini(AOwner, Qt::Window) {
    CostruisciFinestra();
    CreateParams();
    FormCreate();
}

TWMainListini::TWMainListini(QWidget* AOwner, qint64 _OrvikHandle) : TWAbsMainListini(AOwner, Qt::Window) {
    // The global is written before CreateParams, which reads it to decide the owner.
    OrvikHandle = _OrvikHandle;
    CostruisciFinestra();
    CreateParams();
    FormCreate();
}

TWMainListini::~TWMainListini() {
    // Only clears the global pointer; the child widgets are freed by Qt with the window.
    FormDestroy();
}

QString TWMainListini::progetto() const {
    return DMQuillon ? DMQuillon->Progetto : QString();
}

QString TWMainListini::cartellaProgramma() const {
    return DMQuillon ? DMQuillon->PRGDIR : QString();
}

bool TWMainListini::dentroLibreria() const {
    // The library case is recognised only by the exact text "SI"; no data module counts as
    // outside.
    return DMQuillon && DMQuillon->Is_DLL == QLatin1String("SI");
}

void TWMainListini::CreateParams() {
    // Inside the host the host's window owns this one.
    if (OrvikHandle > 0) kv::setHostOwner(*this, OrvikHandle);
}

void TWMainListini::CostruisciFinestra() {
    setObjectName(QStringLiteral("WMainListini"));
    setWindowTitle(QStringLiteral("Gestore listini"));
    setWindowIcon(kelvara::IconaFinestra());
    resize(1008, 602);

    // Pmenu forms a fixed strip on top, and the splitter below it takes all the remaining height
    // through its stretch of 1.
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    // The placement decides the size, also below the contents' minimum.
    root->setSizeConstraint(QLayout::SetNoConstraint);

    Pmenu = new QWidget(this);
    Pmenu->setObjectName(QStringLiteral("Pmenu"));
    Pmenu->setAutoFillBackground(true);
    QPalette pal = Pmenu->palette();
    pal.setColor(QPalette::Window, QColor(240, 251, 255));
    Pmenu->setPalette(pal);
    Pmenu->setFixedHeight(32);
    // Pmenu's resizes come back through eventFilter to PmenuResize, which stretches BarraMenu over
    // it.
    Pmenu->installEventFilter(this);
    root->addWidget(Pmenu);
    CostruisciBarraMenu();

    AdvSplitter1 = new QSplitter(Qt::Horizontal, this);
    AdvSplitter1->setObjectName(QStringLiteral("AdvSplitter1"));
    AdvSplitter1->setHandleWidth(4);
    AdvSplitter1->setChildrenCollapsible(false);
    root->addWidget(AdvSplitter1, 1);

    CostruisciNavigatore();

    AdvPanel1 = new QWidget(AdvSplitter1);
    AdvPanel1->setObjectName(QStringLiteral("AdvPanel1"));
    // The pages give way to the navigator on narrow screens instead of imposing their own width.
    AdvPanel1->setMinimumWidth(200);
    auto* pv = new QVBoxLayout(AdvPanel1);
    pv->setContentsMargins(0, 0, 0, 0);
    PaginaPrinc = new QTabWidget(AdvPanel1);
    PaginaPrinc->setObjectName(QStringLiteral("PaginaPrinc"));
    PaginaPrinc->setTabsClosable(true);
    PaginaPrinc->setMovable(false);
    pv->addWidget(PaginaPrinc);
    AdvSplitter1->addWidget(AdvPanel1);
    // Index 0 keeps its width when the window grows and index 1, the page panel, takes the rest.
    AdvSplitter1->setStretchFactor(0, 0);
    AdvSplitter1->setStretchFactor(1, 1);

    // The selection page is added first, so it is tab 0; that index is why the close buttons are
    // removed at 0, and PaginaPrincClosePage refuses this page as well.
    PaginaSelezionati = new QWidget(PaginaPrinc);
    PaginaSelezionati->setObjectName(QStringLiteral("PaginaSelezionati"));
    PaginaPrinc->addTab(PaginaSelezionati, QStringLiteral("ELEMENTI SELEZIONATI"));
    // The selection page has no close button.
    PaginaPrinc->tabBar()->setTabButton(0, QTabBar::RightSide, nullptr);
    PaginaPrinc->tabBar()->setTabButton(0, QTabBar::LeftSide, nullptr);
    CreaPaginaSelezionati();

    // A hidden field holding the bar height as text: "16" until CaricaAltezzaBarra reads the file,
    // saved back by FormClose.
    AltezzaBarra = new QLineEdit(this);
    AltezzaBarra->setObjectName(QStringLiteral("AltezzaBarra"));
    AltezzaBarra->setText(QStringLiteral("16"));
    AltezzaBarra->hide();

    connect(PaginaPrinc, &QTabWidget::currentChanged, this, [this](int i) { PaginaPrincChanging(i); });
    // The bool answered by PaginaPrincClosePage is dropped here; the tab stays when it refuses.
    connect(PaginaPrinc, &QTabWidget::tabCloseRequested, this, [this](int i) { PaginaPrincClosePage(i); });

    // Messages sent to the class name from NomeClasse reach WndProc through this listener.
    listener_ = new kv::WindowMessageListener(NomeClasse(), this);
    listener_->setHandler([this](const kv::WindowMessage& m) { return WndProc(m); });
    // Without it the other programs' notifications do not reach this window: the reason is said.
    if (!listener_->listen()) qWarning("%s", qPrintable(listener_->lastError()));
}

void TWMainListini::CostruisciBarraMenu() {
    BarraMenu = new QWidget(Pmenu);
    BarraMenu->setObjectName(QStringLiteral("BarraMenu"));
    // Resizes of BarraMenu re-lay the buttons through BarraMenuResize.
    BarraMenu->installEventFilter(this);

    PopInfo = new QMenu(this);
    PopInfo->setObjectName(QStringLiteral("PopInfo"));
    // "Importazione dati da altro archivio" of the settings menu.
    (new TImportaPersonalizzazioni(this))->CreaMenu(PopInfo);
    PopInfoBrentiKormel = new QMenu(this);
    PopInfoBrentiKormel->setObjectName(QStringLiteral("PopInfoBrentiKormel"));

    // Pictures from the 24-pixel list, above the caption where the bar is high enough for both
    // (DisponiStileBottone).
    // Owned by the window, made after Pmenu, so it outlives the buttons.
    QStyle* stile = kelvara::StileBottoniBarra(this);
    // Every button shares the one style and keeps its tag and picture index as properties; it
    // starts with the picture under the caption, and DisponiStileBottone may later move the
    // picture beside it.
    auto make = [this, stile](const char* name, const QString& caption, int tag, int immagine) {
        auto* b = new QToolButton(BarraMenu);
        b->setStyle(stile);
        b->setObjectName(QLatin1String(name));
        b->setText(caption);
        b->setIcon(kelvara::Icona24(immagine));
        b->setIconSize(QSize(24, 24));
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setAutoRaise(true);
        b->setProperty("tag", tag);
        b->setProperty("immagine", immagine);
        return b;
    };
    // B3 and B7 form one row and the five Brenti buttons the other; BarraMenuResize lays out the
    // Brenti row when B0Brenti is not hidden, otherwise this one.
    B3 = make("B3", QStringLiteral("Sconti e Ricarichi utente"), 0, 18);
    connect(B3, &QToolButton::clicked, this, [this] { B3Click(); });
    B7 = make("B7", QStringLiteral("Impostazioni"), 0, 17);
    B7->setMenu(PopInfo);
    B7->setPopupMode(QToolButton::InstantPopup);
    B0Brenti = make("B0Brenti", QStringLiteral("Aggiorna i listini"), 0, 19);
    B5Brenti = make("B5Brenti", QStringLiteral("Visualizza scheda sconti"), 5, 18);
    B1Brenti = make("B1Brenti", QStringLiteral("Esportazione listini"), 1, 24);
    B2Brenti = make("B2Brenti", QStringLiteral("Fai un preventivo"), 2, 29);
    // With no caption this button always keeps its picture above, since DisponiStileBottone
    // switches only buttons that have text.
    B4Brenti = make("B4Brenti", QString(), 0, 25);
    B4Brenti->setMenu(PopInfoBrentiKormel);
    B4Brenti->setPopupMode(QToolButton::InstantPopup);
    CostruisciComandiBarra();
    CostruisciComandoAbout();
}

void TWMainListini::B3Click() {
    // While WSchedeSconto is set, a second click opens nothing.
    if (WSchedeSconto) return;
    WSchedeSconto = new TWSchedeSconto(this);
    WSchedeSconto->show();
}

bool TWMainListini::event(QEvent* e) {
    switch (e->type()) {
    case QEvent::WindowActivate:
        FormActivate();
        break;
    // Every event, handled here or not, still reaches the base class.
    case QEvent::Resize:
        // The navigator's width follows the window's while it is the names' own.
        if (TFrameElencoListini* f = FrameElenco(PannelloAttivo()))
            if (f->isVisible()) AdattaNavigatoreAiNomi(*f);
        break;
    default:
        break;
    }
    return TWAbsMainListini::event(e);
}

bool TWMainListini::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::Resize) {
        if (watched == Pmenu) PmenuResize();
        else if (watched == BarraMenu) BarraMenuResize();
    }
    return TWAbsMainListini::eventFilter(watched, e);
}

void TWMainListini::FormCreate() {
    // The flags are set here, after the widgets exist and before the first show; creato_ is raised
    // last, once all of them are set.
    HandleImportatore = 0;
    PrezziVisibili = true;
    SelezionatiVisualizzabili = true;
    CaricaAltezzaBarra();
    const QString p = progetto();
    if (NavigatoreListini) {
        NavigatoreListiniVisibilitaIniziale(p);
    }
    IconaEdizione(p);
    ApplicaGrafica(this);
    MessaggiVerificati = false;
    MenuVisibile = true;
    CloseDisabled = false;
    // The stored request (top, left, height, width) starts as the default for the current screen;
    // Posiziona turns it into the window's place.
    const auto r = kv::mainwin::RichiestaPredefinita(SchermoCorrente());
    __Height = r.height;
    __Top = r.top;
    __Left = r.left;
    __Width = r.width;
    _FrameListinoAttivo = nullptr;
    SettaNumeroSelezionati();
    creato_ = true;
}

// The icon of the window and of the application from the edition's picture; any other
// edition keeps the window's own icon. Inside the host the application is the host's, so its
// icon stays the host's.
void TWMainListini::IconaEdizione(const QString& p) {
    const int indice = kelvara::IndiceIconaEdizione(p);
    // A negative index means an edition without its own picture.
    if (indice < 0) return;
    const QIcon icona = kelvara::Icona16(indice);
    setWindowIcon(icona);
    if (!dentroLibreria()) QApplication::setWindowIcon(icona);
}

void TWMainListini::FormDestroy() {
    if (WMainListini == this) WMainListini = nullptr;
}

// --- screen and placement ---

void TWMainListini::SetSchermoHook(std::function<kv::mainwin::Schermo()> hook) {
    gSchermoHook = std::move(hook);
}

kv::mainwin::Schermo TWMainListini::SchermoCorrente() {
    if (gSchermoHook) return gSchermoHook();
    // With no primary screen the default Schermo is answered unchanged.
    kv::mainwin::Schermo s;
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect g = screen->geometry();
        const QRect a = screen->availableGeometry();
        s.screenWidth = g.width();
        s.screenHeight = g.height();
        s.workWidth = a.width();
        s.workHeight = a.height();
        // The taskbar height is the screen height minus the work-area height, never below zero:
        // for example 1080 - 1040 gives 40.
        s.taskbarHeight = qMax(0, g.height() - a.height());
        s.workLeft = a.left();
        s.workTop = a.top();
    }
    return s;
}

void TWMainListini::Posiziona() {
    // The four values are those of the outer frame, as the placement rules mean them.
    const QRect r = kv::mainwin::CalcolaPosiziona({__Top, __Left, __Height, __Width}, SchermoCorrente());
    // Before the native window exists there are no margins, so the outer rectangle is used as the
    // client size.
    const QMargins m = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    move(r.topLeft());
    // resize sets the client area, so the frame margins come off the outer rectangle: a 1008-pixel
    // width with 8-pixel side margins gives 992; a result below zero becomes 0.
    resize(qMax(0, r.width() - m.left() - m.right()), qMax(0, r.height() - m.top() - m.bottom()));
}

void TWMainListini::SetPrezziVisibili(int come) {
    // Any nonzero value shows the prices; only 0 hides them.
    PrezziVisibili = come != 0;
}

// --- the bar height of the search pages ---

void TWMainListini::CaricaAltezzaBarra() {
    kv::IniFile ini(QDir(cartellaProgramma()).filePath(QStringLiteral("OTHERCFG.TXT")));
    // Without the key, or without the file, the height stays "16".
    AltezzaBarra->setText(ini.read(QStringLiteral("Generale"), QStringLiteral("AltezzaBarra"), QStringLiteral("16")));
}

void TWMainListini::SalvaAltezzaBarra() {
    kv::IniFile ini(QDir(cartellaProgramma()).filePath(QStringLiteral("OTHERCFG.TXT")));
    // The text is written as it stands in the field, without a check that it is a number.
    ini.write(QStringLiteral("Generale"), QStringLiteral("AltezzaBarra"), AltezzaBarra->text());
    ini.save();
}

// --- toolbar ---

// The toolbar panel 32 pixels high, or none: a panel of no height is hidden as well, so that its
// buttons, which nobody sees, take no Tab stop, no accelerator and no click.
void TWMainListini::ApplicaMenuVisibile() {
    Pmenu->setFixedHeight(MenuVisibile ? 32 : 0);
    Pmenu->setVisible(MenuVisibile);
    PmenuResize();
}

void TWMainListini::PmenuResize() {
    // The bar starts 2 pixels left of the panel and is 4 wider, so its outer edges fall outside
    // the panel on both sides.
    BarraMenu->setGeometry(-2, 0, Pmenu->width() + 4, Pmenu->height());
}

void TWMainListini::BarraMenuResize() {
    std::vector<QToolButton*> row;
    // Only the chosen row is laid out; the other row's buttons keep their last geometry.
    if (!B0Brenti->isHidden()) row = {B0Brenti, B5Brenti, B1Brenti, B2Brenti, B4Brenti};
    else row = {B3, B7};
    std::vector<bool> vis;
    for (auto* b : row) vis.push_back(!b->isHidden());
    // DisponiBottoni answers one rectangle for each flag, in the row's order, so rects[i] belongs
    // to row[i].
    const auto rects = kv::mainwin::DisponiBottoni(BarraMenu->width(), Pmenu->height(), vis);
    bool any = false;
    for (bool v : vis) any = any || v;
    // With no visible button nothing is moved or resized.
    if (!any) return;
    if (BarraMenu->height() != Pmenu->height()) BarraMenu->resize(BarraMenu->width(), Pmenu->height());
    for (size_t i = 0; i < row.size(); ++i)
        if (vis[i]) {
            row[i]->setGeometry(rects[i]);
            DisponiStileBottone(row[i]);
        }
}

// The picture goes above the caption when the button is high enough for both; in a lower bar
// (the 32 pixels of Pmenu) it goes beside the caption, which would otherwise be cut off.
void TWMainListini::DisponiStileBottone(QToolButton* b) {
    // The style is first put back to picture above, so that the size hint measures that layout;
    // otherwise a button switched once would stay beside even after the bar grows taller.
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    if (!b->text().isEmpty() && b->sizeHint().height() > b->height())
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
}

// --- closing ---

void TWMainListini::closeEvent(QCloseEvent* e) {
    // A refusal leaves the window open and skips FormClose, so nothing is saved.
    if (!FormCloseQuery()) {
        e->ignore();
        return;
    }
    FormClose();
    e->accept();
}

bool TWMainListini::FormCloseQuery() {
    // While any importer runs, the window refuses whatever CloseDisabled says, after the message.
    if (ContaProcessi(QString::fromLatin1(kImportatore)) > 0) {
        kv::MessageDlg(QStringLiteral("Ci sono aggiornamenti in corso.\rE' necessario attendere la fine degli "
                                      "aggiornamenti, o annullare per poter chiudere il software."),
                       kv::MsgType::Confirmation, kv::mbYesNo);
        return false;
    }
    // With no importer running, only CloseDisabled decides.
    return !CloseDisabled;
}

QString TWMainListini::GruppoDiPagina(const QWidget* page) {
    // The group is the object name after its first 11 characters: a 14-character name gives its
    // last 3, and a shorter name or no page gives an empty group, which the callers skip.
    return page ? page->objectName().mid(11) : QString();
}

TFrameRicercaSuListino* TWMainListini::FrameRicerca(const QString& gruppo) const {
    const QString name = QStringLiteral("FRAME_") + gruppo;
    // The first child frame named FRAME_ plus the group is answered; null when there is none.
    for (auto* f : findChildren<TFrameRicercaSuListino*>(name))
        if (f->objectName() == name) return f;
    return nullptr;
}

QString TWMainListini::FileGrigliaLis2(const QString& gruppo) const {
    // One file per group, in the program folder.
    return QDir(cartellaProgramma()).filePath(QStringLiteral("GrigliaLis2_") + gruppo + QStringLiteral(".ini"));
}

void TWMainListini::ScriviGrigliaLis2(const QString& gruppo, TFrameRicercaSuListino* frame) {
    const QString path = FileGrigliaLis2(gruppo);
    try {
        // A visible second-code column writes its state and width in Windows-1252 with CRLF line
        // ends, replacing the old content; a hidden one removes the file, so a missing file means
        // the column is off.
        if (frame->GViewCODICE2.Visible) {
            QFile f(path);
            // If the file cannot be opened, nothing is written and no error is reported.
            if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                f.write(kv::toWin1252(QStringLiteral("CODICE2=ON\r\nCODICE_WIDTH=") +
                                      QString::number(frame->GViewCODICE2.Width) + QStringLiteral("\r\n")));
            }
        } else if (QFile::exists(path)) {
            QFile::remove(path);
        }
    } catch (...) {
        // One page's file never stops the others.
    }
}

void TWMainListini::FormClose() {
    // For each page with a group and a frame, the query is closed and the grid file is written; an
    // exception from the query is swallowed, so the file is written anyway.
    for (int i = 0; i < PaginaPrinc->count(); ++i) {
        const QString gruppo = GruppoDiPagina(PaginaPrinc->widget(i));
        if (gruppo.trimmed().isEmpty()) continue;
        TFrameRicercaSuListino* frame = FrameRicerca(gruppo);
        if (!frame) continue;
        try {
            frame->ChiudiQueryLis();
        } catch (...) {
        }
        ScriviGrigliaLis2(gruppo, frame);
    }
    // hide does not send another close event; EseguiKelvara also calls this directly after a
    // forced end.
    SalvaAltezzaBarra();
    hide();
}

// --- pages ---

void TWMainListini::PaginaPrincChanging(int newIndex) {
    QWidget* page = PaginaPrinc->widget(newIndex);
    // An index with no page, such as -1 after the last tab is removed, is ignored.
    if (!page) return;
    if (page == PaginaSelezionati) {
        // On the selection page the price setting is applied there, with a flag for the ZELVO
        // edition.
        if (Selezionati) Selezionati->ApplicaPrezziVisibili(PrezziVisibili, progetto() == QLatin1String("ZELVO"));
        return;
    }
    _FrameListinoAttivo = FrameRicerca(GruppoDiPagina(page).trimmed());
    // This only hides prices; a frame whose prices were already hidden is not shown again here.
    if (_FrameListinoAttivo && !PrezziVisibili) _FrameListinoAttivo->NascondiPrezzi();
}

bool TWMainListini::PaginaPrincClosePage(int index) {
    QWidget* page = PaginaPrinc->widget(index);
    // The selection page and invalid indexes are refused with false.
    if (!page || page == PaginaSelezionati) return false;
    const QString gruppo = GruppoDiPagina(page);
    if (!gruppo.trimmed().isEmpty()) {
        if (TFrameRicercaSuListino* frame = FrameRicerca(gruppo)) {
            try {
                frame->ChiudiQueryLis();
            } catch (...) {
            }
            ScriviGrigliaLis2(gruppo, frame);
            // The active-frame pointer is cleared before the delete, so it never points at a freed
            // frame.
            if (_FrameListinoAttivo == frame) _FrameListinoAttivo = nullptr;
            delete frame;
        }
    }
    PaginaPrinc->removeTab(index);
    // The name goes at once, so a new page of the group is not confused with this one.
    page->setObjectName(QString());
    // The page itself is freed when control returns to the event loop.
    page->deleteLater();
    return true;
}

// --- window messages ---

qint64 TWMainListini::WndProc(const kv::WindowMessage& m) {
    // Only this message is handled, and every message is answered with 0.
    if (m.message == WM_CERCA_IMPORTATORE) {
        // Whether a window of the companion importer (the user's own) listens now.
        HandleImportatore = kv::windowListening(QStringLiteral("TWQuendar"), 200) ? 1 : 0;
    }
    return 0;
}
