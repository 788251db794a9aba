// The main window's navigator: the eight list panels, their frames created at the first
// activation, the show handler and the per-edition part of the activation handler.
#include "mainwindow/UMainListini.h"

#include "database/UDMQuillon.h"
#include "mainwindow/UEsportaNavigatore.h"
#include "mainwindow/UFrameElencoListini.h"
#include "mainwindow/UIcone.h"
#include "platform/data/MemTable.h"
#include "platform/gui/NavBar.h"

#include <QTimer>
#include <QHBoxLayout>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// One entry per navigator panel: the page's object name, its caption, its frame's object name and
// its icon index. An entry's position in kPannelli is the panel index used throughout the class.
struct Pannello {
    const char* nome;
    const char* caption;
    const char* frame;
    int immagine; // in the 16-pixel list
};

const Pannello kPannelli[8] = {
    {"PannelloListiniUtente", "Listini utente", "FRAME_ELENCO_ESTERNI", 61},
    {"PannelloGrossista", "Listini grossista", "FRAME_ELENCO_GROSSISTI", 44},
    {"PannelloTERMO", "Listini termoidraulica", "FRAME_ELENCO_TERMO", 56},
    {"PannelloOrvik", "Listino speciale Orvik", "FRAME_ELENCO_ORVIK", 57},
    {"PannelloMetel", "Listini METEL", "FRAME_ELENCO_METEL", 58},
    {"PannelloBrenti", "Listino BRENTI", "FRAME_ELENCO_BRENTI", 68},
    {"PannelloKORMEL", "Listino KORMEL", "FRAME_ELENCO_KORMEL", 71},
    {"PannelloDRAVO", "Listino DRAVO", "FRAME_ELENCO_DRAVO", 75},
};

} // namespace

QString TWMainListini::NomeFrameElenco(int tipo) {
    // An index out of range gives an empty name, which FrameElenco treats as no frame.
    return tipo >= 0 && tipo < 8 ? QLatin1String(kPannelli[tipo].frame) : QString();
}

void TWMainListini::CostruisciNavigatore() {
    // The box holds the full navigator and the collapsed strip side by side, and
    // SetNavigatoreCollassato shows one and hides the other.
    NavigatoreBox = new QWidget(AdvSplitter1);
    NavigatoreBox->setObjectName(QStringLiteral("NavigatoreBox"));
    auto* h = new QHBoxLayout(NavigatoreBox);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);

    NavigatoreListini = new kv::NavBar(NavigatoreBox);
    NavigatoreListini->setObjectName(QStringLiteral("NavigatoreListini"));
    h->addWidget(NavigatoreListini, 1);

    // The collapsed navigator: a narrow strip with its caption that expands it again.
    NavigatoreChiuso = new QToolButton(NavigatoreBox);
    NavigatoreChiuso->setObjectName(QStringLiteral("NavigatoreChiuso"));
    NavigatoreChiuso->setToolButtonStyle(Qt::ToolButtonTextOnly);
    NavigatoreChiuso->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    NavigatoreChiuso->setFixedWidth(24);
    NavigatoreChiuso->hide();
    h->addWidget(NavigatoreChiuso);
    // Clicking the strip expands the navigator. The caption is set after the button exists,
    // because SetCaptionCollassata writes the button's text.
    connect(NavigatoreChiuso, &QToolButton::clicked, this, [this] { SetNavigatoreCollassato(false); });
    SetCaptionCollassata(QStringLiteral("Elenco listini"));

    for (int i = 0; i < 8; ++i) {
        const int idx = NavigatoreListini->addPanel(QString::fromLatin1(kPannelli[i].caption),
                                                    kelvara::Icona16(kPannelli[i].immagine));
        QWidget* page = NavigatoreListini->panelPage(idx);
        page->setObjectName(QLatin1String(kPannelli[i].nome));
        auto* l = new QVBoxLayout(page);
        l->setContentsMargins(0, 0, 0, 0);
        // Only panels 0 to 5 get a tooltip.
        if (i <= 5) NavigatoreListini->panelButton(idx)->setToolTip(QString::fromLatin1(kPannelli[i].caption));
        // Each page is stored at its table position i, which FrameElenco, AttivaPannello and the
        // activation handler use as the panel index.
        Pannelli[size_t(i)] = page;
    }
    PannelloListiniUtente = Pannelli[0];
    PannelloGrossista = Pannelli[1];
    PannelloTERMO = Pannelli[2];
    PannelloOrvik = Pannelli[3];
    PannelloMetel = Pannelli[4];
    PannelloBrenti = Pannelli[5];
    PannelloKORMEL = Pannelli[6];
    PannelloDRAVO = Pannelli[7];

    // While AttivaPannello is switching panels the flag is set and the signal is ignored, so a
    // panel is not loaded twice; a user's click passes -1 as the old panel.
    connect(NavigatoreListini, &kv::NavBar::panelActivated, this, [this](int i) {
        if (attivandoPannello_) return;
        NavigatoreListiniPanelActivate(-1, i);
    });
    AdvSplitter1->addWidget(NavigatoreBox);
    // The initial width of 252 is also the lower bound used by AdattaNavigatoreAiNomi.
    NavigatoreBox->resize(252, NavigatoreBox->height());
}

