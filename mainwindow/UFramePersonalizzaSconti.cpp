// The rule editor of a discount sheet: the memory tables' fields, the construction of the grid,
// the detail page and the toolbar, the layout of the toolbar's buttons.
#include "mainwindow/UFramePersonalizzaSconti.h"

#include "database/UDMQuillon.h"
#include "mainwindow/UFramePersonalizzaSconti_Comune.h"
#include "mainwindow/USchedeSconto.h"
#include "platform/gui/GridModel.h"
#include "platform/gui/ColumnWidths.h"
#include "platform/gui/GridView.h"
#include "platform/gui/Theme.h"
#include "platform/sys/MessageDlg.h"
#include "platform/text/ItFormat.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

using kv::FieldDef;
using kv::FieldType;

namespace {

const QString kFormato = QStringLiteral("#,##0.00");

std::vector<FieldDef> campiQuerySco() {
    std::vector<FieldDef> c;
    // Adds a Float field; the display format is applied unless formato is false, as for RIC4 and
    // RIC5, which also get no label.
    auto num = [&](const QString& n, const QString& label, bool formato = true) {
        FieldDef f = FieldDef::of(n, FieldType::Float, label);
        if (formato) f.displayFormat = kFormato;
        c.push_back(f);
    };
    c.push_back(FieldDef::of(QStringLiteral("ID"), FieldType::LargeInt, QStringLiteral("ID scheda")));
    // The sheet's identifier is the one required field of the rule table.
    FieldDef id = FieldDef::str(QStringLiteral("IDSCHEDA"), 25);
    id.required = true;
    c.push_back(id);
    c.push_back(FieldDef::str(QStringLiteral("LISTINO"), 50, QStringLiteral("Listino (gruppo)")));
    c.push_back(FieldDef::str(QStringLiteral("SIGLA"), 5, QStringLiteral("Sigla")));
    c.push_back(FieldDef::str(QStringLiteral("FAMSCO"), 18, QStringLiteral("Fam. sconto")));
    c.push_back(FieldDef::str(QStringLiteral("FAMSTAT"), 18, QStringLiteral("Fam. stat.")));
    c.push_back(FieldDef::str(QStringLiteral("ARTICOLO"), 50, QStringLiteral("Articolo")));
    for (int i = 1; i <= 5; ++i) num(QStringLiteral("SC%1").arg(i), QStringLiteral("sc. %1").arg(i));
    num(QStringLiteral("SCACC"), QStringLiteral("base acc."));
    c.push_back(FieldDef::str(QStringLiteral("SUBSTBASE"), 1, QStringLiteral("sovrascrivi base")));
    for (int i = 1; i <= 5; ++i) num(QStringLiteral("SCE%1").arg(i), QStringLiteral("extra %1").arg(i));
    num(QStringLiteral("SCEACC"), QStringLiteral("extra (accorp.)"));
    c.push_back(FieldDef::str(QStringLiteral("SUBSTEXTRA"), 1, QStringLiteral("sovrascrivi extra")));
    for (int i = 1; i <= 3; ++i) num(QStringLiteral("RIC%1").arg(i), QStringLiteral("ricarico %1").arg(i));
    num(QStringLiteral("RICACC"), QStringLiteral("ric. accorp."));
    num(QStringLiteral("RIC4"), QString(), false);
    num(QStringLiteral("RIC5"), QString(), false);
    // KEYSCONTI and SCONTILIS are calculated fields, filled by QueryScoCalcFields through
    // onCalcFields rather than stored with the row.
    FieldDef k = FieldDef::str(QStringLiteral("KEYSCONTI"), 250);
    k.calculated = true;
    c.push_back(k);
    FieldDef s = FieldDef::str(QStringLiteral("SCONTILIS"), 100);
    s.calculated = true;
    c.push_back(s);
    return c;
}

QToolButton* bottone(QWidget* parent, const char* nome, const QString& testo, const QString& suggerimento = {}) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(nome));
    b->setText(testo);
    // Without a separate hint, the tooltip repeats the button's text.
    b->setToolTip(suggerimento.isEmpty() ? testo : suggerimento);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return b;
}

} // namespace

