/*
 * Manages the discount sheets window. Each sheet found in SCHEDESCONTO gets its own tab, inserted
 * before the "+" tab that asks for a new sheet's name. Only the current tab holds a
 * TFramePersonalizzaSconti editor: it is freed through liberaEditor and rebuilt by
 * PaginaPrincChange whenever the current tab changes, and cambiando_ stops tab changes made by the
 * code itself from starting that rebuild. The check box on each tab adds or removes its sheet in
 * Selezione->TMemSchedeAttive. Closing finalizes the editor, emits Chiusa, which ShowModal's loop
 * waits for, and deletes the window later. A static object hands finestraAlVolo to the data layer.
 */
#include "mainwindow/USchedeSconto.h"
#include "platform/gui/WindowFrame.h"

#include "database/UDMQuillon.h"
#include "database/UDMQuillon_Selezione.h"
#include "database/UFunzioniUtili_Query.h"
#include "database/UFunzioniUtili_Sistema.h"
#include "database/UGauge.h"
#include "database/USchedaAlVolo.h"
#include "database/UTabellaSconti.h"
#include "mainwindow/UFramePersonalizzaSconti.h"
#include "platform/gui/Theme.h"
#include "platform/sys/InputDlg.h"
#include "platform/sys/ExportFile.h"
#include "platform/sys/MessageDlg.h"
#include "platform/sys/PathGuard.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <exception>

// Cleared by the destructor and by closeEvent, so it never names a window that has already closed.
TWSchedeSconto* WSchedeSconto = nullptr;
// Null until its owner sets it; while null, new tabs get unchecked boxes and clicking a box only
// unchecks it again.
kelvara::TSelezioneSchede* TWSchedeSconto::Selezione = nullptr;
// The default hands the file, as a local-file URL, to QDesktopServices.
std::function<void(const QString&)> TWSchedeSconto::ApriDocumento = [](const QString& path) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
};

namespace {

// Each sheet page's objectName is this prefix followed by the sheet name, e.g.
// "ADVOFFICEPAGE_DEFAULT"; nomeDiPagina cuts off as many characters as the prefix has.
const QString kPrefissoPagina = QStringLiteral("ADVOFFICEPAGE_");

// The text doubles as the tooltip; size and position come later from BarraMenuResize.
QToolButton* bottoneBarra(QWidget* parent, const char* nome, const QString& testo) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(nome));
    b->setText(testo);
    b->setToolTip(testo);
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    return b;
}

// The window of a sheet made on the fly: the sheet's tab alone, the rows written inside the
// editor's own transaction, shown modally; the answer says whether the sheet was kept.
int finestraAlVolo(const QString& scheda, kv::MemTable& TScheda1) {
    // Only one window is tracked, so any open one is closed first, which runs its own closeEvent
    // and any question it asks.
    if (WSchedeSconto) {
        WSchedeSconto->close();
        WSchedeSconto = nullptr;
    }
    auto* w = new TWSchedeSconto(nullptr);
    WSchedeSconto = w;
    // With PerformOnShow false, FormShow only refreshes the editor and closeEvent asks whether to
    // save.
    w->PerformOnShow = false;
    // CreaLinguetta refuses an empty, invalid or duplicate name; Tag 1 makes closeEvent finalize
    // with modo 0 without asking, and the caller gets -1.
    if (!w->CreaLinguetta(scheda, false)) {
        w->Tag = 1;
        w->close();
        return -1;
    }
    // Hiding the "+" tab keeps the user on this one sheet.
    w->PaginaPrinc->setTabVisible(w->PaginaPrinc->indexOf(w->AdvOfficePage1), false);
    w->PaginaPrinc->setCurrentIndex(w->IndiceLinguetta(scheda));
    // If the tab change did not build an editor, it is built here directly, so FFF exists before
    // the rows are written.
    if (!w->FFF) w->PaginaPrincChange();
    w->Pmenu->hide();
    QString errore;
    // The rows go into the editor's own transaction, so they are kept or dropped together with the
    // editor's changes when it is finalized.
    bool ok = w->FFF && w->FFF->AttaccaTransazione(&errore);
    if (ok) ok = kelvara::ScriviSchedaAlVolo(*w->FFF->Transazione, TScheda1, &w->FFF->TLookScontiListino, &errore);
    if (!ok) {
        kv::MessageDlg(QStringLiteral("Impossibile creare la scheda sconti: ") + errore, kv::MsgType::Error, kv::mbOK);
        w->Tag = 1; // closes without the question, rolling back
        w->close();
        return -1;
    }
    // 0 when the user answered No to saving, 1 otherwise; -1 is kept for failures before the
    // window is shown.
    return w->ShowModal() == kv::mrNo ? 0 : 1;
}

