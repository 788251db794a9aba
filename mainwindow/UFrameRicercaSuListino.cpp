// The search frame: components, set-up, columns of the edition, layouts and the bar height.
#include "mainwindow/UFrameRicercaSuListino.h"

#include "database/UConteggioRicerca.h"
#include "database/UDMQuillon.h"
#include "database/UGruppiRicerca.h"
#include "database/USigleListino.h"
#include "database/UTabelleListino.h"
#include "mainwindow/UStiliGriglia.h"
#include "platform/data/SqlQuery.h"
#include "platform/gui/ColumnWidths.h"
#include "platform/gui/GridFilterRow.h"
#include "platform/gui/GridGroupBox.h"
#include "platform/gui/GridLayoutStore.h"
#include "platform/gui/GridQueryModel.h"
#include "platform/gui/GridView.h"
#include "platform/gui/Theme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>
#include <exception>
#include <stdexcept>
#include <span>

namespace {

// One row of a column table: field, visible, offered in the chooser, width, caption (null: none).
struct RigaColonna {
    // Field name looked up with columnByFieldName; rows naming a field that has no column are
    // skipped by InitColonne.
    const char* campo;
    // v is the starting visibility and is applied only on a forced set-up; c decides whether the
    // column is offered in the chooser, and it is applied on every InitColonne call.
    bool v, c;
    // Designed width, applied through kv::widths::apply only on a forced set-up; a negative value
    // leaves the width alone, while 0 is still passed on.
    int larghezza;
    const char* caption;
};

// Used when the list name matches none of the wholesaler names. The rows are applied in this
// order, and a row with a null caption keeps the caption the column already has (its field label
// or name).
const RigaColonna kGeneriche[] = {
    {"SIGLACODICE", true, true, 120, "Codice"},
    {"SIGLA", false, false, -1, nullptr},
    {"CODICE", false, false, -1, nullptr},
    {"CODICE2", false, true, 120, "Codice 2"},
    {"EAN", false, true, 120, "Barcode"},
    {"EANCONFEZIONE", false, true, 120, "Barcode conf."},
    {"DESCRIZIONE", true, true, 300, "Descrizione"},
    {"UM", true, true, 25, "UM"},
    {"NPEZZI", true, true, 35, "Molt."},
    {"PRZPUBBLICO", true, true, 70, "Listino"},
    {"SC1", false, true, 40, "sc. 1"},
    {"SC2", false, true, 40, "sc. 2"},
    {"SC3", false, true, 40, "sc. 3"},
    {"SC4", false, true, 40, "sc. 4"},
    {"SC5", false, true, 40, "sc. 5"},
    {"SCACC", true, true, 40, "sc. acc."},
    {"PRZNETTOBASE", true, true, 70, "Netto"},
    {"SCE1", false, true, 40, "extra 1"},
    {"SCE2", false, true, 40, "extra 2"},
    {"SCE3", false, true, 40, "extra 3"},
    {"SCE4", false, true, 40, "extra 4"},
    {"SCE5", false, true, 40, "extra 5"},
    {"SCEACC", false, true, 40, "extra acc."},
    {"PRZNETTISSIMO", false, true, 70, "Nettissimo"},
    {"RAEE", true, true, 40, "RAEE"},
    {"QTARAEE", true, true, 60, "Q.tà RAEE"},
    {"RAEEVISIBLE", true, true, 40, "RAEE vis."},
    {"ULTAGGIORNAMENTO", true, true, 60, "Ult. agg."},
    {"COD_FAMSCO", false, true, 80, "Fam. sco."},
    {"FAMSCO", true, true, 150, "Descr. fam. sco."},
    {"COD_FAMSTAT", false, true, 0, "Fam. stat."},
    {"FAMSTAT", true, true, 150, "Descr. fam. stat."},
    {"LEADTIME", false, false, -1, nullptr},
    {"PESORAME", false, false, -1, nullptr},
    {"VALRAME", false, false, -1, nullptr},
    {"IMMAGINI", false, false, -1, nullptr},
    {"P1STR", false, false, -1, nullptr},
    {"P2STR", false, false, -1, nullptr},
    {"P3STR", false, false, -1, nullptr},
    {"FILLER", false, false, -1, nullptr},
    {"ELECTROCOD", false, false, -1, "Electrocod"},
    {"PRODUTTORE", true, true, 180, "Produttore"},
    {"CATEGORIE_MERC", false, false, 50, "Gruppo merc."},
    {"VALUTA", false, true, 40, "Valuta"},
    {"KIT", false, true, 20, "Kit"},
    {"STATO", false, true, 20, "Stato"},
    {"SELEZIONATO", true, true, 20, " "},
    {"QUALIFBARCODE", false, true, 30, "Q. barcode"},
    {"QUALIFBARCODECONF", false, true, 30, "Q. barcode conf."},
    {"NLISTINO", true, true, 60, "Nr. listino"},
    {"DESCLISTINO", false, true, 80, "Descr. listino"},
    {"DATAVAR", false, true, 60, "Data imm./var."},
    {"DATADECOR", true, true, 60, "Decorrenza"},
};

// The wholesaler's files use some article columns for other data.
const RigaColonna kGrossista[] = {
    {"SIGLACODICE", true, true, 120, "Codice"},
    {"SIGLA", false, false, -1, nullptr},
    {"CODICE", false, false, -1, nullptr},
    {"EANCONFEZIONE", false, false, -1, nullptr},
    {"CODICE2", false, true, 120, "Cod. METEL"},
    {"EAN", false, true, 120, "Barcode"},
    {"DESCRIZIONE", true, true, 300, "Descrizione"},
    {"UM", true, true, 25, "UM"},
    {"NPEZZI", true, true, 35, "Molt./Netto"},
    {"PRZPUBBLICO", true, true, 70, "Listino"},
    {"SC1", false, true, 40, "sc. 1"},
    {"SC2", false, true, 40, "sc. 2"},
    {"SC3", false, true, 40, "sc. 3"},
    {"SC4", false, true, 40, "sc. 4"},
    {"SC5", false, true, 40, "sc. 5"},
    {"SCACC", true, true, 40, "sconto"},
    {"PRZNETTOBASE", true, true, 70, "Netto"},
    {"SCE1", false, false, 40, nullptr},
    {"SCE2", false, false, 40, nullptr},
    {"SCE3", false, false, 40, nullptr},
    {"SCE4", false, false, 40, nullptr},
    {"SCE5", false, false, 40, nullptr},
    {"SCEACC", false, false, 40, nullptr},
    {"PRZNETTISSIMO", false, false, 70, nullptr},
    {"QTARAEE", true, true, 60, "Min.Acq."},
    {"COD_FAMSCO", false, true, 80, "Fam. sco."},
    {"FAMSCO", true, true, 150, "Descr. fam. sco."},
    {"PRODUTTORE", false, true, 180, "Produttore"},
    {"CATEGORIE_MERC", false, true, 40, "IVA"},
    {"VALRAME", true, true, 35, "Molt./Lis."},
    {"VALUTA", false, true, 40, "Valuta"},
    {"STATO", true, true, 60, "Stato"},
    {"SELEZIONATO", false, false, 20, nullptr},
    {"RAEE", false, false, -1, nullptr},
    {"RAEEVISIBLE", false, false, -1, nullptr},
    {"ULTAGGIORNAMENTO", false, false, -1, nullptr},
    {"COD_FAMSTAT", false, false, -1, nullptr},
    {"FAMSTAT", false, false, -1, nullptr},
    {"LEADTIME", false, false, -1, nullptr},
    {"PESORAME", false, false, -1, nullptr},
    {"KIT", false, false, -1, nullptr},
    {"IMMAGINI", false, false, -1, nullptr},
    {"P1STR", false, false, -1, nullptr},
    {"P2STR", false, false, -1, nullptr},
    {"P3STR", false, false, -1, nullptr},
    {"ELECTROCOD", false, false, -1, nullptr},
    {"QUALIFBARCODE", false, false, -1, nullptr},
    {"QUALIFBARCODECONF", false, false, -1, nullptr},
    {"NLISTINO", false, false, -1, nullptr},
    {"DESCLISTINO", false, false, -1, nullptr},
    {"DATAVAR", false, false, -1, nullptr},
    {"DATADECOR", false, false, -1, nullptr},
    {"FILLER", false, false, -1, nullptr},
};

// Columns that only the Metel lists fill.
const char* const kSoloMetel[] = {"ELECTROCOD", "QUALIFBARCODE", "QUALIFBARCODECONF", "NLISTINO",
                                  "DESCLISTINO", "DATAVAR", "DATADECOR", "FILLER"};

// The only columns SettaColonne makes groupable and filterable; every other column is switched off
// for both. Each name is compared with the upper-cased field name.
const char* const kRaggruppabili[] = {"SELEZIONATO", "SIGLA",    "COD_FAMSCO", "COD_FAMSTAT",
                                      "FAMSCO",      "FAMSTAT",  "PRODUTTORE", "NLISTINO",
                                      "DATAVAR",     "DATADECOR", "ULTAGGIORNAMENTO"};

// These columns get the "#,##0.00" format. For a wholesaler list, VALRAME is then set to "#,##0",
// because that check runs after this table is applied.
const char* const kDueDecimali[] = {"PRZPUBBLICO", "SC1",  "SC2",  "SC3",   "SC4",           "SC5",  "SCACC",
                                    "PRZNETTOBASE", "SCE1", "SCE2", "SCE3", "SCE4",          "SCE5", "SCEACC",
                                    "PRZNETTISSIMO", "RAEE", "QTARAEE", "PESORAME", "VALRAME"};

// The grey of the group-by box.
kelvara::stili::Stile StileGroupByBoxGrigio() { return {QColor(128, 128, 128), QColor(255, 255, 255)}; }

// Substring match on a list name, e.g. "LISTINO_BRENTI" is true. EdizioneGrossista instead
// compares the project name exactly; this one picks the column table and the VALRAME format.
bool grossistaNome(const QString& s) {
    return s.contains(QLatin1String("BRENTI")) || s.contains(QLatin1String("KORMEL")) ||
           s.contains(QLatin1String("DRAVO"));
}

} // namespace