TFramePersonalizzaSconti::TFramePersonalizzaSconti(QWidget* AOwner)
    : QWidget(AOwner), QuerySco(QStringLiteral("QuerySco")), TLookScontiListino(QStringLiteral("TLookScontiListino")) {
    // Fields are set before the callbacks are attached, and the widgets are built last, so the
    // grid model is created over a table whose fields already exist.
    QuerySco.setFields(campiQuerySco());
    QuerySco.onCalcFields = [this](kv::MemTable& T) { QueryScoCalcFields(T); };
    // Every post and delete of a rule row passes first through scriviRiga or cancellaRiga.
    QuerySco.beforePost = [this](kv::MemTable& T) { scriviRiga(T); };
    QuerySco.beforeDelete = [this](kv::MemTable& T) { cancellaRiga(T); };
    // The lookup table's key has the same name and length (250) as the calculated KEYSCONTI of the
    // rules.
    TLookScontiListino.setFields({FieldDef::str(QStringLiteral("KEYSCONTI"), 250),
                                  FieldDef::str(QStringLiteral("ScontiListino"), 100)});
    costruisci();
}

TFramePersonalizzaSconti::~TFramePersonalizzaSconti() {
    // A transaction still open at this point was neither kept nor dropped: drop it.
    if (Transazione && Transazione->inTransaction()) Transazione->rollback();
    // Member tables such as QuerySco are destroyed before the QWidget destructor deletes the child
    // grid and its model, so the grid is detached from the model here, while everything still
    // exists.
    if (GrigliaSco) GrigliaSco->setGridModel(nullptr);
}

// --- construction -----------------------------------------------------------------------------

