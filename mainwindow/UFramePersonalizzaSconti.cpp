#include "mainwindow/UFramePersonalizzaSconti.h"

#include "database/UDMQuillon.h"
#include "database/UDMQuillon_Sconti.h"
#include "database/UFunzioniUtili_Numeri.h"
#include "database/UFunzioniUtili_Query.h"
#include "database/UFunzioniUtili_Sistema.h"
#include "database/UTabelleListino.h"
#include "mainwindow/USchedeSconto.h"
#include "platform/data/SqlQuery.h"
#include "platform/gui/GridModel.h"
#include "platform/gui/ColumnWidths.h"
#include "platform/gui/GridView.h"
#include "platform/gui/Theme.h"
#include "platform/sys/EventPump.h"
#include "platform/sys/InputDlg.h"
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
#include <stdexcept>

using kv::FieldDef;
using kv::FieldType;
using State = kv::MemTable::State;

namespace {

const QString kFormato = QStringLiteral("#,##0.00");
const QString kDefault = QStringLiteral("DEFAULT");
const char* const kChiavi[] = {"LISTINO", "SIGLA", "FAMSCO", "FAMSTAT", "ARTICOLO"};
// The stored columns after ID, in the order of the statements.
const QStringList& colonneScrittura() {
    static const QStringList c = {"IDSCHEDA", "LISTINO", "SIGLA", "FAMSCO", "FAMSTAT", "ARTICOLO", "SC1", "SC2",
                                  "SC3", "SC4", "SC5", "SCACC", "SUBSTBASE", "SCE1", "SCE2", "SCE3", "SCE4", "SCE5",
                                  "SCEACC", "SUBSTEXTRA", "RIC1", "RIC2", "RIC3", "RIC4", "RIC5", "RICACC"};
    return c;
}

std::vector<FieldDef> campiQuerySco() {
    std::vector<FieldDef> c;
    auto num = [&](const QString& n, const QString& label, bool formato = true) {
        FieldDef f = FieldDef::of(n, FieldType::Float, label);
        if (formato) f.displayFormat = kFormato;
        c.push_back(f);
    };
    c.push_back(FieldDef::of(QStringLiteral("ID"), FieldType::LargeInt, QStringLiteral("ID scheda")));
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
    FieldDef k = FieldDef::str(QStringLiteral("KEYSCONTI"), 250);
    k.calculated = true;
    c.push_back(k);
    FieldDef s = FieldDef::str(QStringLiteral("SCONTILIS"), 100);
    s.calculated = true;
    c.push_back(s);
    return c;
}

QString testoNumero(const QVariant& v) { return v.isNull() ? QString() : kv::it::formatNumber(v.toDouble(), 2); }

QToolButton* bottone(QWidget* parent, const char* nome, const QString& testo, const QString& suggerimento = {}) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(nome));
    b->setText(testo);
    b->setToolTip(suggerimento.isEmpty() ? testo : suggerimento);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return b;
}

} // namespace

TFramePersonalizzaSconti::TFramePersonalizzaSconti(QWidget* AOwner)
    : QWidget(AOwner), QuerySco(QStringLiteral("QuerySco")), TLookScontiListino(QStringLiteral("TLookScontiListino")) {
    QuerySco.setFields(campiQuerySco());
    QuerySco.onCalcFields = [this](kv::MemTable& T) { QueryScoCalcFields(T); };
    QuerySco.beforePost = [this](kv::MemTable& T) { scriviRiga(T); };
    QuerySco.beforeDelete = [this](kv::MemTable& T) { cancellaRiga(T); };
    TLookScontiListino.setFields({FieldDef::str(QStringLiteral("KEYSCONTI"), 250),
                                  FieldDef::str(QStringLiteral("ScontiListino"), 100)});
    costruisci();
}