// Its constructor runs when the unit is loaded, so the callback is in place before any sheet can
// be made on the fly.
struct Installazione {
    Installazione() { InstallaFinestraSchedaAlVolo(); }
} g_installazione;

} // namespace

void InstallaFinestraSchedaAlVolo() { kelvara::SetFinestraSchedaAlVolo(&finestraAlVolo); }

TWSchedeSconto::TWSchedeSconto(QWidget* AOwner) : QWidget(AOwner, Qt::Window) {
    setObjectName(QStringLiteral("WSchedeSconto"));
    setWindowTitle(QStringLiteral("Schede sconto"));
    // Automatic deletion stays off: closeEvent emits Chiusa first and only then calls deleteLater,
    // so ShowModal can still read ModalResult.
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    Pmenu = new QWidget(this);
    Pmenu->setObjectName(QStringLiteral("Pmenu"));
    Pmenu->setFixedHeight(30);
    BarraMenu = new QWidget(Pmenu);
    BarraMenu->setObjectName(QStringLiteral("BarraMenu"));
    B1 = bottoneBarra(BarraMenu, "B1", QStringLiteral("Prepara tabella scheda sconti/ricarichi"));
    B2 = bottoneBarra(BarraMenu, "B2", QStringLiteral("Reimporta scheda sconti/ricarichi"));
    connect(B1, &QToolButton::clicked, this, [this] { B1Click(); });
    connect(B2, &QToolButton::clicked, this, [this] { B2Click(); });
    // The filters let the window lay out the toolbar buttons again whenever either strip is
    // resized.
    Pmenu->installEventFilter(this);
    BarraMenu->installEventFilter(this);
    v->addWidget(Pmenu);

    PaginaPrinc = new QTabWidget(this);
    PaginaPrinc->setObjectName(QStringLiteral("PaginaPrinc"));
    AdvOfficePage1 = new QWidget;
    AdvOfficePage1->setObjectName(QStringLiteral("AdvOfficePage1"));
    AdvOfficePage1->setProperty("Tag", 100);
    // Both stay hidden and only hold data for Chiedi: the list of groups and the last sheet name
    // typed.
    ChiediTipo2 = new QComboBox(AdvOfficePage1);
    ChiediTipo2->setObjectName(QStringLiteral("ChiediTipo2"));
    ChiediTipo2->hide();
    ChiediTipo3 = new QLineEdit(AdvOfficePage1);
    ChiediTipo3->setObjectName(QStringLiteral("ChiediTipo3"));
    ChiediTipo3->hide();
    // The "+" tab is added first; every sheet tab is inserted in front of it, so it stays last.
    PaginaPrinc->addTab(AdvOfficePage1, QStringLiteral("+"));
    PaginaPrinc->setTabToolTip(0, QStringLiteral("Clicca qui per creare una nuova scheda sconto"));
    connect(PaginaPrinc, &QTabWidget::currentChanged, this, [this](int i) { correnteCambiata(i); });
    // tabBarClicked fires even for the current tab. The name prompt is delayed by one event-loop
    // pass so that correnteCambiata has already switched back to the previous tab.
    connect(PaginaPrinc, &QTabWidget::tabBarClicked, this, [this](int i) {
        if (PaginaPrinc->widget(i) == AdvOfficePage1)
            QTimer::singleShot(0, this, [this, i] { PaginaPrincTabClick(i); });
    });
    v->addWidget(PaginaPrinc, 1);
    resize(934, 436);
    kv::centraSulloSchermo(*this);
    FormCreate();
}