void TFramePersonalizzaSconti::costruisci() {
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    PaginaPrinc = new QTabWidget(this);
    PaginaPrinc->setObjectName(QStringLiteral("PaginaPrinc"));
    AdvOfficePage1 = new QWidget;
    AdvOfficePage1->setObjectName(QStringLiteral("AdvOfficePage1"));
    auto* p1 = new QVBoxLayout(AdvOfficePage1);
    p1->setContentsMargins(2, 2, 2, 2);
    // The grid is created as a child of the first page, so the page must exist first; the popup
    // menu is attached to it further down.
    costruisciGriglia();
    p1->addWidget(GrigliaSco, 1);
    PB = new QProgressBar(AdvOfficePage1);
    PB->setObjectName(QStringLiteral("PB"));
    PB->setFormat(QStringLiteral("CARICAMENTO..."));
    PB->setTextVisible(true);
    // The progress bar stays hidden and is shown only while a load runs elsewhere.
    PB->hide();
    p1->addWidget(PB);
    PaginaPrinc->addTab(AdvOfficePage1, QStringLiteral("Elenco regole scheda"));
    AdvOfficePage2 = costruisciDettaglio();
    PaginaPrinc->addTab(AdvOfficePage2, QStringLiteral("Dettaglio della regola"));
    v->addWidget(PaginaPrinc, 1);
    connect(PaginaPrinc, &QTabWidget::currentChanged, this, [this] { PaginaPrincChange(); });

    PMenu = new QWidget(this);
    PMenu->setObjectName(QStringLiteral("PMenu"));
    // 27 pixels is a 23-pixel button plus a 2-pixel margin above and below, matching the geometry
    // in PMenuResize.
    PMenu->setFixedHeight(27);
    BNuova = bottone(PMenu, "BNuova", QStringLiteral("Nuova regola"));
    BSalva = bottone(PMenu, "BSalva", QStringLiteral("Conferma"));
    BAnnulla = bottone(PMenu, "BAnnulla", QStringLiteral("Annulla"));
    BCancella = bottone(PMenu, "BCancella", QStringLiteral("Cancella regola"));
    BRefrescia = bottone(PMenu, "BRefrescia", QStringLiteral("\u21bb"), QStringLiteral("Refresh elenco"));
    BCancellaTutto = bottone(PMenu, "BCancellaTutto", QStringLiteral("\u2716"), QStringLiteral("Cancella l'intera scheda"));
    connect(BNuova, &QToolButton::clicked, this, [this] { BNuovaClick(); });
    connect(BSalva, &QToolButton::clicked, this, [this] { BSalvaClick(); });
    connect(BAnnulla, &QToolButton::clicked, this, [this] { BAnnullaClick(); });
    connect(BCancella, &QToolButton::clicked, this, [this] { BCancellaClick(); });
    connect(BRefrescia, &QToolButton::clicked, this, [this] { BRefresciaClick(); });
    connect(BCancellaTutto, &QToolButton::clicked, this, [this] { BCancellaTuttoClick(); });
    // The frame filters the toolbar's events so that each resize repositions its buttons.
    PMenu->installEventFilter(this);
    v->addWidget(PMenu);

    PopupGriglia = new QMenu(this);
    Rinominascheda1 = PopupGriglia->addAction(QStringLiteral("Rinomina scheda"));
    Rinominascheda1->setObjectName(QStringLiteral("Rinominascheda1"));
    connect(Rinominascheda1, &QAction::triggered, this, [this] { Rinominascheda1Click(); });
    GrigliaSco->setPopupMenu(PopupGriglia);

    // A move to another row first fills the detail page, then updates the state; edits of a row
    // and a reset of all rows only update the state.
    connect(&QuerySco, &kv::MemTable::currentRowChanged, this, [this] {
        caricaDettaglio();
        DSScoStateChange();
    });
    connect(&QuerySco, &kv::MemTable::rowChanged, this, [this] { DSScoStateChange(); });
    connect(&QuerySco, &kv::MemTable::rowsReset, this, [this] { DSScoStateChange(); });
}