void TWMainListini::NavigatoreListiniVisibilitaIniziale(const QString& p) {
    // Panels 0 to 4 start visible, and each of panels 5 to 7 only in its own edition.
    for (int i = 0; i <= 4; ++i) NavigatoreListini->setPanelVisible(i, true);
    NavigatoreListini->setPanelVisible(5, p == QLatin1String("BRENTI"));
    NavigatoreListini->setPanelVisible(6, p == QLatin1String("KORMEL"));
    NavigatoreListini->setPanelVisible(7, p == QLatin1String("DRAVO"));
}

void TWMainListini::SetCaptionCollassata(const QString& caption) {
    captionCollassata_ = caption;
    // One character per line, read from top to bottom.
    QString verticale;
    // For example, "Elenco" becomes "E\nl\ne\nn\nc\no".
    for (QChar c : caption) {
        if (!verticale.isEmpty()) verticale += QLatin1Char('\n');
        verticale += c;
    }
    NavigatoreChiuso->setText(verticale);
    NavigatoreChiuso->setToolTip(caption);
}

void TWMainListini::SetNavigatoreCollassato(bool collassato) {
    // A call that asks for the current state does nothing, so the saved width is never overwritten
    // by the strip's width.
    if (collassato == navigatoreCollassato_) return;
    // The width is saved before the navigator is hidden, so expanding it can restore that width.
    if (collassato) larghezzaNavigatore_ = LarghezzaNavigatore();
    navigatoreCollassato_ = collassato;
    NavigatoreListini->setVisible(!collassato);
    NavigatoreChiuso->setVisible(collassato);
    const int strip = NavigatoreChiuso->width();
    NavigatoreBox->setMaximumWidth(collassato ? strip : QWIDGETSIZE_MAX);
    // Only a two-pane splitter is resized, and the right pane takes what the navigator gives up,
    // never going below 0. For example, {300, 700} collapsed to a 24-pixel strip becomes {24,
    // 976}.
    QList<int> sizes = AdvSplitter1->sizes();
    if (sizes.size() == 2) {
        const int total = sizes[0] + sizes[1];
        sizes[0] = collassato ? strip : larghezzaNavigatore_;
        sizes[1] = qMax(0, total - sizes[0]);
        AdvSplitter1->setSizes(sizes);
    }
    // On expanding, this raises the stored width to at least 250.
    NavigatoreListiniCollapsChange();
    // Opened again: as wide as the names of the lists it shows, while its width is its own.
    if (!collassato)
        QTimer::singleShot(0, this, [this] {
            if (TFrameElencoListini* f = FrameElenco(PannelloAttivo()); f && !navigatoreCollassato_) AdattaNavigatoreAiNomi(*f);
        });
}

void TWMainListini::SetLarghezzaNavigatore(int w) {
    // The width is stored even while the navigator is collapsed and takes effect on expanding; the
    // splitter is left alone until then.
    larghezzaNavigatore_ = w;
    if (!navigatoreCollassato_) {
        QList<int> sizes = AdvSplitter1->sizes();
        if (sizes.size() == 2) {
            const int total = sizes[0] + sizes[1];
            sizes[0] = w;
            sizes[1] = qMax(0, total - w);
            AdvSplitter1->setSizes(sizes);
        }
    }
}

int TWMainListini::LarghezzaNavigatore() const {
    // While collapsed, the splitter holds only the strip, so the stored width is returned instead;
    // a first pane of width 0 falls back to the stored width too.
    if (navigatoreCollassato_) return larghezzaNavigatore_;
    const QList<int> sizes = AdvSplitter1->sizes();
    return sizes.isEmpty() || sizes[0] == 0 ? larghezzaNavigatore_ : sizes[0];
}