TWSchedeSconto::~TWSchedeSconto() {
    if (WSchedeSconto == this) WSchedeSconto = nullptr;
}

// The style is applied only when DMQuillon exists; the flags are set back to the values used by a
// normal, non-modal window.
void TWSchedeSconto::FormCreate() {
    if (DMQuillon)
        kv::SettaGrafica(this, DMQuillon->Stile_1, DMQuillon->Stile_2, DMQuillon->Stile_3, DMQuillon->Stile_4,
                         DMQuillon->Stile_5);
    FFF = nullptr;
    PerformOnShow = true;
    Tag = 0;
}

// Only watches the resizes; it never consumes an event, so the strips still handle their own
// resizes.
bool TWSchedeSconto::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::Resize) {
        if (watched == Pmenu) PmenuResize();
        else if (watched == BarraMenu) BarraMenuResize();
    }
    return QWidget::eventFilter(watched, e);
}

// BarraMenu reaches 2 px past each side of Pmenu and is as tall as Pmenu.
void TWSchedeSconto::PmenuResize() { BarraMenu->setGeometry(-2, 0, Pmenu->width() + 4, Pmenu->height()); }

void TWSchedeSconto::BarraMenuResize() {
    int visibili = 0;
    for (QToolButton* b : {B1, B2})
        if (!b->isHidden()) ++visibili;
    if (visibili == 0) return;
    // The width is shared among the visible buttons: at 600 px with both visible, quota is 300, so
    // B1 covers x 2..299 and B2 covers x 301..598.
    const int quota = BarraMenu->width() / visibili;
    B1->setGeometry(2, 0, quota - 2, BarraMenu->height());
    B2->setGeometry(quota + 1, 0, quota - 2, BarraMenu->height());
}

// Returns empty for null and for the "+" page, which is how callers tell a sheet tab from the
// other one.
QString TWSchedeSconto::nomeDiPagina(const QWidget* page) const {
    if (!page || page == AdvOfficePage1) return {};
    return page->objectName().mid(kPrefissoPagina.size());
}

// A linear scan that includes hidden tabs, so a hidden sheet's index is still found.
int TWSchedeSconto::IndiceLinguetta(const QString& nome) const {
    for (int i = 0; i < PaginaPrinc->count(); ++i)
        if (PaginaPrinc->widget(i) != AdvOfficePage1 && nomeDiPagina(PaginaPrinc->widget(i)) == nome) return i;
    return -1;
}

QStringList TWSchedeSconto::Linguette() const {
    QStringList l;
    for (int i = 0; i < PaginaPrinc->count(); ++i)
        if (PaginaPrinc->widget(i) != AdvOfficePage1) l << nomeDiPagina(PaginaPrinc->widget(i));
    return l;
}

QCheckBox* TWSchedeSconto::CasellaLinguetta(const QString& nome) const {
    const int i = IndiceLinguetta(nome);
    // The box is the tab's left-side button set in CreaLinguetta; null when the sheet has no tab.
    return i < 0 ? nullptr : qobject_cast<QCheckBox*>(PaginaPrinc->tabBar()->tabButton(i, QTabBar::LeftSide));
}