// The order matters: CostruisciGriglia must run before the popup menu and the sort hook use GView
// and Modello. ImpostaAltezzaBarra comes only once both panes are in the splitter, since setSizes
// gives one size per pane.
TFrameRicercaSuListino::TFrameRicercaSuListino(QWidget* parent) : QWidget(parent) {
    kv::markAsFrame(this);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    cxSplitter1 = new QSplitter(Qt::Vertical, this);
    cxSplitter1->setObjectName(QStringLiteral("cxSplitter1"));
    cxSplitter1->setHandleWidth(1);
    // Non-collapsible panes keep a drag of the handle from shrinking the top bar to nothing.
    cxSplitter1->setChildrenCollapsible(false);
    cxSplitter1->setStyleSheet(QStringLiteral("QSplitter::handle { background: navy; }"));
    v->addWidget(cxSplitter1, 1);

    TopBarra = new QWidget(cxSplitter1);
    TopBarra->setObjectName(QStringLiteral("TopBarra"));
    TopBarra->setMinimumHeight(8);
    // The bar never widens the page: what does not fit is cut at the right.
    TopBarra->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Resize and double-click on the bar reach eventFilter, which lays it out again or resets it
    // to the compact height.
    TopBarra->installEventFilter(this);
    auto* h = new QHBoxLayout(TopBarra);
    h->setContentsMargins(2, 0, 2, 0);
    h->setSpacing(4);
    EtichettaCodice = new QLabel(QStringLiteral("SIGLA/CODICE/BARCODE"), TopBarra);
    h->addWidget(EtichettaCodice);
    EdCodice = new QComboBox(TopBarra);
    EdCodice->setObjectName(QStringLiteral("EdCodice"));
    EdCodice->setEditable(true);
    EdCodice->setInsertPolicy(QComboBox::NoInsert);
    EdCodice->setFixedWidth(98);
    EdCodice->setMaxVisibleItems(16);
    EdCodice->installEventFilter(this);
    // While the editable combo has focus, keys arrive at its line editor, so the filter sits on
    // both to catch every key press.
    if (EdCodice->lineEdit()) EdCodice->lineEdit()->installEventFilter(this);
    h->addWidget(EdCodice);
    EtichettaFiltro = new QLabel(QStringLiteral("FILTRO AGGIUNTIVO (DESCR.)"), TopBarra);
    h->addWidget(EtichettaFiltro);
    EdFiltro = new QLineEdit(TopBarra);
    EdFiltro->setObjectName(QStringLiteral("EdFiltro"));
    EdFiltro->setFixedWidth(170);
    EdFiltro->installEventFilter(this);
    h->addWidget(EdFiltro);
    // Makes an auto-raised tool button in the bar. Its "tag" property holds the same number that
    // the click handler below passes to _BCercaClick.
    auto bottoneCerca = [&](const char* nome, int tag, const QString& suggerimento, QStyle::StandardPixmap icona) {
        auto* b = new QToolButton(TopBarra);
        b->setObjectName(QLatin1String(nome));
        b->setProperty("tag", tag);
        b->setToolTip(suggerimento);
        b->setIcon(style()->standardIcon(icona));
        b->setAutoRaise(true);
        h->addWidget(b);
        return b;
    };
    BCerca0 = bottoneCerca("BCerca0", 0, QStringLiteral("RICERCA PER SIGLA (PIU' PERFORMANTE - F10)"),
                           QStyle::SP_ArrowRight);
    BCerca = bottoneCerca("BCerca", 1, QStringLiteral("RICERCA OVUNQUE (TIPO LIKE - F11)"),
                          QStyle::SP_FileDialogContentsView);
    h->addStretch(1);
    // Placed by hand against the right edge (TopBarraResize).
    CBMetel = new QCheckBox(QStringLiteral("INCLUDI RICERCA PER CODICE METEL"), TopBarra);
    CBMetel->setObjectName(QStringLiteral("CBMetel"));
    CBMetel->hide();

    auto* basso = new QWidget(cxSplitter1);
    auto* bv = new QVBoxLayout(basso);
    bv->setContentsMargins(0, 0, 0, 0);
    bv->setSpacing(0);
    // The grid is created with this frame as parent and then moved under the lower pane, so it
    // sits above the fixed-height status label.
    CostruisciGriglia();
    GrigliaListino->setParent(basso);
    bv->addWidget(GrigliaListino, 1);
    StatusBarra = new QLabel(basso);
    StatusBarra->setObjectName(QStringLiteral("StatusBarra"));
    StatusBarra->setTextFormat(Qt::RichText);
    StatusBarra->setFixedHeight(17);
    bv->addWidget(StatusBarra);
    cxSplitter1->addWidget(TopBarra);
    cxSplitter1->addWidget(basso);
    cxSplitter1->setStretchFactor(0, 0);
    cxSplitter1->setStretchFactor(1, 1);
    // Sets the first sizes from the height the member already holds; InitFrame sets them again
    // later with the real value.
    ImpostaAltezzaBarra(AltezzaTopBarra);

    PopGriglia = new QMenu(this);
    PopGriglia->setObjectName(QStringLiteral("PopGriglia"));
    QAction* a0 = PopGriglia->addAction(QStringLiteral("Ripristina visualizzazione standard"));
    // The action data matches the tag given to Salvaimpostazionecolonne1Click: 1 saves the current
    // layout, 0 restores the standard one.
    a0->setData(0);
    QAction* a1 = PopGriglia->addAction(QStringLiteral("Imposta come visualizzazione predefinita"));
    a1->setData(1);
    connect(a0, &QAction::triggered, this, [this] { Salvaimpostazionecolonne1Click(0); });
    connect(a1, &QAction::triggered, this, [this] { Salvaimpostazionecolonne1Click(1); });
    GView->setPopupMenu(PopGriglia);
    // A click on a caption orders the hits on the database.
    Modello->sortAtSource = [this](const QString& campo, bool discendente) { return OrdinaPer(campo, discendente); };
    GView->setSortable(true);

    connect(BCerca0, &QToolButton::clicked, this, [this] { _BCercaClick(0); });
    connect(BCerca, &QToolButton::clicked, this, [this] { _BCercaClick(1); });
    // Each change to the code text, typed or picked from the list, runs EdFiltroChange with the
    // new text. InitFrame blocks signals while it fills the list, so that filling does not trigger
    // it.
    connect(EdCodice, &QComboBox::editTextChanged, this, [this](const QString& t) { EdFiltroChange(t); });
    // A drag of the handle stores the new bar height, sets the font for that height and passes the
    // height on to be written.
    connect(cxSplitter1, &QSplitter::splitterMoved, this, [this] { cxSplitter1Moved(); });
}