void TWMainListini::NavigatoreListiniCollapsChange() {
    if (!navigatoreCollassato_) {
        // For example, a stored width of 200 becomes 250, and the splitter is then set to the
        // larger of its current width and 250.
        if (larghezzaNavigatore_ < 250) larghezzaNavigatore_ = 250;
        SetLarghezzaNavigatore(qMax(LarghezzaNavigatore(), 250));
    }
}

TFrameElencoListini* TWMainListini::FrameElenco(int tipo) const {
    const QString name = NomeFrameElenco(tipo);
    if (name.isEmpty()) return nullptr;
    // findChildren searches all descendants, and each match's object name is compared again before
    // it is returned.
    for (auto* f : findChildren<TFrameElencoListini*>(name))
        if (f->objectName() == name) return f;
    return nullptr;
}

int TWMainListini::PannelloAttivo() const {
    return NavigatoreListini->activePanel();
}

void TWMainListini::AttivaPannello(int indice) {
    const int old = NavigatoreListini->activePanel();
    // The flag is set around setActivePanel so the panelActivated handler ignores the signal; the
    // activation then runs once here, and only when the navigator accepted the index.
    attivandoPannello_ = true;
    const bool ok = NavigatoreListini->setActivePanel(indice);
    attivandoPannello_ = false;
    if (ok) NavigatoreListiniPanelActivate(old, indice);
}

void TWMainListini::NavigatoreListiniPanelActivate(int, int i) {
    // An index outside 0 to 7 is ignored.
    if (i < 0 || i > 7) return;
    if (TFrameElencoListini* f = FrameElenco(i)) {
        // The user-lists frame alone is reloaded while it holds no list.
        if (i == 0 && (!f->TLis->isOpen() || f->TLis->storedRowCount() == 0))
            f->InitListini(0, QString(), QString());
        // An existing frame is never rebuilt, so the other panels keep their loaded lists.
        return;
    }
    // A panel's frame is created at its first activation and found again later by object name, so
    // that name has to be set before any later FrameElenco lookup.
    auto* f = new TFrameElencoListini(Pannelli[size_t(i)]);
    f->setObjectName(NomeFrameElenco(i));
    // The navigator grows to show the names of the lists whole, up to nearly half the window,
    // while its width is its own: a width the user or the host chose holds. Measured once the
    // frame is laid out with its lists.
    f->NomiCambiati = [this, f] { QTimer::singleShot(0, f, [this, f] { AdattaNavigatoreAiNomi(*f); }); };
    CollegaEsportazioniElenco(*f, this);
    Pannelli[size_t(i)]->layout()->addWidget(f);
    f->setVisible(true);
    // The lists are loaded only after the frame is in the panel's layout and visible.
    f->InitListini(i, QString(), QString());
}

// The navigator as wide as the names of `f` need, up to nearly half the window, while its width
// is its own (the designed one or one set here): a width the user or the host chose holds. The
// window's width bounds it: a window made narrower narrows it too, never below the designed 252.
void TWMainListini::AdattaNavigatoreAiNomi(TFrameElencoListini& f) {
    const int attuale = LarghezzaNavigatore();
    // kvLarghezzaNomi records the last width set here, and reads as 0 until one has been set.
    const int propria = NavigatoreBox->property("kvLarghezzaNomi").toInt();
    const bool sua = attuale == propria;
    // A width different from the recorded one was chosen by someone else, and it is kept unless it
    // is 252 or less. For example, with a current width of 300 and a recorded 280, the method
    // returns here.
    if (!sua && attuale > 252) return;
    // The space around the names is the box's extra width over the frame, or 8 when the frame is
    // hidden or not narrower than the box.
    const int attorno = f.isVisible() && NavigatoreBox->width() > f.width() ? NavigatoreBox->width() - f.width() : 8;
    int voluta = f.LarghezzaNomi() + attorno;
    // For example, names 400 wide plus 8 give 408, and an 800-pixel window caps that at 360, which
    // is above the 252 floor, so the result is 360.
    if (width() > 0) voluta = std::min(voluta, width() * 45 / 100);
    if (!sua) voluta = std::max(voluta, attuale);
    voluta = std::max(voluta, 252);
    // A width that is not the navigator's own is only ever widened.
    if (voluta == attuale || (!sua && voluta <= attuale)) return;
    SetLarghezzaNavigatore(voluta);
    // The width recorded is the one read back from the splitter, not the one requested.
    NavigatoreBox->setProperty("kvLarghezzaNomi", LarghezzaNavigatore());
}