bool TWSchedeSconto::CreaLinguetta(const QString& nome, bool silente) {
    try {
        // A name is refused when NomeCompValido would change it, or when a tab for it already
        // exists.
        if (nome.isEmpty() || TDMQuillon::NomeCompValido(nome) != nome || IndiceLinguetta(nome) >= 0) return false;
        auto* page = new QWidget;
        page->setObjectName(kPrefissoPagina + nome);
        auto* l = new QVBoxLayout(page);
        l->setContentsMargins(0, 0, 0, 0);
        // Inserting a tab can change the current index; the flag stops that change from building
        // an editor.
        cambiando_ = true;
        // The new-sheet tab stays the last one.
        const int idx = PaginaPrinc->insertTab(PaginaPrinc->indexOf(AdvOfficePage1), page, nome);
        cambiando_ = false;
        auto* cb = new QCheckBox(PaginaPrinc->tabBar());
        cb->setObjectName(QStringLiteral("CHECK_") + nome);
        PaginaPrinc->tabBar()->setTabButton(idx, QTabBar::LeftSide, cb);
        // A tab created silently is hidden and keeps an unchecked box; otherwise the box shows
        // whether the sheet is in TMemSchedeAttive, which is opened if needed.
        if (silente) {
            PaginaPrinc->setTabVisible(idx, false);
        } else if (Selezione) {
            kv::MemTable& attive = Selezione->TMemSchedeAttive;
            if (!attive.isOpen()) attive.open();
            cb->setChecked(attive.locate(QStringLiteral("IDSCHEDA"), nome));
        }
        // The sheet name is captured by value and the box is looked up again on each click,
        // because tab indexes shift as tabs are added or removed.
        connect(cb, &QCheckBox::clicked, this, [this, nome](bool on) { PaginaPrincTabCheckBoxClick(nome, on); });
        return true;
    } catch (const std::exception&) {
        // The flag is reset so that a failed insertion does not leave later tab changes ignored.
        cambiando_ = false;
        return false;
    }
}

// cosa 0 asks for a group and 1 for a sheet name; any other value, or a cancelled prompt, gives an
// empty string.
QString TWSchedeSconto::Chiedi(int cosa) {
    kv::InputRequest r;
    if (cosa == 0) {
        // The groups are loaded here only if FormShow has not already filled the list.
        if (ChiediTipo2->count() == 0 && DMQuillon && DMQuillon->Connessione) {
            QStringList g;
            CaricaListaDaQuery(QStringLiteral("Select distinct GRUPPO as GGG from ELENCOLIS order by GRUPPO"),
                               *DMQuillon->Connessione, g, nullptr, QStringLiteral("GGG"));
            ChiediTipo2->addItems(g);
        }
        QStringList voci;
        for (int i = 0; i < ChiediTipo2->count(); ++i) voci << ChiediTipo2->itemText(i);
        r.instruction = QStringLiteral("Seleziona un listino (gruppo):");
        r.title = QStringLiteral("Scelta listino");
        r.kind = kv::InputKind::Choice;
        r.initial = voci;
        const std::optional<QVariant> a = kv::askInput(r);
        if (!a) return {};
        const QString scelta = a->toString();
        // Text that is not one of the listed groups is treated as no choice.
        return voci.contains(scelta) ? scelta : QString();
    }
    if (cosa == 1) {
        r.instruction = QStringLiteral("Codice/Denominazione scheda:");
        r.title = QStringLiteral("Richiesta codice/denominazione scheda");
        r.kind = kv::InputKind::Text;
        r.initial = ChiediTipo3->text();
        const std::optional<QVariant> a = kv::askInput(r);
        if (!a) return {};
        // The raw answer is kept and offered again next time; the caller gets it trimmed.
        ChiediTipo3->setText(a->toString());
        return a->toString().trimmed();
    }
    return {};
}

// FFF is cleared before FinalizeFrame so that a tab change set off during finalizing sees no
// editor. An exception is swallowed, so the frame is still detached and deleted.
void TWSchedeSconto::liberaEditor(int modo) {
    if (!FFF) return;
    TFramePersonalizzaSconti* f = FFF;
    FFF = nullptr;
    try {
        f->FinalizeFrame(modo);
    } catch (const std::exception&) {
    }
    f->hide();
    f->setParent(nullptr);
    f->deleteLater();
}