// Base QWidget destruction deletes child objects such as the model only after this class's members
// are gone. Detaching the group source and data set here keeps the model from pointing at gruppi_
// and campiVuoti_ once they are destroyed.
TFrameRicercaSuListino::~TFrameRicercaSuListino() {
    for (auto& c : linkSelezione_) disconnect(c);
    if (Modello) {
        Modello->setGroupSource(nullptr);
        Modello->setDataSet(nullptr);
    }
}

void TFrameRicercaSuListino::CostruisciGriglia() {
    GrigliaListino = new kv::GridView(this);
    GrigliaListino->setObjectName(QStringLiteral("GrigliaListino"));
    GView = GrigliaListino;
    // An opened empty data set with the article fields gives the model its columns and a valid
    // source before any search has run.
    campiVuoti_.setFields(kelvara::CampiArticolo());
    campiVuoti_.open();
    Modello = new kv::QueryGridModel(&campiVuoti_, this);
    Modello->setWaitCursor(true);
    Modello->setPageSize(100);
    // The check column is computed per row from SIGLACODICE through Selezionato, not read from the
    // result.
    Modello->setCalculated(QStringLiteral("SELEZIONATO"), [this](const kv::GridModelBase& m, int row) -> QVariant {
        return Selezionato(m.value(row, QStringLiteral("SIGLACODICE")).toString());
    });
    GView->setGridModel(Modello);
    GView->setSelectionBehavior(QAbstractItemView::SelectRows);
    GView->setSelectionMode(QAbstractItemView::SingleSelection);
    GView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GView->setHeaderHeight(20);
    GView->setRowIndicatorWidth(15);
    GView->setEmptyText(QStringLiteral("Nessun articolo filtrato"));
    const auto pari = kelvara::stili::StilePari();
    const auto dispari = kelvara::stili::StileDispari();
    // The odd-row style is passed first and the even-row style second.
    GView->setRowStyles(dispari.sfondo, dispari.testo, pari.sfondo, pari.testo);
    GView->setBoldFocusedRow(true);
    // The filter row and the group-by box; a filter or a grouping reads the whole result.
    GView->setGroupByBoxVisible(true);
    const auto box = StileGroupByBoxGrigio();
    GView->groupByBox()->setBoxStyle(box.sfondo, box.testo);
    GView->setFilterRowVisible(true);
    GView->filterRow()->setPrompt(QStringLiteral("Clicca qui per definire un filtro"));
    const auto gruppo = kelvara::stili::StileGruppo();
    GView->setGroupRowStyle(gruppo.sfondo, gruppo.testo);
    // The status follows the rows shown (not while a failed search is shown: it keeps its text).
    connect(Modello, &kv::QueryGridModel::shownRowsChanged, this, [this] {
        // Only while afterFetch is set does a change in the shown rows refresh the status text.
        if (Modello->afterFetch) AggiornaStato();
    });
    Modello->afterFetch = [this] { AggiornaStato(); };
    connect(GView, &kv::GridView::toggleRequested, this, [this](const QModelIndex& i) { GViewCellDblClick(i); });
    // Returning true consumes the key. Otherwise the grid handles it as usual.
    GView->keyHook = [this](QKeyEvent* e) {
        // A key with Alt is a command (a button's letter, the window manager's), never typing.
        if (e->modifiers() & (Qt::AltModifier | Qt::MetaModifier)) return false;
        // Keys by code (navigation, commands) get the first chance; only when GViewKeyDown
        // declines does a printable character go on as typing.
        if (GViewKeyDown(e->key())) return true;
        // Typed characters go to the code box, not to the grid's own keyboard search.
        if (!e->text().isEmpty() && e->text().at(0).isPrint() && !(e->modifiers() & Qt::ControlModifier)) {
            GViewKeyPress(e->text());
            return true;
        }
        return false;
    };
    GView->dragText = [this](const QModelIndex& i) { return TestoTrascinamento(i); };
    // Keeps a copy of CODICE2's visibility and width each time that column changes. InitFrame
    // takes the same copy after the layout is set.
    connect(Modello, &kv::GridModelBase::columnChanged, this, [this](int logical, bool) {
        const kv::GridColumn* c = Modello->column(logical);
        if (c && c->fieldName() == QLatin1String("CODICE2")) GViewCODICE2 = {c->visible(), c->width()};
    });
}