void TWMainListini::ApplicaBarreNavigatore() {
    // A handle of no width: the splitter shows its handles again whenever it lays out.
    AdvSplitter1->setHandleWidth(NavigatoreSplitterVisibile ? 4 : 0);
    NavigatoreListini->setButtonBarVisible(NavigatoreShortcutBarVisibile);
}

void TWMainListini::FormShow() {
    // In the wholesaler editions, collapsing is left to the first FormActivate, which clears this
    // flag after using it once.
    collassaAllAttivazione_ = true;
    const QString p = progetto();
    const bool grossista = kv::mainwin::EdizioneGrossista(p);
    for (QToolButton* b : {B0Brenti, B5Brenti, B1Brenti, B2Brenti, B4Brenti}) b->setVisible(grossista);
    ApplicaMenuVisibile();
    Posiziona();

    QVariant a;
    if (p == QLatin1String("ZELVO")) {
        B7->setVisible(false);
        PmenuResize();
        BarraMenuResize();
        AttivaPannello(1);
        // Each field is -1, the host's default position value; these calls go through GoFunction,
        // so the host's argument rules apply.
        a = QVariantList{-1, -1, -1, -1};
        GoFunction(QStringLiteral("SETPOSITION"), a);
        a = QVariantList{0};
        GoFunction(QStringLiteral("SETMENUVISIBLE"), a);
        const QString start = DMQuillon ? DMQuillon->start_lis1 : QString();
        // With no start list or with METEL the window opens on panel 4; otherwise it switches to
        // panel 1 only if panel 1 is not already active.
        if (start.isEmpty() || start == QLatin1String("LISTINI_METEL")) {
            Interroga(start, QString());
            AttivaPannello(4);
        } else if (PannelloAttivo() != 1) {
            Interroga(start, QString());
            AttivaPannello(1);
        }
    } else if (grossista) {
        B3->setVisible(false);
        B7->setVisible(false);
        Pmenu->setFixedHeight(32);
        Pmenu->setVisible(true);
        PmenuResize();
        BarraMenuResize();
        // BRENTI gets panel 5, KORMEL panel 6, and any other wholesaler edition panel 7.
        AttivaPannello(p == QLatin1String("BRENTI") ? 5 : p == QLatin1String("KORMEL") ? 6 : 7);
        Interroga(QStringLiteral("LISTINO_") + p, QString());
        const bool dll = dentroLibreria();
        const auto r = kv::mainwin::RichiestaEdizioneGrossista(SchermoCorrente(), dll);
        a = QVariantList{r.top, r.left, r.height, r.width};
        GoFunction(QStringLiteral("SETPOSITION"), a);
        // The menu is shown only when dentroLibreria is false.
        a = QVariantList{dll ? 0 : 1};
        GoFunction(QStringLiteral("SETMENUVISIBLE"), a);
        // No page tabs; the navigator lists brands.
        PaginaPrinc->tabBar()->setVisible(false);
        SetCaptionCollassata(QStringLiteral("Elenco marchi"));
        NavigatoreSplitterVisibile = false;
        NavigatoreShortcutBarVisibile = false;
        ApplicaBarreNavigatore();
    } else {
        const QString start = DMQuillon ? DMQuillon->start_lis1 : QString();
        if (!start.isEmpty() && start != QLatin1String("LISTINI_METEL")) {
            Interroga(start, QString());
            AttivaPannello(1);
        } else {
            Interroga(start, QString());
            AttivaPannello(4);
        }
    }
}

void TWMainListini::FormActivate() {
    // VerificaMessaggi has its own flag, so the messages are checked only at the first activation.
    VerificaMessaggi();
    const QString p = progetto();
    if (kv::mainwin::EdizioneGrossista(p)) {
        // Each activation in a wholesaler edition hides panels 0 to 4, leaving only the edition's
        // own panel.
        for (int i : {1, 0, 4, 2, 3}) NavigatoreListini->setPanelVisible(i, false);
        if (collassaAllAttivazione_) {
            collassaAllAttivazione_ = false;
            // Collapsing saves the current width, which is then replaced by 250 so the navigator
            // expands to that width.
            SetNavigatoreCollassato(true);
            larghezzaNavigatore_ = 250; // the width it takes when expanded again
        }
    } else if (p == QLatin1String("ZELVO")) {
        // ZELVO shows panels 0, 1, 2 and 4, and hides panel 3.
        for (int i : {1, 0, 4, 2}) NavigatoreListini->setPanelVisible(i, true);
        NavigatoreListini->setPanelVisible(3, false);
    }
}