void TWSchedeSconto::PaginaPrincChange() {
    // The old editor is always finalized with modo 1 first, even when the new current tab is "+".
    liberaEditor(1);
    QWidget* page = PaginaPrinc->currentWidget();
    const QString nome = nomeDiPagina(page);
    if (nome.isEmpty()) return;
    // Remembered so that correnteCambiata can return to this tab when "+" is selected.
    ultimoIndice_ = PaginaPrinc->currentIndex();
    // Built inside the page's layout; InitFrame runs before the first BRefresciaClick loads its
    // rows.
    FFF = new TFramePersonalizzaSconti(page);
    FFF->setObjectName(QStringLiteral("FRAME_") + nome);
    FFF->IDSCHEDA = nome;
    page->layout()->addWidget(FFF);
    FFF->InitFrame();
    FFF->BRefresciaClick();
}

void TWSchedeSconto::correnteCambiata(int index) {
    // Tab changes made by the code itself, under cambiando_, are ignored.
    if (cambiando_) return;
    if (PaginaPrinc->widget(index) == AdvOfficePage1) {
        // The new-sheet tab never becomes the active one.
        cambiando_ = true;
        // Goes back to the last sheet tab, if it is still in range; the editor is not rebuilt
        // because cambiando_ is set.
        if (ultimoIndice_ >= 0 && ultimoIndice_ < PaginaPrinc->count() && ultimoIndice_ != index)
            PaginaPrinc->setCurrentIndex(ultimoIndice_);
        cambiando_ = false;
        return;
    }
    PaginaPrincChange();
}

void TWSchedeSconto::PaginaPrincTabClick(int index) {
    if (PaginaPrinc->widget(index) != AdvOfficePage1) return;
    QString nome = Chiedi(1);
    if (nome.isEmpty()) return;
    // A positive result from ControllaNomeScheda means the name has characters that are not
    // allowed.
    if (TFramePersonalizzaSconti::ControllaNomeScheda(nome) > 0) {
        kv::MessageDlg(QStringLiteral("Codice contenente caratteri non validi."), kv::MsgType::Error, kv::mbOK);
        return;
    }
    // Uppercased only after the check, so "abc" is checked as typed and then looked up and stored
    // as "ABC".
    nome = nome.toUpper();
    if (!DMQuillon || !DMQuillon->Connessione) return;
    QVariant n;
    int righe = 0;
    // If the count query fails, the function returns with no message.
    if (!LeggiValoreSQL(QStringLiteral("Select count(*) as N from SCHEDESCONTO where IDSCHEDA=:A"),
                        *DMQuillon->Connessione, QStringLiteral("N"), nullptr, n, righe,
                        {{QStringLiteral("A"), nome}}))
        return;
    if (n.toInt() > 0 || IndiceLinguetta(nome) >= 0) {
        kv::MessageDlg(QStringLiteral("Scheda sconto già inserita. Codice non valido."), kv::MsgType::Error, kv::mbOK);
        return;
    }
    // Making the tab current goes through correnteCambiata, which builds its editor.
    if (CreaLinguetta(nome, false)) PaginaPrinc->setCurrentIndex(IndiceLinguetta(nome));
}