QString TFrameRicercaSuListino::progetto() const {
    // With no data module the project is empty, so EdizioneGrossista is false.
    return DMQuillon ? DMQuillon->Progetto : QString();
}

bool TFrameRicercaSuListino::EdizioneGrossista() const {
    const QString p = progetto();
    // Exact match on the project name, unlike grossistaNome, which looks for a substring in a list
    // name.
    return p == QLatin1String("BRENTI") || p == QLatin1String("KORMEL") || p == QLatin1String("DRAVO");
}

QString TFrameRicercaSuListino::FileLayout() const {
    const QString dir = DMQuillon ? DMQuillon->PRGDIR : QString();
    // One layout file per list in the program directory, e.g. list "LISTINI_METEL" gives
    // "GrigliaLis_LISTINI_METEL.ini".
    return QDir(dir).filePath(QStringLiteral("GrigliaLis_") + NomeListino + QStringLiteral(".ini"));
}

QString TFrameRicercaSuListino::FileLayoutStandard() const {
    const QString dir = DMQuillon ? DMQuillon->PRGDIR : QString();
    // The one standard layout that every list of the wholesaler edition copies when it resets its
    // columns.
    return QDir(dir).filePath(QStringLiteral("GrigliaLis_Kelvara.ini"));
}

void TFrameRicercaSuListino::FontBarra(int pt) {
    // The code box's editor is styled on its own, so it keeps a font of its own: it is given the
    // size too (what the box shows is its editor).
    for (QWidget* w : {static_cast<QWidget*>(EdCodice), static_cast<QWidget*>(EdCodice->lineEdit()),
                       static_cast<QWidget*>(EdFiltro)}) {
        if (!w) continue;
        QFont f = w->font();
        f.setPointSize(pt);
        w->setFont(f);
    }
    // The code box shows a whole 13-digit barcode, in bold while it has the focus.
    QFont grassetto = EdCodice->font();
    grassetto.setBold(true);
    // Room for thirteen bold zeros, plus a scroll-bar extent for the drop-down arrow, plus 16 px.
    // Whichever is larger, this or 98 scaled to the font, wins.
    const int barcode = QFontMetrics(grassetto).horizontalAdvance(QString(13, QLatin1Char('0'))) +
                        style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, EdCodice) + 16;
    EdCodice->setFixedWidth(std::max(kv::widths::scaled(98, EdCodice->font()), barcode));
    // Kept so TopBarraResize can narrow the description box on a tight bar and widen it back to
    // this value later.
    larghezzaFiltro_ = kv::widths::scaled(170, EdFiltro->font());
    EdFiltro->setFixedWidth(larghezzaFiltro_);
    // The boxes changed width, so labels, box widths and the checkbox are laid out again.
    TopBarraResize();
}