void TFramePersonalizzaSconti::costruisciGriglia() {
    GrigliaSco = new kv::GridView(AdvOfficePage1);
    GrigliaSco->setObjectName(QStringLiteral("GrigliaSco"));
    // The grid model reads QuerySco directly and is owned by the grid widget.
    GView = new kv::GridModel(&QuerySco, GrigliaSco);
    GView->setObjectName(QStringLiteral("GView"));
    GrigliaSco->setGridModel(GView);
    GrigliaSco->setEmptyText(QStringLiteral("Nessuna regola impostata"));
    GrigliaSco->setHeaderHeight(20);
    GrigliaSco->setRowIndicatorWidth(12);
    GrigliaSco->setBoldFocusedRow(true);
    GrigliaSco->setSelectionMode(QAbstractItemView::NoSelection);
    struct Col {
        const char* campo;
        const char* titolo;
        bool visibile;
    };
    // A null title passes an empty caption to createColumn; columns marked false are created but
    // hidden.
    static const Col colonne[] = {
        {"LISTINO", nullptr, true},  {"SIGLA", nullptr, true},     {"FAMSCO", nullptr, true},
        {"FAMSTAT", nullptr, true},  {"ARTICOLO", nullptr, true},  {"SCONTILIS", "Da Listino", false},
        {"SC1", nullptr, false},     {"SC2", nullptr, false},      {"SC3", nullptr, false},
        {"SC4", nullptr, false},     {"SC5", nullptr, false},      {"SCACC", nullptr, true},
        {"SUBSTBASE", "sost. base", true}, {"SCE1", nullptr, false}, {"SCE2", nullptr, false},
        {"SCE3", nullptr, false},    {"SCE4", nullptr, false},     {"SCE5", nullptr, false},
        {"SCEACC", nullptr, true},   {"SUBSTEXTRA", "sost. extra", true}, {"RIC1", nullptr, false},
        {"RIC2", nullptr, false},    {"RIC3", nullptr, false},     {"RIC4", "ricarico 4", false},
        {"RIC5", "ricarico 5", false}, {"RICACC", nullptr, true},  {"ID", nullptr, true},
        {"IDSCHEDA", nullptr, true}, {"KEYSCONTI", nullptr, false}};
    // One background is used for discount and markup columns, another for the list's discounts
    // column.
    const QColor sconti(0xFF, 0xF4, 0xD6), pannello(0xE4, 0xEC, 0xF7), testo(Qt::black);
    for (const Col& c : colonne) {
        kv::GridColumn* col = GView->createColumn(QLatin1String(c.campo), c.titolo ? QString::fromUtf8(c.titolo) : QString());
        col->setVisible(c.visibile);
        const QString n = QLatin1String(c.campo);
        // The two substitute flags are check boxes storing S when ticked and N when not.
        if (n == QLatin1String("SUBSTBASE") || n == QLatin1String("SUBSTEXTRA")) {
            col->setKind(kv::GridColumnKind::CheckBox);
            col->setCheckValues(QStringLiteral("S"), QStringLiteral("N"));
        }
        // SC also matches SCONTILIS, which is excluded here and styled on its own below; the
        // remaining SC and RIC columns get the discount background.
        if (n.startsWith(QLatin1String("SC")) || n.startsWith(QLatin1String("RIC"))) {
            if (n != QLatin1String("SCONTILIS")) col->setContentStyle(sconti, testo);
        }
        if (n == QLatin1String("SCONTILIS")) col->setContentStyle(pannello, testo);
        // The single discounts and markups, where the grid edits them, take any percentage.
        if (n.length() <= 4 && n.back().isDigit()) {
            col->setKind(kv::GridColumnKind::SpinBox);
            col->setSpinRange(-9999.99, 9999.99, 2);
        }
        // The grid's default width in this font, never narrower than caption and values need.
        kv::widths::apply(*GrigliaSco, col, 45);
    }
    // A grid edit that the model rejects is reported in an error dialog with the model's text.
    connect(GView, &kv::GridModelBase::editFailed, this, [](const QString& m) {
        kv::MessageDlg(m, kv::MsgType::Error, kv::mbOK);
    });
}