void TWSchedeSconto::PaginaPrincTabCheckBoxClick(const QString& nome, bool checked) {
    QCheckBox* cb = CasellaLinguetta(nome);
    // Without Selezione a click cannot be stored, so the box is simply unchecked again.
    if (!Selezione) {
        if (cb) cb->setChecked(false);
        return;
    }
    kv::MemTable& attive = Selezione->TMemSchedeAttive;
    try {
        if (!attive.isOpen()) attive.open();
        const bool presente = attive.locate(QStringLiteral("IDSCHEDA"), nome.trimmed());
        // Only a sheet that is being added is checked against NomeSchedaUsabileInCampi; unchecking
        // always removes the sheet.
        if (checked && !presente && !NomeSchedaUsabileInCampi(nome.trimmed())) {
            // Its values would become fields named after it: such a sheet cannot be activated.
            kv::MessageDlg(QStringLiteral("La scheda sconti \"%1\" ha un nome non valido (ammessi lettere, cifre e "
                                          "\"_\", senza una cifra all'inizio).\rNon è possibile attivarla.")
                               .arg(nome.trimmed()),
                           kv::MsgType::Error, kv::mbOK);
        } else if (checked && !presente) {
            attive.append();
            attive.setValue(QStringLiteral("IDSCHEDA"), nome.trimmed());
            attive.post();
        } else if (!checked && presente) {
            attive.deleteRecord();
        }
    } catch (const std::exception&) {
        // A record that was half added is cancelled, so the table goes back to browsing.
        if (attive.state() != kv::MemTable::State::Browse && attive.isOpen()) attive.cancel();
    }
    // The box ends up showing what the table holds, so a refused or failed change leaves it as it
    // was.
    if (cb) cb->setChecked(attive.isOpen() && attive.locate(QStringLiteral("IDSCHEDA"), nome.trimmed()));
}

// The tab is hidden under cambiando_, so its editor stays and is not rebuilt.
void TWSchedeSconto::NascondiLinguettaAttiva() {
    const int i = PaginaPrinc->currentIndex();
    if (i < 0 || PaginaPrinc->widget(i) == AdvOfficePage1) return;
    cambiando_ = true;
    PaginaPrinc->setTabVisible(i, false);
    cambiando_ = false;
}

// Makes the first visible sheet tab current and rebuilds its editor; if there is none, the editor
// is only freed.
void TWSchedeSconto::AttivaPrimaLinguetta() {
    for (int i = 0; i < PaginaPrinc->count(); ++i) {
        if (PaginaPrinc->widget(i) == AdvOfficePage1 || !PaginaPrinc->isTabVisible(i)) continue;
        cambiando_ = true;
        PaginaPrinc->setCurrentIndex(i);
        cambiando_ = false;
        PaginaPrincChange();
        return;
    }
    liberaEditor(1);
}

void TWSchedeSconto::RimuoviLinguetta(const QString& nome) {
    const int i = IndiceLinguetta(nome);
    if (i < 0) return;
    QWidget* page = PaginaPrinc->widget(i);
    // The editor is finalized while its page still exists; the page itself is deleted later.
    if (FFF && FFF->parentWidget() == page) liberaEditor(1);
    cambiando_ = true;
    PaginaPrinc->removeTab(i);
    cambiando_ = false;
    page->deleteLater();
    AttivaPrimaLinguetta();
}

void TWSchedeSconto::FormShow() {
    // The modal window made on the fly already has its tab, so showing it only refreshes the
    // editor.
    if (!PerformOnShow) {
        if (FFF) FFF->BRefresciaClick();
        return;
    }
    if (!DMQuillon || !DMQuillon->Connessione) return;
    kv::SqlDatabase& db = *DMQuillon->Connessione;
    QStringList g;
    CaricaListaDaQuery(QStringLiteral("Select distinct GRUPPO as GGG from ELENCOLIS order by GRUPPO"), db, g, nullptr,
                       QStringLiteral("GGG"));
    ChiediTipo2->clear();
    ChiediTipo2->addItems(g);
    QStringList schede;
    // DEFAULT comes first, then the other sheets in name order; names starting with "__" get no
    // tab.
    CaricaListaDaQuery(QStringLiteral("Select distinct IDSCHEDA from SCHEDESCONTO where IDSCHEDA='DEFAULT' order by "
                                      "IDSCHEDA"),
                       db, schede, nullptr, QStringLiteral("IDSCHEDA"));
    QStringList altre;
    CaricaListaDaQuery(QStringLiteral("Select distinct IDSCHEDA from SCHEDESCONTO where IDSCHEDA<>'DEFAULT' order by "
                                      "IDSCHEDA"),
                       db, altre, nullptr, QStringLiteral("IDSCHEDA"));
    for (const QString& s : altre)
        if (!s.startsWith(QLatin1String("__"))) schede << s;
    for (const QString& s : schede) CreaLinguetta(s, false);
    // More than one tab means at least one sheet tab besides "+". With tabs DEFAULT, A, + and "+"
    // current, index 0 becomes current and its editor is built.
    if (PaginaPrinc->count() > 1) {
        cambiando_ = true;
        if (PaginaPrinc->currentWidget() == AdvOfficePage1) PaginaPrinc->setCurrentIndex(0);
        cambiando_ = false;
        PaginaPrincChange();
    }
}