void TFrameRicercaSuListino::ImpostaAltezzaBarra(int altezza) {
    AltezzaTopBarra = altezza;
    // The grid pane keeps at least 100 px. E.g. before the frame is shown the splitter may be 50
    // high; a bar of 26 then gives sizes {26, 100}.
    const int resto = qMax(100, cxSplitter1->height() - altezza);
    cxSplitter1->setSizes({altezza, resto});
    // Resized at once so TopBarraResize below sees the new height without waiting for the splitter
    // to lay out.
    TopBarra->resize(TopBarra->width(), altezza);
    TopBarraResize();
}

void TFrameRicercaSuListino::InitFrame(const QString& NL, int altezzabarra) {
    // A group whose partitions are missing or incomplete still opens (with what is there).
    try {
        // Any exception from adjusting the partitions or applying the styles is swallowed, so the
        // frame still comes up.
        if (DMQuillon) DMQuillon->AdeguaTabellaListino(NL, false);
    } catch (const std::exception&) {
    }
    try {
        if (DMQuillon)
            kv::SettaGrafica(this, DMQuillon->Stile_1, DMQuillon->Stile_2, DMQuillon->Stile_3, DMQuillon->Stile_4,
                             DMQuillon->Stile_5);
    } catch (const std::exception&) {
    }
    int altezza = altezzabarra;
    CBMetel->setVisible(EdizioneGrossista());
    // The wholesaler edition always uses a 26 px bar, whatever height was passed in. 26 is not
    // below 24, so FontBarra gets 9 pt.
    if (EdizioneGrossista()) altezza = 26;
    ImpostaAltezzaBarra(altezza);
    FontBarra(altezza < 24 ? 7 : 9);
    // Set before the columns are built, because FileLayout, SettaColonne and InitColonne all
    // depend on the list name.
    NomeListino = NL;

    // The code list: the catalogue's Metel codes, or the codes present in the group's partitions.
    EdCodice->blockSignals(true);
    // Signals are blocked so clearing the list does not fire editTextChanged and start
    // EdFiltroChange.
    EdCodice->clear();
    EdCodice->blockSignals(false);
    if (DMQuillon && DMQuillon->Connessione) {
        try {
            QStringList codici;
            // The Metel catalogue takes its codes from ELENCOLIS. Blank codes are dropped and
            // duplicates are removed by DISTINCT.
            if (NL == QLatin1String("LISTINI_METEL")) {
                kv::SqlQuery q(*DMQuillon->Connessione,
                               QStringLiteral("SELECT DISTINCT SIGLA from ELENCOLIS where GRUPPO='LISTINI_METEL' order by SIGLA"));
                if (q.open())
                    for (bool ok = q.first(); ok && !q.eof(); ok = q.next()) {
                        const QString c = q.value(0).toString().trimmed();
                        if (!c.isEmpty()) codici << c;
                    }
                // An error found after the read loop throws before addItems, so any codes read so
                // far are thrown away and the list stays empty.
                if (q.isError()) throw std::runtime_error(q.lastError().toStdString());
            } else {
                // The codes present in the partitions that exist (an incomplete group still
                // lists its codes), by a skip scan over their index.
                codici = kelvara::SigleListino(*DMQuillon->Connessione, NL);
            }
            EdCodice->blockSignals(true);
            EdCodice->addItems(codici);
            // Adding items can put the first code in the editor; the text is cleared so the box
            // starts empty.
            EdCodice->setEditText(QString());
            EdCodice->blockSignals(false);
        } catch (const std::exception&) {
            // A failing code list leaves the list empty.
        }
    }
    ModificaEdit = true;
    // The query and the group source are made only once, on the first call that has a connection.
    // Later calls reuse them.
    if (DMQuillon && DMQuillon->Connessione && !QueryLis) {
        QueryLis = std::make_unique<kv::SqlQuery>(*DMQuillon->Connessione);
        gruppi_ = std::make_unique<kelvara::TGruppiRicerca>(*DMQuillon->Connessione);
        Modello->setGroupSource(gruppi_.get());
    }
    collegaSelezione();

    RicreaColonne();
    // A saved layout is restored first. SettaColonne then sets the fixed flags and styles again,
    // and InitColonne without force keeps the saved visibility and widths while renewing the
    // captions and the chooser flags.
    if (QFile::exists(FileLayout()) && kv::GridLayoutStore::restoreFromFile(*GView, FileLayout(), QStringLiteral("GView"))) {
        SettaColonne(GView);
        InitColonne(GView, false);
    } else {
        InitColonne(GView, true);
    }
    NascondiColonneMetel();
    // Snapshot of CODICE2 once the final layout is in place.
    if (const kv::GridColumn* c = GView->columnByFieldName(QStringLiteral("CODICE2")))
        GViewCODICE2 = {c->visible(), c->width()};
}