QWidget* TFramePersonalizzaSconti::costruisciDettaglio() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("AdvOfficePage2"));
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(6, 4, 6, 4);
    // Each row of numbers has five edits in columns 0 to 4, a label, a read-only combined value
    // and a calculate button in columns 5 to 7; the tag (0 base, 1 extra, 2 markup) indexes
    // BCalcola and is passed to the button's handler.
    auto numeri = [this](QGroupBox* g, std::array<QLineEdit*, 5>& ed, QLineEdit*& acc, const QString& prefisso,
                         const QString& campoAcc, int tag, QGridLayout* l, int riga) {
        for (int i = 0; i < 5; ++i) {
            ed[size_t(i)] = new QLineEdit(g);
            ed[size_t(i)]->setObjectName(QStringLiteral("Ed%1%2").arg(prefisso).arg(i + 1));
            ed[size_t(i)]->setAlignment(Qt::AlignRight);
            // The edit's field follows from the combined field: SCACC gives SC1 to SC5, SCEACC
            // gives SCE1 to SCE5, anything else RIC1 to RIC5.
            const QString campo = campoAcc == QLatin1String("SCACC")    ? QStringLiteral("SC%1").arg(i + 1)
                                  : campoAcc == QLatin1String("SCEACC") ? QStringLiteral("SCE%1").arg(i + 1)
                                                                        : QStringLiteral("RIC%1").arg(i + 1);
            connect(ed[size_t(i)], &QLineEdit::textEdited, this, [this, campo](const QString& t) {
                bool ok = false;
                // A blank edit writes 0; text that does not parse writes nothing and leaves the
                // field's value as it was.
                const double x = t.trimmed().isEmpty() ? 0.0 : kv::it::parseNumber(t, &ok);
                if (t.trimmed().isEmpty() || ok) campoModificato(campo, x);
            });
            l->addWidget(ed[size_t(i)], riga, i);
        }
        l->addWidget(new QLabel(QStringLiteral("ACCORPATO"), g), riga, 5);
        acc = new QLineEdit(g);
        acc->setObjectName(QStringLiteral("Ed%1Acc").arg(prefisso));
        acc->setReadOnly(true);
        acc->setAlignment(Qt::AlignRight);
        l->addWidget(acc, riga, 6);
        BCalcola[size_t(tag)] = new QToolButton(g);
        BCalcola[size_t(tag)]->setObjectName(QStringLiteral("BCalcola%1").arg(tag));
        BCalcola[size_t(tag)]->setText(QStringLiteral("="));
        BCalcola[size_t(tag)]->setToolTip(QStringLiteral("Calcola"));
        BCalcola[size_t(tag)]->setProperty("tag", tag);
        connect(BCalcola[size_t(tag)], &QToolButton::clicked, this, [this, tag] { EdScAccPropertiesButtonClick(tag); });
        l->addWidget(BCalcola[size_t(tag)], riga, 7);
    };
    // A group of discounts: the box "substitute for the list's discounts", then the numbers.
    auto sconti = [&](const QString& titolo, QCheckBox*& sostituisci, const char* nomeSostituisci,
                      std::array<QLineEdit*, 5>& ed, QLineEdit*& acc, const QString& prefisso, const QString& campoAcc,
                      int tag) {
        auto* g = new QGroupBox(titolo, page);
        auto* l = new QGridLayout(g);
        sostituisci = new QCheckBox(QStringLiteral("Sostituisci agli sconti base sul listino"), g);
        sostituisci->setObjectName(QLatin1String(nomeSostituisci));
        // The check box spans all eight columns of the number row beneath it.
        l->addWidget(sostituisci, 0, 0, 1, 8);
        numeri(g, ed, acc, prefisso, campoAcc, tag, l, 1);
        v->addWidget(g);
    };
    // Base discounts.
    sconti(QStringLiteral(" Sconti base  (1,2,3,4,5)"), CBSubstBase, "CBSubstBase", EdSc, EdScAcc, QStringLiteral("Sc"),
           QStringLiteral("SCACC"), 0);
    // What the rule applies to.
    auto* ga = new QGroupBox(QStringLiteral("Applica a "), page);
    auto* la = new QGridLayout(ga);
    // The combos are editable but never add typed text to their lists; the frame filters their
    // events to react when they lose focus.
    auto combo = [&](QComboBox*& cb, const char* nome, QLabel*& lab, const QString& testo, const QString& campo, int r) {
        lab = new QLabel(testo, ga);
        cb = new QComboBox(ga);
        cb->setObjectName(QLatin1String(nome));
        cb->setEditable(true);
        cb->setInsertPolicy(QComboBox::NoInsert);
        cb->installEventFilter(this);
        // Qt emits currentTextChanged also when code sets the text, so filling the combo writes
        // the field too, unlike the textEdited signal used by the line edits.
        connect(cb, &QComboBox::currentTextChanged, this, [this, campo](const QString& t) {
            campoModificato(campo, t.trimmed());
            CBlistinoPropertiesChange();
        });
        la->addWidget(lab, r, 0);
        la->addWidget(cb, r, 1);
    };
    // The list label is not kept in a member, unlike the other three labels.
    QLabel* lListino = nullptr;
    combo(CBlistino, "CBlistino", lListino, QStringLiteral("LISTINO (GRUPPO):"), QStringLiteral("LISTINO"), 0);
    combo(CBSigla, "CBSigla", LSigla, QStringLiteral("SIGLA:"), QStringLiteral("SIGLA"), 1);
    combo(CBFamSco, "CBFamSco", LFamSco, QStringLiteral("FAM. DI SCONTO (CODICE):"), QStringLiteral("FAMSCO"), 2);
    combo(CBFamStat, "CBFamStat", LFamStat, QStringLiteral("FAM. STATISTICA (CODICE):"), QStringLiteral("FAMSTAT"), 3);
    LArt = new QLabel(QStringLiteral("COD. ART. (PARTICOLARE):"), ga);
    EdArt = new QLineEdit(ga);
    EdArt->setObjectName(QStringLiteral("EdArt"));
    connect(EdArt, &QLineEdit::textEdited, this, [this](const QString& t) {
        campoModificato(QStringLiteral("ARTICOLO"), t.trimmed());
        CBlistinoPropertiesChange();
    });
    la->addWidget(LArt, 4, 0);
    la->addWidget(EdArt, 4, 1);
    v->addWidget(ga);
    // Extra discounts.
    sconti(QStringLiteral(" Sconti extra  (1,2,3,4,5)"), CBSubstExtra, "CBSubstExtra", EdSce, EdSceAcc,
           QStringLiteral("Sce"), QStringLiteral("SCEACC"), 1);
    // Markups.
    auto* gr = new QGroupBox(QStringLiteral(" Parametri di ricarico  (1,2,3,4,5)"), page);
    auto* lr = new QGridLayout(gr);
    // Markups have no substitute box, so their numbers sit on the group's first row.
    numeri(gr, EdRic, EdRicAcc, QStringLiteral("Ric"), QStringLiteral("RICACC"), 2, lr, 0);
    v->addWidget(gr);
    v->addStretch(1);
    // clicked is emitted only for user clicks, not when code sets the check state, so loading a
    // rule does not write the flag.
    connect(CBSubstBase, &QCheckBox::clicked, this, [this](bool on) {
        campoModificato(QStringLiteral("SUBSTBASE"), on ? QStringLiteral("S") : QStringLiteral("N"));
    });
    connect(CBSubstExtra, &QCheckBox::clicked, this, [this](bool on) {
        campoModificato(QStringLiteral("SUBSTEXTRA"), on ? QStringLiteral("S") : QStringLiteral("N"));
    });
    return page;
}