void TWSchedeSconto::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // FormShow runs on the first show only; later shows do nothing.
    if (mostrata_) return;
    mostrata_ = true;
    FormShow();
}

void TWSchedeSconto::keyPressEvent(QKeyEvent* e) {
    // Only a bare Escape closes the window; Escape with a modifier goes to the base class.
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        e->accept();
        close();
        return;
    }
    QWidget::keyPressEvent(e);
}

void TWSchedeSconto::closeEvent(QCloseEvent* e) {
    // A second close request is accepted right away, so the editor is not finalized twice.
    if (chiusa_) {
        e->accept();
        return;
    }
    int modo = 1;
    ModalResult = kv::mrYes;
    // Tag other than 0 means close without asking and with modo 0. The window made on the fly
    // asks, and No gives mrNo with modo 0. A normal window finalizes with modo 1 and answers
    // mrYes.
    if (Tag != 0) {
        modo = 0;
    } else if (!PerformOnShow) {
        if (kv::MessageDlg(QStringLiteral("Salvare le impostazioni della SCHEDA PERSONALIZZATA?"),
                           kv::MsgType::Confirmation, kv::mbYesNo) == kv::mrNo) {
            ModalResult = kv::mrNo;
            modo = 0;
        }
    }
    liberaEditor(modo);
    chiusa_ = true;
    if (WSchedeSconto == this) WSchedeSconto = nullptr;
    e->accept();
    // Emitted before deleteLater, so ShowModal's loop reads ModalResult while the object still
    // exists.
    emit Chiusa(); // wakes a modal loop at once; the object goes later
    deleteLater();
}

int TWSchedeSconto::ShowModal() {
    setWindowModality(Qt::ApplicationModal);
    // The QPointer protects the result read in case the window has already been deleted.
    QPointer<TWSchedeSconto> io(this);
    int esito = kv::mrYes;
    QEventLoop loop;
    connect(this, &TWSchedeSconto::Chiusa, &loop, [&] {
        if (io) esito = io->ModalResult;
        loop.quit();
    });
    show();
    // If the window closed during show(), Chiusa has already been sent, so the loop is skipped and
    // the result is read directly.
    if (!chiusa_) loop.exec();
    else if (io) esito = io->ModalResult;
    return esito;
}

// --- the sheet's workbook -----------------------------------------------------------------------