void TFrameRicercaSuListino::NascondiColonneMetel() {
    // The test runs on the whole layout path, directory included. For a list named like
    // "LISTINI_METEL" the Metel-only columns are left as the layout has them.
    if (FileLayout().contains(QLatin1String("METEL"))) return;
    for (const char* n : kSoloMetel)
        if (kv::GridColumn* c = GView->columnByFieldName(QString::fromLatin1(n))) {
            c->setVisible(false);
            // Also removed from the chooser, so the user cannot show them again.
            c->setCustomizable(false);
        }
}

void TFrameRicercaSuListino::AzzeraColonne(kv::GridView* G) {
    G->freeColumns();
}

void TFrameRicercaSuListino::RicreaColonne() {
    AzzeraColonne(GView);
    // The article record's fields (the result's before the first search), with their labels.
    for (const kv::FieldDef& f : kelvara::CampiArticolo())
        GView->createColumn(f.name, f.label.isEmpty() ? f.name : f.label);
    // The computed check column is created after the article fields, so it starts last until
    // InitColonne may move it.
    GView->createColumn(QStringLiteral("SELEZIONATO"), QStringLiteral(" "));
    SettaColonne(GView);
}

void TFrameRicercaSuListino::SettaColonne(kv::GridView* G) {
    const bool grossista = grossistaNome(NomeListino);
    for (int i = 0; i < G->gridModel()->columnTotal(); ++i) {
        kv::GridColumn* c = G->gridModel()->column(i);
        const QString n = c->fieldName().toUpper();
        // Every column is first reset to not editable, not filterable and not groupable; only the
        // lists below switch the last two back on.
        c->setEditable(false);
        c->setFilterable(false);
        c->setGroupable(false);
        // "SC" also matches SCACC, SCE1–SCE5 and SCEACC, so every discount column gets the
        // discount style; "PRZ" matches the three price columns.
        if (n.startsWith(QLatin1String("SC"))) {
            const auto s = kelvara::stili::StileSconti();
            c->setContentStyle(s.sfondo, s.testo);
        } else if (n.startsWith(QLatin1String("PRZ"))) {
            const auto s = kelvara::stili::StilePrezzi();
            c->setContentStyle(s.sfondo, s.testo);
        }
        for (const char* r : kRaggruppabili)
            if (n == QLatin1String(r)) {
                c->setGroupable(true);
                c->setFilterable(true);
            }
        for (const char* d : kDueDecimali)
            if (n == QLatin1String(d)) c->setDisplayFormat(QStringLiteral("#,##0.00"));
        if (grossista && n == QLatin1String("VALRAME")) c->setDisplayFormat(QStringLiteral("#,##0"));
        if (n == QLatin1String("SELEZIONATO")) {
            c->setKind(kv::GridColumnKind::CheckBox);
            // The check box reads "S" as checked and "N" as unchecked, the values Selezionato
            // returns.
            c->setCheckValues(QStringLiteral("S"), QStringLiteral("N"));
        }
    }
}