TFramePersonalizzaSconti::~TFramePersonalizzaSconti() {
    // A transaction still open at this point was neither kept nor dropped: drop it.
    if (Transazione && Transazione->inTransaction()) Transazione->rollback();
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
    costruisciGriglia();
    p1->addWidget(GrigliaSco, 1);
    PB = new QProgressBar(AdvOfficePage1);
    PB->setObjectName(QStringLiteral("PB"));
    PB->setFormat(QStringLiteral("CARICAMENTO..."));
    PB->setTextVisible(true);
    PB->hide();
    p1->addWidget(PB);
    PaginaPrinc->addTab(AdvOfficePage1, QStringLiteral("Elenco regole scheda"));
    AdvOfficePage2 = costruisciDettaglio();
    PaginaPrinc->addTab(AdvOfficePage2, QStringLiteral("Dettaglio della regola"));
    v->addWidget(PaginaPrinc, 1);
    connect(PaginaPrinc, &QTabWidget::currentChanged, this, [this] { PaginaPrincChange(); });

    PMenu = new QWidget(this);
    PMenu->setObjectName(QStringLiteral("PMenu"));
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
    PMenu->installEventFilter(this);
    v->addWidget(PMenu);

    PopupGriglia = new QMenu(this);
    Rinominascheda1 = PopupGriglia->addAction(QStringLiteral("Rinomina scheda"));
    Rinominascheda1->setObjectName(QStringLiteral("Rinominascheda1"));
    connect(Rinominascheda1, &QAction::triggered, this, [this] { Rinominascheda1Click(); });
    GrigliaSco->setPopupMenu(PopupGriglia);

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
    const QColor sconti(0xFF, 0xF4, 0xD6), pannello(0xE4, 0xEC, 0xF7), testo(Qt::black);
    for (const Col& c : colonne) {
        kv::GridColumn* col = GView->createColumn(QLatin1String(c.campo), c.titolo ? QString::fromUtf8(c.titolo) : QString());
        col->setVisible(c.visibile);
        const QString n = QLatin1String(c.campo);
        if (n == QLatin1String("SUBSTBASE") || n == QLatin1String("SUBSTEXTRA")) {
            col->setKind(kv::GridColumnKind::CheckBox);
            col->setCheckValues(QStringLiteral("S"), QStringLiteral("N"));
        }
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
    connect(GView, &kv::GridModelBase::editFailed, this, [](const QString& m) {
        kv::MessageDlg(m, kv::MsgType::Error, kv::mbOK);
    });
}

QWidget* TFramePersonalizzaSconti::costruisciDettaglio() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("AdvOfficePage2"));
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(6, 4, 6, 4);
    auto numeri = [this](QGroupBox* g, std::array<QLineEdit*, 5>& ed, QLineEdit*& acc, const QString& prefisso,
                         const QString& campoAcc, int tag, QGridLayout* l, int riga) {
        for (int i = 0; i < 5; ++i) {
            ed[size_t(i)] = new QLineEdit(g);
            ed[size_t(i)]->setObjectName(QStringLiteral("Ed%1%2").arg(prefisso).arg(i + 1));
            ed[size_t(i)]->setAlignment(Qt::AlignRight);
            const QString campo = campoAcc == QLatin1String("SCACC")    ? QStringLiteral("SC%1").arg(i + 1)
                                  : campoAcc == QLatin1String("SCEACC") ? QStringLiteral("SCE%1").arg(i + 1)
                                                                        : QStringLiteral("RIC%1").arg(i + 1);
            connect(ed[size_t(i)], &QLineEdit::textEdited, this, [this, campo](const QString& t) {
                bool ok = false;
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
    // Base discounts.
    auto* gb = new QGroupBox(QStringLiteral(" Sconti base  (1,2,3,4,5)"), page);
    auto* lb = new QGridLayout(gb);
    CBSubstBase = new QCheckBox(QStringLiteral("Sostituisci agli sconti base sul listino"), gb);
    CBSubstBase->setObjectName(QStringLiteral("CBSubstBase"));
    lb->addWidget(CBSubstBase, 0, 0, 1, 8);
    numeri(gb, EdSc, EdScAcc, QStringLiteral("Sc"), QStringLiteral("SCACC"), 0, lb, 1);
    v->addWidget(gb);
    // What the rule applies to.
    auto* ga = new QGroupBox(QStringLiteral("Applica a "), page);
    auto* la = new QGridLayout(ga);
    auto combo = [&](QComboBox*& cb, const char* nome, QLabel*& lab, const QString& testo, const QString& campo, int r) {
        lab = new QLabel(testo, ga);
        cb = new QComboBox(ga);
        cb->setObjectName(QLatin1String(nome));
        cb->setEditable(true);
        cb->setInsertPolicy(QComboBox::NoInsert);
        cb->installEventFilter(this);
        connect(cb, &QComboBox::currentTextChanged, this, [this, campo](const QString& t) {
            campoModificato(campo, t.trimmed());
            CBlistinoPropertiesChange();
        });
        la->addWidget(lab, r, 0);
        la->addWidget(cb, r, 1);
    };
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
    auto* ge = new QGroupBox(QStringLiteral(" Sconti extra  (1,2,3,4,5)"), page);
    auto* le = new QGridLayout(ge);
    CBSubstExtra = new QCheckBox(QStringLiteral("Sostituisci agli sconti base sul listino"), ge);
    CBSubstExtra->setObjectName(QStringLiteral("CBSubstExtra"));
    le->addWidget(CBSubstExtra, 0, 0, 1, 8);
    numeri(ge, EdSce, EdSceAcc, QStringLiteral("Sce"), QStringLiteral("SCEACC"), 1, le, 1);
    v->addWidget(ge);
    // Markups.
    auto* gr = new QGroupBox(QStringLiteral(" Parametri di ricarico  (1,2,3,4,5)"), page);
    auto* lr = new QGridLayout(gr);
    numeri(gr, EdRic, EdRicAcc, QStringLiteral("Ric"), QStringLiteral("RICACC"), 2, lr, 0);
    v->addWidget(gr);
    v->addStretch(1);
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
    if (e->type() == QEvent::FocusOut &&
        (watched == CBlistino || watched == CBSigla || watched == CBFamSco || watched == CBFamStat))
        CBlistinoExit();
    return QWidget::eventFilter(watched, e);
}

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

TWSchedeSconto* TFramePersonalizzaSconti::finestra() const { return qobject_cast<TWSchedeSconto*>(window()); }

kv::SqlDatabase* TFramePersonalizzaSconti::Connessione() const {
    if (attaccata_ && Transazione) return Transazione.get();
    return DMQuillon ? DMQuillon->Connessione.get() : nullptr;
}

bool TFramePersonalizzaSconti::SolaLettura() const { return IDSCHEDA.contains(kDefault); }
bool TFramePersonalizzaSconti::SchedaAlVolo() const { return IDSCHEDA.startsWith(QLatin1String("__")); }

QStringList TFramePersonalizzaSconti::gruppiCatalogo() const {
    QStringList g;
    if (kv::SqlDatabase* db = Connessione())
        CaricaListaDaQuery(QStringLiteral("Select distinct GRUPPO as GGG from ELENCOLIS order by GRUPPO"), *db, g,
                           nullptr, QStringLiteral("GGG"));
    return g;
}

bool TFramePersonalizzaSconti::AttaccaTransazione(QString* errore) {
    if (!DMQuillon || !DMQuillon->Connessione) {
        if (errore) *errore = QStringLiteral("Nessuna connessione all'archivio.");
        return false;
    }
    if (!Transazione) Transazione = std::make_unique<kv::SqlDatabase>();
    if (!Transazione->isOpen() && !Transazione->open(DMQuillon->Connessione->params())) {
        if (errore) *errore = Transazione->lastError();
        return false;
    }
    if (!Transazione->inTransaction() && !Transazione->transaction()) {
        if (errore) *errore = Transazione->lastError();
        return false;
    }
    attaccata_ = true;
    return true;
}

// --- life -------------------------------------------------------------------------------------

void TFramePersonalizzaSconti::InitFrame() {
    if (DMQuillon)
        kv::SettaGrafica(this, DMQuillon->Stile_1, DMQuillon->Stile_2, DMQuillon->Stile_3, DMQuillon->Stile_4,
                         DMQuillon->Stile_5);
    DSScoStateChange();
    {
        const QSignalBlocker b(CBlistino);
        CBlistino->clear();
        CBlistino->addItems(gruppiCatalogo());
        CBlistino->setCurrentIndex(-1);
    }
    kv::GridColumn* daListino = GView->columnByFieldName(QStringLiteral("SCONTILIS"));
    daListino->setVisible(false);
    daListino->setCustomizable(false);
    if (SchedaAlVolo()) {
        GrigliaSco->setSelectionMode(QAbstractItemView::SingleSelection);
        GrigliaSco->setSelectionBehavior(QAbstractItemView::SelectItems);
        for (const char* c : {"SC1", "SC2", "SC3", "SC4", "SC5", "SCE1", "SCE2", "SCE3", "SCE4", "SCE5", "SCONTILIS"})
            GView->columnByFieldName(QLatin1String(c))->setVisible(true);
        daListino->setCustomizable(true);
        Rinominascheda1->setEnabled(false);
    }
    autoEdit_ = IDSCHEDA != kDefault;
    BCancellaTutto->setVisible(IDSCHEDA != kDefault);
    // Cells are edited in the grid only where single cells can be selected (the sheets made on
    // the fly) and the sheet can change; the detail page serves the other sheets. The group,
    // the code, the list's discounts, the folded values (worked out again on every post) and
    // the row's identity are never typed in.
    const bool celle = SchedaAlVolo() && autoEdit_ && !SolaLettura();
    static const QStringList fisse = {"LISTINO", "SIGLA",  "SCONTILIS", "SCACC",    "SCEACC",
                                      "RICACC",  "ID",     "IDSCHEDA",  "KEYSCONTI"};
    for (int i = 0; i < GView->columnCount(); ++i) {
        kv::GridColumn* col = GView->column(i);
        col->setEditable(celle && !fisse.contains(col->fieldName()));
    }
    PMenuResize();
}

void TFramePersonalizzaSconti::PreparaQuery() {
    if (!TLookScontiListino.isOpen()) TLookScontiListino.open();
    QuerySco.close();
    QuerySco.open();
    kv::SqlDatabase* db = Connessione();
    if (db) {
        kv::SqlQuery q(*db, QStringLiteral("Select * from SCHEDESCONTO where IDSCHEDA=:A order by SIGLA, FAMSCO, "
                                           "FAMSTAT, ARTICOLO"));
        q.bindValue(QStringLiteral("A"), IDSCHEDA);
        if (q.open()) {
            PB->setMaximum(qMax(1, q.recordCount()));
            PB->setValue(0);
            PB->show();
            QuerySco.disableControls();
            for (bool ok = q.first(); ok && !q.eof(); ok = q.next()) {
                QVariantList v;
                for (const FieldDef& f : QuerySco.fields()) {
                    if (f.calculated) {
                        v << QVariant();
                        continue;
                    }
                    QVariant x = q.value(f.name);
                    if (isTextual(f.type) && x.isNull()) x = QString(QLatin1String(""));
                    v << x;
                }
                QuerySco.appendRowRaw(v);
                PB->setValue(PB->value() + 1);
                kv::pumpEvents();
            }
            QuerySco.enableControls();
        }
    }
    QuerySco.first();
    PB->hide();
    Sincronizza();
    caricaDettaglio();
    DSScoStateChange();
}

bool TFramePersonalizzaSconti::PostaModifiche() {
    if (QuerySco.state() != State::Edit && QuerySco.state() != State::Insert) return true;
    try {
        QuerySco.post();
        DSScoStateChange();
        return true;
    } catch (const std::exception& e) {
        kv::MessageDlg(QString::fromStdString(e.what()), kv::MsgType::Error, kv::mbOK);
        return false;
    }
}

void TFramePersonalizzaSconti::FinalizeFrame(int modo) {
    if ((QuerySco.state() == State::Edit || QuerySco.state() == State::Insert) && !PostaModifiche()) {
        QuerySco.cancel();
        DSScoStateChange();
    }
    if (!attaccata_ || !Transazione) return;
    if (Transazione->inTransaction()) {
        if (modo == 1) Transazione->commit();
        else Transazione->rollback();
    }
    attaccata_ = false;
}

bool TFramePersonalizzaSconti::Sincronizza(int) {
    bool vis = false;
    if (QuerySco.isOpen() && QuerySco.recNo() >= 0)
        vis = QuerySco.value(QStringLiteral("ID")).toLongLong() > 0 && QuerySco.text(QStringLiteral("IDSCHEDA")) != kDefault;
    const bool editing = QuerySco.state() == State::Edit || QuerySco.state() == State::Insert;
    BCancella->setVisible(vis && !editing && !SolaLettura());
    return true;
}

QString TFramePersonalizzaSconti::Listino2Sigle(const QString& listino) {
    QStringList sigle;
    kv::SqlDatabase* db = Connessione();
    if (db && gruppiCatalogo().contains(listino))
        for (const QString& p : kelvara::PartizioniListino()) {
            const QString t = kelvara::GetNomeTabella(listino, p);
            if (t.isEmpty()) break;
            kv::SqlQuery q(*db, QStringLiteral("Select distinct SIGLA from ") + t + QStringLiteral(" order by SIGLA"));
            if (!q.open()) break;
            for (bool ok = q.first(); ok && !q.eof(); ok = q.next()) sigle << q.text(QStringLiteral("SIGLA"));
        }
    const QString testo = CBSigla->currentText();
    const QSignalBlocker b(CBSigla);
    CBSigla->clear();
    CBSigla->addItems(sigle);
    CBSigla->setEditText(testo);
    return {};
}

int TFramePersonalizzaSconti::ControllaNomeScheda(const QString& nome) {
    if (nome.isEmpty()) return 1;
    const ushort primo = nome[0].unicode();
    if ((primo >= '0' && primo <= '9') || nome.startsWith(QLatin1String("__"))) return 1;
    int ultimo = 0;
    for (int i = 0; i < nome.size(); ++i) {
        const ushort u = nome[i].unicode();
        const bool ok = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_';
        if (!ok) ultimo = i + 1;
    }
    if (ultimo > 0) return ultimo;
    if (nome.size() > 25) return 26;
    return 0;
}

// --- rows ---------------------------------------------------------------------------------------

void TFramePersonalizzaSconti::scriviRiga(kv::MemTable& T) {
    kv::SqlDatabase* db = Connessione();
    if (!db) throw std::runtime_error("Nessuna connessione all'archivio.");
    // The folded values always follow the single ones.
    auto n = [&](const QString& c) { return T.number(c); };
    T.setValue(QStringLiteral("SCACC"), ScontoComposto(n("SC1"), n("SC2"), n("SC3"), n("SC4"), n("SC5"), 0));
    T.setValue(QStringLiteral("SCEACC"), ScontoComposto(n("SCE1"), n("SCE2"), n("SCE3"), n("SCE4"), n("SCE5"), 0));
    T.setValue(QStringLiteral("RICACC"), ScontoComposto(n("RIC1"), n("RIC2"), n("RIC3"), 0, 0, 0));
    for (const char* c : {"SUBSTBASE", "SUBSTEXTRA"})
        if (T.text(QLatin1String(c)) != QLatin1String("S")) T.setValue(QLatin1String(c), QStringLiteral("N"));
    // Empty keys are stored as empty texts, never as NULL.
    for (const char* c : kChiavi)
        if (T.value(QLatin1String(c)).toString().isNull()) T.setValue(QLatin1String(c), QString(QLatin1String("")));
    if (T.text(QStringLiteral("IDSCHEDA")).isEmpty()) T.setValue(QStringLiteral("IDSCHEDA"), IDSCHEDA);

    qint64 id = T.value(QStringLiteral("ID")).toLongLong();
    QString sql;
    const QStringList& col = colonneScrittura();
    if (id > 0) {
        QStringList set;
        for (const QString& c : col) set << c + QStringLiteral(" = :") + c;
        sql = QStringLiteral("UPDATE SCHEDESCONTO SET ") + set.join(QStringLiteral(", ")) + QStringLiteral(" WHERE ID = :ID");
    } else {
        QVariant gen;
        int righe = 0;
        if (!LeggiValoreSQL(QStringLiteral("Select GEN_ID (GEN_SCHEDESCONTO_ID,1) as G from RDB$DATABASE"), *db,
                            QStringLiteral("G"), nullptr, gen, righe) ||
            gen.isNull())
            throw std::runtime_error("Impossibile leggere il numeratore delle schede sconto.");
        id = gen.toLongLong();
        sql = QStringLiteral("INSERT INTO SCHEDESCONTO (ID, ") + col.join(QStringLiteral(", ")) +
              QStringLiteral(") VALUES (:ID, :") + col.join(QStringLiteral(", :")) + QLatin1Char(')');
    }
    kv::SqlQuery q(*db, sql);
    q.bindValue(QStringLiteral("ID"), id);
    for (const QString& c : col) q.bindValue(c, T.value(c));
    if (!q.exec()) throw std::runtime_error(q.lastError().toStdString());
    T.setValue(QStringLiteral("ID"), id);
}

void TFramePersonalizzaSconti::cancellaRiga(kv::MemTable& T) {
    kv::SqlDatabase* db = Connessione();
    if (!db) throw std::runtime_error("Nessuna connessione all'archivio.");
    kv::SqlQuery q(*db, QStringLiteral("DELETE FROM SCHEDESCONTO WHERE ID = :ID"));
    q.bindValue(QStringLiteral("ID"), T.value(QStringLiteral("ID")).toLongLong());
    if (!q.exec()) throw std::runtime_error(q.lastError().toStdString());
}

void TFramePersonalizzaSconti::QueryScoCalcFields(kv::MemTable& T) {
    const QString key = T.text(QStringLiteral("SIGLA")).trimmed() + T.text(QStringLiteral("FAMSCO")).trimmed() +
                        T.text(QStringLiteral("FAMSTAT")).trimmed() + T.text(QStringLiteral("ARTICOLO")).trimmed();
    T.setValue(QStringLiteral("KEYSCONTI"), key);
    QString sconti = QStringLiteral("(...)");
    if (TLookScontiListino.isOpen() && TLookScontiListino.locate(QStringLiteral("KEYSCONTI"), key))
        sconti = TLookScontiListino.text(QStringLiteral("ScontiListino"));
    T.setValue(QStringLiteral("SCONTILIS"), sconti);
}

// --- detail page --------------------------------------------------------------------------------

void TFramePersonalizzaSconti::caricaDettaglio() {
    caricando_ = true;
    const bool riga = QuerySco.isOpen() && (QuerySco.recNo() >= 0 || QuerySco.state() == State::Insert);
    auto v = [&](const QString& c) { return riga ? QuerySco.value(c) : QVariant(); };
    for (int i = 0; i < 5; ++i) {
        EdSc[size_t(i)]->setText(testoNumero(v(QStringLiteral("SC%1").arg(i + 1))));
        EdSce[size_t(i)]->setText(testoNumero(v(QStringLiteral("SCE%1").arg(i + 1))));
        EdRic[size_t(i)]->setText(testoNumero(v(QStringLiteral("RIC%1").arg(i + 1))));
    }
    EdScAcc->setText(testoNumero(v(QStringLiteral("SCACC"))));
    EdSceAcc->setText(testoNumero(v(QStringLiteral("SCEACC"))));
    EdRicAcc->setText(testoNumero(v(QStringLiteral("RICACC"))));
    CBSubstBase->setChecked(v(QStringLiteral("SUBSTBASE")).toString() == QLatin1String("S"));
    CBSubstExtra->setChecked(v(QStringLiteral("SUBSTEXTRA")).toString() == QLatin1String("S"));
    CBlistino->setEditText(v(QStringLiteral("LISTINO")).toString());
    CBSigla->setEditText(v(QStringLiteral("SIGLA")).toString());
    CBFamSco->setEditText(v(QStringLiteral("FAMSCO")).toString());
    CBFamStat->setEditText(v(QStringLiteral("FAMSTAT")).toString());
    EdArt->setText(v(QStringLiteral("ARTICOLO")).toString());
    caricando_ = false;
    CBlistinoPropertiesChange();
}

bool TFramePersonalizzaSconti::iniziaModifica() {
    const State s = QuerySco.state();
    if (s == State::Edit || s == State::Insert) return true;
    if (s != State::Browse || !autoEdit_ || QuerySco.recNo() < 0) return false;
    QuerySco.edit();
    DSScoStateChange();
    return true;
}

void TFramePersonalizzaSconti::campoModificato(const QString& campo, const QVariant& valore) {
    if (caricando_) return;
    if (!iniziaModifica()) {
        caricaDettaglio(); // the sheet cannot change: the fields show the row again
        return;
    }
    QuerySco.setValue(campo, valore);
}

void TFramePersonalizzaSconti::CBlistinoPropertiesChange() {
    if (caricando_ || PaginaPrinc->currentWidget() != AdvOfficePage2) return;
    auto riga = [&](const char* c) {
        return QuerySco.isOpen() && QuerySco.state() != State::Inactive ? QuerySco.text(QLatin1String(c)) : QString();
    };
    const bool gruppo = !riga("LISTINO").isEmpty() || !CBlistino->currentText().trimmed().isEmpty();
    const bool sigla = !riga("SIGLA").isEmpty() || !CBSigla->currentText().trimmed().isEmpty();
    LSigla->setVisible(gruppo);
    CBSigla->setVisible(gruppo);
    LFamSco->setVisible(sigla);
    CBFamSco->setVisible(sigla);
    LFamStat->setVisible(sigla);
    CBFamStat->setVisible(sigla);
    const bool articolo =
        gruppo && CBSigla->currentText().trimmed().isEmpty() && CBFamSco->currentText().trimmed().isEmpty();
    LArt->setVisible(articolo);
    EdArt->setVisible(articolo);
}

void TFramePersonalizzaSconti::CBlistinoExit() {
    kv::SqlDatabase* db = Connessione();
    const QString G = CBlistino->currentText().trimmed(), C = CBSigla->currentText().trimmed(),
                  F = CBFamSco->currentText().trimmed();
    if (!db || G.isEmpty() || !gruppiCatalogo().contains(G)) return;
    auto riempi = [](QComboBox* cb, const QStringList& voci) {
        const QString testo = cb->currentText();
        const QSignalBlocker b(cb);
        cb->clear();
        cb->addItems(voci);
        cb->setEditText(testo);
    };
    try {
        if (G == QLatin1String("LISTINI_METEL")) {
            QStringList l;
            CaricaListaDaQuery(QStringLiteral("Select distinct SIGLA from ELENCOLIS where GRUPPO=:G order by SIGLA"), *db,
                               l, nullptr, QStringLiteral("SIGLA"), false, true, {{QStringLiteral("G"), G}});
            riempi(CBSigla, l);
        } else {
            Listino2Sigle(G);
        }
    } catch (const std::exception&) {
    }
    const QString t = kelvara::GetNomeTabella(G, C);
    try {
        QStringList l;
        if (!t.isEmpty())
            CaricaListaDaQuery(QStringLiteral("Select distinct COD_FAMSCO from ") + t +
                                   QStringLiteral(" where SIGLA=:C order by COD_FAMSCO"),
                               *db, l, nullptr, QStringLiteral("COD_FAMSCO"), false, true, {{QStringLiteral("C"), C}});
        riempi(CBFamSco, l);
    } catch (const std::exception&) {
    }
    try {
        QStringList l;
        ValoriSQL v = {{QStringLiteral("C"), C}};
        QString sql = QStringLiteral("Select distinct COD_FAMSTAT from ") + t + QStringLiteral(" where SIGLA=:C");
        if (!F.isEmpty()) {
            sql += QStringLiteral(" and COD_FAMSCO=:F");
            v.push_back({QStringLiteral("F"), F});
        }
        if (!t.isEmpty())
            CaricaListaDaQuery(sql + QStringLiteral(" order by COD_FAMSTAT"), *db, l, nullptr,
                               QStringLiteral("COD_FAMSTAT"), false, true, v);
        riempi(CBFamStat, l);
    } catch (const std::exception&) {
    }
}

// --- toolbar ------------------------------------------------------------------------------------

void TFramePersonalizzaSconti::DSScoStateChange() {
    if (!BSalva) return;
    const State s = QuerySco.state();
    const bool editing = s == State::Edit || s == State::Insert;
    BSalva->setVisible(editing);
    BAnnulla->setVisible(editing);
    BNuova->setVisible(!editing);
    BRefrescia->setVisible(!editing);
    Sincronizza();
    if (!QuerySco.isOpen() || SolaLettura()) {
        BSalva->setVisible(false);
        BAnnulla->setVisible(false);
        BCancella->setVisible(false);
        BNuova->setVisible(false);
    }
}

void TFramePersonalizzaSconti::PaginaPrincChange() {
    if (PaginaPrinc->currentWidget() == AdvOfficePage2) {
        Sincronizza();
        caricaDettaglio();
    }
}

void TFramePersonalizzaSconti::BNuovaClick() {
    if (!QuerySco.isOpen() || SolaLettura()) return;
    if (!PostaModifiche()) return;
    QuerySco.append();
    QuerySco.setValue(QStringLiteral("ID"), 0);
    QuerySco.setValue(QStringLiteral("IDSCHEDA"), IDSCHEDA);
    for (const char* c : kChiavi) QuerySco.setValue(QLatin1String(c), QString(QLatin1String("")));
    QuerySco.setValue(QStringLiteral("SUBSTBASE"), QStringLiteral("N"));
    QuerySco.setValue(QStringLiteral("SUBSTEXTRA"), QStringLiteral("N"));
    DSScoStateChange();
    PaginaPrinc->setCurrentWidget(AdvOfficePage2);
    caricaDettaglio();
    EdSc[0]->setFocus();
}

void TFramePersonalizzaSconti::BSalvaClick() {
    if (PostaModifiche()) caricaDettaglio();
}

void TFramePersonalizzaSconti::BAnnullaClick() {
    if (QuerySco.state() == State::Edit || QuerySco.state() == State::Insert) QuerySco.cancel();
    caricaDettaglio();
    DSScoStateChange();
}

void TFramePersonalizzaSconti::EdScAccPropertiesButtonClick(int tag) {
    const State s = QuerySco.state();
    if (s != State::Edit && s != State::Insert) return;
    auto n = [&](const QString& c) { return QuerySco.number(c); };
    if (tag == 0)
        QuerySco.setValue(QStringLiteral("SCACC"), ScontoComposto(n("SC1"), n("SC2"), n("SC3"), n("SC4"), n("SC5"), 0));
    else if (tag == 1)
        QuerySco.setValue(QStringLiteral("SCEACC"),
                          ScontoComposto(n("SCE1"), n("SCE2"), n("SCE3"), n("SCE4"), n("SCE5"), 0));
    else if (tag == 2)
        QuerySco.setValue(QStringLiteral("RICACC"), ScontoComposto(n("RIC1"), n("RIC2"), n("RIC3"), 0, 0, 0));
    caricaDettaglio();
}

void TFramePersonalizzaSconti::BCancellaClick() {
    if (!QuerySco.isOpen() || QuerySco.recNo() < 0 || SolaLettura()) return;
    if (QuerySco.value(QStringLiteral("ID")).toLongLong() == 0) return;
    if (kv::MessageDlg(QStringLiteral("Sicuri di voler cancellare la regola corrente?"), kv::MsgType::Confirmation,
                       kv::mbYesNo) == kv::mrNo)
        return;
    try {
        QuerySco.deleteRecord();
    } catch (const std::exception& e) {
        kv::MessageDlg(QString::fromStdString(e.what()), kv::MsgType::Error, kv::mbOK);
        return;
    }
    caricaDettaglio();
    DSScoStateChange();
    if (QuerySco.recordCount() == 0)
        if (TWSchedeSconto* w = finestra()) {
            w->NascondiLinguettaAttiva();
            w->AttivaPrimaLinguetta();
        }
}

void TFramePersonalizzaSconti::BCancellaTuttoClick() {
    if (!QuerySco.isOpen() || QuerySco.recNo() < 0 || SolaLettura()) return;
    if (QuerySco.value(QStringLiteral("ID")).toLongLong() == 0) return;
    TWSchedeSconto* w = finestra();
    const bool alVolo = w && !w->PerformOnShow;
    const QString domanda = alVolo ? QStringLiteral("Si desidera azzerare l'attuale scheda sconti personalizzata?")
                                   : QStringLiteral("Sicuri di voler cancellare le regole e la scheda sconti corrente?");
    if (kv::MessageDlg(domanda, kv::MsgType::Confirmation, kv::mbYesNo) == kv::mrNo) return;
    if (kv::SqlDatabase* db = Connessione())
        EseguiSQL(QStringLiteral("DELETE FROM SCHEDESCONTO WHERE IDSCHEDA=:A"), *db, nullptr, false,
                  {{QStringLiteral("A"), IDSCHEDA}});
    if (alVolo) {
        w->Tag = 1;
        w->close();
        return;
    }
    BRefresciaClick();
    const QString nome = IDSCHEDA;
    InviaMessaggioFinestra(QLatin1String(kClasseAvvisoListini), WM_AVVISO_LISTINI_OFFSET, 1);
    if (w) w->RimuoviLinguetta(nome); // frees this frame: nothing after this line
}

void TFramePersonalizzaSconti::BRefresciaClick() {
    qint64 id = -1;
    if (QuerySco.isOpen() && QuerySco.recNo() >= 0) id = QuerySco.value(QStringLiteral("ID")).toLongLong();
    PreparaQuery();
    if (id > 0) QuerySco.locate(QStringLiteral("ID"), id);
    caricaDettaglio();
}

void TFramePersonalizzaSconti::Rinominascheda1Click() {
    if (!Rinominascheda1->isEnabled()) return;
    kv::InputRequest r;
    r.title = QStringLiteral("Denominazione:");
    r.instruction = QStringLiteral("Nuova denominazione scheda:");
    r.kind = kv::InputKind::Text;
    r.initial = QString();
    const std::optional<QVariant> a = kv::askInput(r);
    if (!a || a->toString().trimmed().isEmpty()) return;
    const QString nuovo = a->toString().trimmed();
    if (ControllaNomeScheda(nuovo) > 0) {
        kv::MessageDlg(QStringLiteral("Codice contenente caratteri non validi."), kv::MsgType::Error, kv::mbOK);
        return;
    }
    const QString maiuscolo = nuovo.toUpper();
    if (IDSCHEDA == kDefault || maiuscolo == kDefault) {
        kv::MessageDlg(QStringLiteral("La scheda DEFAULT non può essere rinominata."), kv::MsgType::Error, kv::mbOK);
        return;
    }
    kv::SqlDatabase* db = Connessione();
    if (!db) return;
    QVariant n;
    int righe = 0;
    if (!LeggiValoreSQL(QStringLiteral("Select count(*) as N from SCHEDESCONTO where IDSCHEDA=:A"), *db,
                        QStringLiteral("N"), nullptr, n, righe, {{QStringLiteral("A"), maiuscolo}}))
        return;
    if (n.toInt() > 0) {
        kv::MessageDlg(QStringLiteral("Scheda sconto già inserita. Codice non valido."), kv::MsgType::Error, kv::mbOK);
        return;
    }
    if (!PostaModifiche()) return;
    if (!EseguiSQL(QStringLiteral("Update SCHEDESCONTO set IDSCHEDA=:N where IDSCHEDA=:V"), *db, nullptr, !attaccata_,
                   {{QStringLiteral("N"), maiuscolo}, {QStringLiteral("V"), IDSCHEDA}})) {
        kv::MessageDlg(QStringLiteral("Impossibile rinominare la scheda: ") + db->lastError(), kv::MsgType::Error,
                       kv::mbOK);
        return;
    }
    kv::MessageDlg(QStringLiteral("Chiudere la finestra e riaprire."), kv::MsgType::Information, kv::mbOK);
}