void TWSchedeSconto::B1Click() {
    if (!DMQuillon || !DMQuillon->Connessione) return;
    // The sheet name is asked first and uppercased, then the group; an empty answer to either
    // stops here.
    const QString scheda = Chiedi(1).toUpper();
    if (scheda.isEmpty()) return;
    const QString gruppo = Chiedi(0);
    if (gruppo.isEmpty()) return;
    // Pending edits are posted; if posting fails, they are discarded, so the table is built from
    // the stored rules.
    if (FFF && !FFF->PostaModifiche()) FFF->BAnnullaClick();
    kelvara::TTabellaSconti t(*DMQuillon->Connessione);
    QString errore;
    {
        // The wait cursor is restored before any error is shown; an empty error with an incomplete
        // table means stop with no message.
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        const bool completa = t.PreparaTabSconti(scheda, gruppo, this, &errore);
        QGuiApplication::restoreOverrideCursor();
        if (!completa) {
            if (!errore.isEmpty()) kv::MessageDlg(errore, kv::MsgType::Error, kv::mbOK);
            return;
        }
    }
    const QString cartella = DMQuillon->PRGDIR;
    const QString out = kelvara::FileTabellaSconti(cartella, scheda, gruppo);
    const QString copia = kelvara::FileCopiaTabellaSconti(cartella, scheda, gruppo);
    const QString templ = kelvara::FileTemplateTabellaSconti(cartella);
    kv::ProgressWindow* pb = nullptr;
    ApriGauge(pb, this, 1, QStringLiteral("Apertura foglio di calcolo..."), false);
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // Closes the gauge and the cursor; it is called on every exit path after this point.
    auto fine = [&] {
        ChiudiGauge(pb);
        QGuiApplication::restoreOverrideCursor();
    };
    // An existing workbook is copied to the copy file before it is removed, so the last one is not
    // lost.
    if (QFile::exists(out)) {
        kv::MessageDlg(QStringLiteral("Il file: \r") + out + QStringLiteral("\r") + QStringLiteral("è già esistente.") +
                           QStringLiteral("\r") +
                           QStringLiteral("Verrà creata una copia automaticamente con il simbolo _ anteposto."),
                       kv::MsgType::Information, kv::mbOK);
        kv::copyAsExport(out, copia);
    }
    if (!QFile::exists(templ)) {
        fine();
        kv::MessageDlg(QStringLiteral("Template esportazione non trovato.\rImpossibile proseguire nell'operazione."),
                       kv::MsgType::Error, kv::mbOK);
        return;
    }
    // The old file is removed so that ScriviFoglio writes a new workbook from the template.
    kv::removeFileGuarded(out);
    errore = t.ScriviFoglio(templ, out);
    fine();
    if (!errore.isEmpty()) {
        kv::MessageDlg(errore, kv::MsgType::Error, kv::mbOK);
        return;
    }
    if (ApriDocumento) ApriDocumento(out);
}

void TWSchedeSconto::B2Click() {
    if (!DMQuillon || !DMQuillon->Connessione) return;
    QString nf;
    // The import stops when the file dialog is cancelled or returns no file.
    if (!ChiediFileOrigine(DMQuillon->PRGDIR, QStringLiteral("*sconti*.xls"),
                           QStringLiteral("Seleziona scheda sconti da importare:"), true,
                           QStringLiteral("File MS Excel"), QStringLiteral("*.xls"), nf) ||
        nf.isEmpty())
        return;
    // The editor's pending edit and transaction go first.
    if (FFF) FFF->FinalizeFrame(1);
    // The import error is shown first, then the warning that lists the rejected rows.
    const kelvara::EsitoImportaXLS e = kelvara::ImportaDaXLS(*DMQuillon->Connessione, nf, this);
    if (!e.errore.isEmpty()) kv::MessageDlg(e.errore, kv::MsgType::Error, kv::mbOK);
    // Rows left out are never left out silently.
    const QString scartate = kelvara::MessaggioScartateXLS(e);
    if (!scartate.isEmpty()) kv::MessageDlg(scartate, kv::MsgType::Warning, kv::mbOK);
    // Without a sheet name there is no tab to show.
    if (e.scheda.isEmpty()) return;
    // A missing tab is created, and a hidden one is shown. If it is already current there is no
    // currentChanged, so the editor is refreshed directly; otherwise making it current rebuilds
    // the editor.
    if (IndiceLinguetta(e.scheda) < 0) CreaLinguetta(e.scheda, false);
    const int i = IndiceLinguetta(e.scheda);
    if (i >= 0) {
        PaginaPrinc->setTabVisible(i, true);
        if (PaginaPrinc->currentIndex() == i) {
            if (FFF) FFF->BRefresciaClick();
        } else {
            PaginaPrinc->setCurrentIndex(i);
        }
    }
    // Sends a notice to the window registered under kClasseAvvisoListini.
    InviaMessaggioFinestra(QLatin1String(kClasseAvvisoListini), WM_AVVISO_LISTINI_OFFSET, 1);
}