void TFrameRicercaSuListino::InitColonne(kv::GridView* G, bool forza) {
    const bool grossista = grossistaNome(NomeListino);
    auto applica = [&](const RigaColonna& r) {
        kv::GridColumn* c = G->columnByFieldName(QString::fromLatin1(r.campo));
        if (!c) return;
        // Without force, visibility is left as the restored layout has it.
        if (forza) c->setVisible(r.v);
        c->setCustomizable(r.c);
        if (r.caption) c->setCaption(QString::fromUtf8(r.caption));
    };
    const auto righe = grossista ? std::span<const RigaColonna>(kGrossista) : std::span<const RigaColonna>(kGeneriche);
    for (const RigaColonna& r : righe) applica(r);
    if (!grossista) {
        kv::GridColumn* s = G->columnByFieldName(QStringLiteral("SELEZIONATO"));
        // Generic lists show the check column first, and only when it is visible. The wholesaler
        // table keeps it hidden and in place.
        if (s && s->visible()) G->moveColumn(s, 0);
    }
    // Run again so the flags and formats hold after the captions change.
    SettaColonne(G);
    // The designed widths in this font, once captions and display formats are known.
    if (forza)
        for (const RigaColonna& r : righe)
            if (r.larghezza >= 0) kv::widths::apply(*G, G->columnByFieldName(QString::fromLatin1(r.campo)), r.larghezza);
}

void TFrameRicercaSuListino::Salvaimpostazionecolonne1Click(int tag) {
    const QString file = FileLayout();
    if (tag == 1) {
        // Tag 1: the current columns become this list's saved layout.
        kv::GridLayoutStore::saveToFile(*GView, file, QStringLiteral("GView"));
        return;
    }
    if (!EdizioneGrossista()) {
        // Generic edition: the saved layout is deleted and the columns are rebuilt from the table.
        // NascondiColonneMetel is not called here, so the Metel-only columns follow the table's
        // visibility.
        if (QFile::exists(file)) QFile::remove(file);
        // The standard columns of the edition, the Metel-only ones included as the table gives them.
        RicreaColonne();
        InitColonne(GView, true);
        return;
    }
    // QFile::copy does not overwrite an existing file, so the old layout is removed first.
    if (QFile::exists(file)) QFile::remove(file);
    QFile::copy(FileLayoutStandard(), file);
    // If the copy failed (for instance there is no standard file), the columns stay as they were,
    // apart from hiding the Metel-only ones below.
    if (QFile::exists(file)) {
        RicreaColonne();
        kv::GridLayoutStore::restoreFromFile(*GView, file, QStringLiteral("GView"));
        SettaColonne(GView);
        InitColonne(GView, false);
    }
    // The Metel-only columns are hidden whether or not the copy succeeded.
    for (const char* n : kSoloMetel)
        if (kv::GridColumn* c = GView->columnByFieldName(QString::fromLatin1(n))) {
            c->setVisible(false);
            c->setCustomizable(false);
        }
}

bool TFrameRicercaSuListino::ScriviLayoutStandard(const QString& path) {
    // A throwaway frame is built and never shown. Its list name matches grossistaNome, so the
    // wholesaler table is used, and the name has no "METEL" in it, so the Metel-only columns are
    // hidden before saving.
    TFrameRicercaSuListino f;
    f.NomeListino = QStringLiteral("LISTINO_BRENTI");
    f.RicreaColonne();
    f.InitColonne(f.GView, true);
    f.NascondiColonneMetel();
    return kv::GridLayoutStore::saveToFile(*f.GView, path, QStringLiteral("GView"));
}

void TFrameRicercaSuListino::TopBarraDblClick() {
    FontBarra(7);
    ImpostaAltezzaBarra(16);
    // Back to the compact bar of 16 px with a 7 pt font. When the callback is set, "16" is passed
    // on to be stored.
    if (ScriviAltezzaBarra) ScriviAltezzaBarra(QStringLiteral("16"));
}