bool TFramePersonalizzaSconti::eventFilter(QObject* watched, QEvent* e) {
    if (watched == PMenu && e->type() == QEvent::Resize) PMenuResize();
    // Losing focus in any of the four combos runs the same exit handler; the event is still passed
    // on, as every event is.
    if (e->type() == QEvent::FocusOut &&
        (watched == CBlistino || watched == CBSigla || watched == CBFamSco || watched == CBFamStat))
        CBlistinoExit();
    return QWidget::eventFilter(watched, e);
}

// BSalva shares its place with BCancella, and BAnnulla with BNuova; which of each pair is visible
// is not decided here. With a width of 600, the pairs start at 355 and 478, each 120 wide, leaving
// 2 pixels at the right edge.
void TFramePersonalizzaSconti::PMenuResize() {
    const int w = PMenu->width();
    for (QToolButton* b : {BNuova, BSalva, BAnnulla, BCancella, BRefrescia, BCancellaTutto}) b->setFixedHeight(23);
    BRefrescia->setGeometry(2, 2, 23, 23);
    BCancellaTutto->setGeometry(2 + 23 + 2, 2, 23, 23);
    BSalva->setGeometry(w - 245, 2, 120, 23);
    BCancella->setGeometry(w - 245, 2, 120, 23);
    BAnnulla->setGeometry(w - 122, 2, 120, 23);
    BNuova->setGeometry(w - 122, 2, 120, 23);
}

// Returns null when the frame's top-level window is not a discount-sheet window.
TWSchedeSconto* TFramePersonalizzaSconti::finestra() const { return qobject_cast<TWSchedeSconto*>(window()); }