void TFrameRicercaSuListino::cxSplitter1Moved() {
    try {
        // The first pane's height; if there are no sizes, 16 is used.
        const int h = cxSplitter1->sizes().value(0, 16);
        AltezzaTopBarra = h;
        FontBarra(h < 24 ? 7 : 9);
        if (ScriviAltezzaBarra) ScriviAltezzaBarra(QString::number(h));
    } catch (const std::exception&) {
        // On an exception the compact height "16" is passed on instead of the dragged one.
        if (ScriviAltezzaBarra) ScriviAltezzaBarra(QStringLiteral("16"));
    }
}

void TFrameRicercaSuListino::TopBarraResize() {
    // The checkbox is set back to 7 pt on each layout, whatever font the bar was given.
    QFont f = CBMetel->font();
    f.setPointSize(7);
    CBMetel->setFont(f);
    // Against the right edge, as wide as its caption needs, never over the boxes and buttons on
    // its left. On a narrow page the labels give up their room first (their texts move into
    // the boxes, shown while a box is empty), then the description box (down to a third of its
    // width); what still does not fit is cut at the right.
    const int larghezza = CBMetel->isHidden() ? 0 : std::max(210, CBMetel->sizeHint().width()) + 5;
    auto primo = [this] {
        if (!TopBarra->layout()) return 0;
        TopBarra->layout()->invalidate();
        // The layout is invalidated first, so its minimum width counts the labels just shown or
        // hidden and the filter's current width. The stretch adds nothing to it.
        return TopBarra->layout()->minimumSize().width() + 4;
    };
    auto etichetta = [](QLabel* l, QWidget* box, bool vista) {
        l->setVisible(vista);
        auto* e = qobject_cast<QLineEdit*>(box);
        if (auto* c = qobject_cast<QComboBox*>(box)) e = c->lineEdit();
        // A hidden label's text becomes the placeholder of its box; for the combo that is its line
        // editor.
        if (e) e->setPlaceholderText(vista ? QString() : l->text());
    };
    // Labels and filter width are restored before each fit, so a wider bar gets them back.
    etichetta(EtichettaFiltro, EdFiltro, true);
    etichetta(EtichettaCodice, EdCodice, true);
    if (larghezzaFiltro_ > 0) EdFiltro->setFixedWidth(larghezzaFiltro_);
    // E.g. bar 600 wide, checkbox 215: a first width of 560 gives 775 > 600, so the filter label
    // goes. If 470 is left, 685 > 600 and the code label goes too.
    if (primo() + larghezza > TopBarra->width()) etichetta(EtichettaFiltro, EdFiltro, false);
    if (primo() + larghezza > TopBarra->width()) etichetta(EtichettaCodice, EdCodice, false);
    const int manca = primo() + larghezza - TopBarra->width();
    // The filter shrinks only by what is missing, and to no less than a third of its width. E.g.
    // with 80 px missing and 170 px saved it becomes max(56, 90) = 90.
    if (manca > 0 && larghezzaFiltro_ > 0) EdFiltro->setFixedWidth(std::max(larghezzaFiltro_ / 3, larghezzaFiltro_ - manca));
    if (!CBMetel->isHidden())
        CBMetel->setGeometry(qMax(TopBarra->width() - larghezza, primo()), -1, larghezza - 5, TopBarra->height());
}

void TFrameRicercaSuListino::NascondiPrezzi() {
    // Without the popup menu the layout can no longer be saved or restored from the grid.
    GView->setPopupMenu(nullptr);
    static const char* const prezzi[] = {"UM",   "NPEZZI", "PRZPUBBLICO", "SC1",  "SC2",  "SC3",
                                         "SC4",  "SC5",    "SCACC",       "PRZNETTOBASE", "SCE1", "SCE2",
                                         "SCE3", "SCE4",   "SCE5",        "SCEACC", "PRZNETTISSIMO"};
    for (const char* n : prezzi)
        if (kv::GridColumn* c = GView->columnByFieldName(QString::fromLatin1(n))) {
            c->setVisible(false);
            // Hidden and taken out of the chooser, so the prices cannot be shown again. The
            // remaining sections then stretch to fill the width.
            c->setCustomizable(false);
        }
    GView->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
}

void TFrameRicercaSuListino::ChiudiQueryLis() {
    // Any pending count is cancelled and the wait flag cleared before the model is emptied and the
    // query closed.
    if (conteggio_) conteggio_->Annulla();
    attesaConteggio_ = false;
    if (Modello) Modello->clear();
    if (QueryLis) QueryLis->close();
}

bool TFrameRicercaSuListino::eventFilter(QObject* watched, QEvent* e) {
    if (watched == TopBarra) {
        // Bar events are only observed; they still go on to the base filter below.
        if (e->type() == QEvent::Resize) TopBarraResize();
        else if (e->type() == QEvent::MouseButtonDblClick) TopBarraDblClick();
    } else if (e->type() == QEvent::KeyPress &&
               (watched == EdFiltro || watched == EdCodice || (EdCodice && watched == EdCodice->lineEdit()))) {
        // Key presses in the code combo, its editor or the filter box go to EdFiltroKeyDown;
        // returning true stops the key there.
        if (EdFiltroKeyDown(static_cast<QKeyEvent*>(e)->key())) return true;
    }
    return QWidget::eventFilter(watched, e);
}
