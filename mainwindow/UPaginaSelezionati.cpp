/*
 * Builds and drives the selection page: a banded grid over the selection's TMemSelezionati table,
 * with two rows of command buttons whose matching buttons run the same handlers. The data module
 * calls back through the selection's Vista pointer, which the constructor sets and the destructor
 * clears, to add, show and free sheet bands and their columns. The page reaches the rest of the
 * program only through the hooks Visualizzabile, AggiornaListinoAttivo, CartellaExport,
 * MostraErrore and AvvisaEsito, and each one is checked before use. CreaColonneBase makes three
 * bands first, and ApplicaPrezziVisibili switches between the two price bands and a compact band.
 * Float cells are coloured through ClasseColore. Ricalcola reapplies every active sheet, and
 * Esporta recalculates before writing XML, CSV and a marker file.
 */
#include "mainwindow/UPaginaSelezionati.h"

#include "database/UArticoliXML.h"
#include "database/UDMQuillon_Selezione.h"
#include "database/UEsportaDataSet.h"
#include "mainwindow/USchedeSconto.h"
#include "mainwindow/UStiliGriglia.h"
#include "platform/gui/GridModel.h"
#include "platform/gui/ColumnWidths.h"
#include "platform/gui/GridView.h"
#include "platform/sys/ExportFile.h"
#include "platform/sys/PathGuard.h"
#include "platform/text/Win1252.h"

#include <QDir>
#include <algorithm>
#include <QFile>
#include <QHBoxLayout>
#include <QStyleOptionViewItem>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QXmlStreamReader>
#include <exception>

// Captions of the first two bands; CreaColonneBase creates them under these names.
const char* const TPaginaSelezionati::kBand0 = "Sconti provenienti da Listino";
const char* const TPaginaSelezionati::kBand1 = "Sconti e Ricarichi utente";

namespace {

// Builds a command button 65 pixels wide that draws its frame only under the mouse, with a
// standard style icon and the hint as tooltip.
QToolButton* bottone(QWidget* parent, const char* name, const QString& hint, QStyle::StandardPixmap icona) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(hint);
    b->setIcon(parent->style()->standardIcon(icona));
    b->setFixedWidth(65);
    b->setAutoRaise(true);
    return b;
}

// larghezza is in the grid's designed units and is scaled to the font; with 0, no width is
// applied.
struct ColonnaBase {
    const char* caption;
    const char* campo;
    int larghezza; // 0: the grid's default
    bool visibile;
    bool centrata;
};

// The columns of the band of the list's own prices, in order.
const ColonnaBase kColonneBase[] = {
    {"Q.tà", "QTA", 40, true, false},
    {"Listino", "LISTINO_PROVENIENZA", 80, false, false},
    {"Fam. sco", "COD_FAMSCO", 55, true, false},
    {"Fam. stat.", "COD_FAMSTAT", 58, true, false},
    {"Articolo", "SIGLACODICE", 67, true, false},
    {"Descr. articolo", "DESCRIZIONE", 0, false, false},
    {"NP", "NPEZZI", 28, true, true},
    {"Prz. list.", "PRZPUBBLICO", 36, true, false},
    {"sc. 1", "SC1", 40, false, false},
    {"sc. 2", "SC2", 40, false, false},
    {"sc. 3", "SC3", 40, false, false},
    {"sc. 4", "SC4", 40, false, false},
    {"sc. 5", "SC5", 40, false, false},
    {"B", "SCACC", 27, true, true},
    {"Prz. base", "PRZNETTOBASE", 37, true, false},
    {"extra 1", "SCE1", 40, false, false},
    {"extra 2", "SCE2", 40, false, false},
    {"extra 3", "SCE3", 40, false, false},
    {"extra 4", "SCE4", 40, false, false},
    {"extra 5", "SCE5", 40, false, false},
    {"E", "SCEACC", 27, true, true},
    {"Nettissimo", "PRZNETTISSIMO", 51, true, false},
};

// The compact band: the same fields shown under their own captions.
struct ColonnaCompatta {
    const char* campo;
    const char* caption;
};
// Each entry names a field already made by kColonneBase; only the caption changes while the column
// sits in the compact band.
const ColonnaCompatta kColonneCompatte[] = {{"LISTINO_PROVENIENZA", "Listino"},
                                            {"SIGLACODICE", "Codice articolo"},
                                            {"DESCRIZIONE", "Descrizione"},
                                            {"QTA", "Q.tà"}};

// Last characters after a pattern: "ends with SC and one more character".
bool finisceConPiuUno(const QString& n, const QString& radice) {
    // Checks that the name has at least one character after the pattern and that the pattern sits
    // just before that last character. For example "S1_SC1" with "SC": size 6, mid(3, 2) is "SC",
    // so it is true; "SCE1" with "SC" reads "CE" and is false.
    return n.size() >= radice.size() + 1 && n.mid(n.size() - radice.size() - 1, radice.size()) == radice;
}

// A file of the export written beside its name and put in place when complete (never over a
// file the program needs).
bool scriviFile(const QString& path, const QByteArray& b) {
    // The short-circuit stops at the first failed step, so a file is committed only after a full
    // write.
    kv::ExportFile f(path);
    return f.open() && f.write(b) && f.commit();
}

} // namespace

// The page puts itself into the host page's layout, creating a borderless one when the host has
// none.
TPaginaSelezionati::TPaginaSelezionati(QWidget* pagina, QTabWidget* pager, kelvara::TSelezioneSchede* selezione)
    : QWidget(pagina), pagina_(pagina), pager_(pager), sel_(selezione) {
    setObjectName(QStringLiteral("PaginaSelezionatiContenuto"));
    if (pagina && !pagina->layout()) {
        auto* l = new QVBoxLayout(pagina);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(this);
    } else if (pagina) {
        pagina->layout()->addWidget(this);
    }
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    G = new kv::GridView(this);
    G->setObjectName(QStringLiteral("GDBTView"));
    G->setFrameShape(QFrame::NoFrame);
    v->addWidget(G, 1);

    PComandi2 = new QWidget(this);
    PComandi2->setObjectName(QStringLiteral("PComandi2"));
    PComandi2->setFixedHeight(30);
    PComandi2->setAutoFillBackground(true);
    QPalette p2 = PComandi2->palette();
    p2.setColor(QPalette::Window, QColor(192, 192, 192));
    PComandi2->setPalette(p2);
    auto* h2 = new QHBoxLayout(PComandi2);
    h2->setContentsMargins(0, 0, 0, 0);
    h2->setSpacing(0);
    BCancella2 = bottone(PComandi2, "BCancella2", QStringLiteral("Cancella/Deseleziona articolo"), QStyle::SP_DialogDiscardButton);
    BDeseleziona2 = bottone(PComandi2, "BDeseleziona2", QStringLiteral("Deseleziona tutto"), QStyle::SP_DialogResetButton);
    h2->addWidget(BCancella2);
    h2->addWidget(BDeseleziona2);
    h2->addStretch(1);
    // The grey row starts hidden; SetComandiVisibili shows either row.
    PComandi2->hide();
    v->addWidget(PComandi2);

    PComandi1 = new QWidget(this);
    PComandi1->setObjectName(QStringLiteral("PComandi1"));
    PComandi1->setFixedHeight(20);
    auto* h1 = new QHBoxLayout(PComandi1);
    h1->setContentsMargins(0, 0, 0, 0);
    h1->setSpacing(0);
    h1->addStretch(1);
    BCancella = bottone(PComandi1, "BCancella", QStringLiteral("Cancella/Deseleziona articolo"), QStyle::SP_DialogDiscardButton);
    BDeseleziona = bottone(PComandi1, "BDeseleziona", QStringLiteral("Deseleziona tutto"), QStyle::SP_DialogResetButton);
    BRicalcola = bottone(PComandi1, "BRicalcola", QStringLiteral("Ricalcola"), QStyle::SP_BrowserReload);
    BEsporta = bottone(PComandi1, "BEsporta", QStringLiteral("Esporta/Conferma selezioni"), QStyle::SP_DialogSaveButton);
    for (QToolButton* b : {BCancella, BDeseleziona, BRicalcola, BEsporta}) h1->addWidget(b);
    v->addWidget(PComandi1);

    connect(BCancella, &QToolButton::clicked, this, [this] { BCancellaClick(); });
    connect(BCancella2, &QToolButton::clicked, this, [this] { BCancellaClick(); });
    connect(BDeseleziona, &QToolButton::clicked, this, [this] { BDeselezionaClick(); });
    connect(BDeseleziona2, &QToolButton::clicked, this, [this] { BDeselezionaClick(); });
    // Only Ricalcola reports a std::exception to the user, through MostraErrore; other exceptions
    // pass on.
    connect(BRicalcola, &QToolButton::clicked, this, [this] {
        try {
            BRicalcolaClick();
        } catch (const std::exception& e) {
            if (MostraErrore) MostraErrore(QString::fromUtf8(e.what()));
        }
    });
    connect(BEsporta, &QToolButton::clicked, this, [this] { BEsportaClick(); });

    // Without a selection the model gets no table.
    DS = new kv::GridModel(sel_ ? &sel_->TMemSelezionati : nullptr, this);
    G->setGridModel(DS);
    G->setEmptyText(QStringLiteral("Nessun articolo selezionato"));
    const auto dispari = kelvara::stili::StileDispari();
    const auto pari = kelvara::stili::StilePari();
    G->setRowStyles(dispari.sfondo, dispari.testo, pari.sfondo, pari.testo);
    G->setBoldFocusedRow(true);
    G->setSortingEnabled(false);
    QPalette gp = G->palette();
    gp.setColor(QPalette::Base, kelvara::stili::ColorePannello());
    G->setPalette(gp);
    G->customDrawCell = [this](const QModelIndex& i, QStyleOptionViewItem& o) { disegnaCella(i, o); };
    // No drag text for an invalid index or from the QTA column, whose cells are edited with a spin
    // box; any other cell drags the XML of the whole selection.
    G->dragText = [this](const QModelIndex& i) -> QString {
        if (!i.isValid() || G->fieldNameAt(i).compare(QLatin1String("QTA"), Qt::CaseInsensitive) == 0) return {};
        return TestoTrascinamento();
    };

    CreaColonneBase();
    // Lets the data module reach this page; the destructor undoes it only while the pointer still
    // refers to this page.
    if (sel_) sel_->Vista = this;
}

TPaginaSelezionati::~TPaginaSelezionati() {
    if (sel_ && sel_->Vista == this) sel_->Vista = nullptr;
    // The sheets window no longer reaches a selection that may go with its data module.
    if (TWSchedeSconto::Selezione == sel_) TWSchedeSconto::Selezione = nullptr;
}

QString TPaginaSelezionati::Caption(int righe) {
    // 0 or fewer rows gives the bare caption; 3 gives "ELEMENTI SELEZIONATI (3)".
    if (righe <= 0) return QStringLiteral("ELEMENTI SELEZIONATI");
    return QStringLiteral("ELEMENTI SELEZIONATI (") + QString::number(righe) + QLatin1Char(')');
}

void TPaginaSelezionati::CreaColonneBase() {
    kv::BandedHeader* h = G->bandedHeader();
    const auto gruppo = kelvara::stili::StileGruppo();
    const QFont& font = G->font();
    // Creates bands 0, 1 and 2 in that order; ApplicaPrezziVisibili and GResize use those indexes
    // directly.
    const int b0 = h->addBand(QString::fromUtf8(kBand0));
    h->setBandWidth(b0, kv::widths::scaled(426, font));
    const int b1 = h->addBand(QString::fromUtf8(kBand1));
    h->setBandWidth(b1, kv::widths::scaled(270, font));
    h->setBandVisible(b1, false); // shown with the prices when the page is first shown
    // The compact band has no caption and cannot be customised by the user.
    const int b2 = h->addBand(QString());
    h->setBandWidth(b2, kv::widths::scaled(308, font));
    h->setBandCustomizable(b2, false);
    h->setBandVisible(b2, false);
    for (int b : {b0, b1, b2}) h->setBandColour(b, gruppo.sfondo);
    for (const ColonnaBase& c : kColonneBase) {
        kv::GridColumn* col = G->createColumn(QString::fromLatin1(c.campo), QString::fromUtf8(c.caption));
        col->setBand(b0);
        col->setVisible(c.visibile);
        col->setFilterable(false);
        col->setGroupable(false);
        if (c.centrata) col->setHeaderAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        const QString campo = QString::fromLatin1(c.campo);
        // Only the quantity (0 to 999999, two decimals) and the final net price can be edited;
        // every other base column is read-only.
        if (campo == QLatin1String("QTA")) {
            col->setKind(kv::GridColumnKind::SpinBox);
            col->setSpinRange(0, 999999, 2);
            col->setEditable(true);
        } else if (campo == QLatin1String("PRZNETTISSIMO")) {
            col->setEditable(true);
        } else {
            col->setEditable(false);
        }
        // Prices and discounts read as in the search grid: two decimals and thousands.
        for (const char* d : {"PRZPUBBLICO", "SC1", "SC2", "SC3", "SC4", "SC5", "PRZNETTOBASE", "SCE1", "SCE2",
                              "SCE3", "SCE4", "SCE5", "PRZNETTISSIMO"})
            if (campo == QLatin1String(d)) col->setDisplayFormat(QStringLiteral("#,##0.00"));
        // The designed width in this font, at least what the caption and the values need.
        if (c.larghezza > 0) kv::widths::apply(*G, col, c.larghezza);
    }
}

void TPaginaSelezionati::ApplicaPrezziVisibili(bool prezziVisibili, bool zelvo) {
    kv::BandedHeader* h = G->bandedHeader();
    // The compact view is used whenever the layout is zelvo or prices are hidden, and then only
    // band 2 shows.
    const bool compatta = zelvo || !prezziVisibili;
    h->setBandVisible(0, !compatta);
    h->setBandVisible(1, !compatta);
    h->setBandCustomizable(0, !compatta);
    h->setBandCustomizable(1, !compatta);
    h->setBandVisible(2, compatta);
    // Columns are moved only when the view actually changes, so repeated calls with the same state
    // only reapply band visibility and resize mode.
    if (compatta != compatta_) {
        // The compact band shows the same four fields: the columns move there and back.
        std::vector<kv::GridColumn*> quattro;
        for (const ColonnaCompatta& c : kColonneCompatte) {
            kv::GridColumn* col = G->columnByFieldName(QString::fromLatin1(c.campo));
            if (!col) continue;
            quattro.push_back(col);
            if (compatta) {
                col->setBand(2);
                col->setCaption(QString::fromUtf8(c.caption));
                col->setVisible(true);
            } else {
                // Back in band 0 each column takes its kColonneBase caption and visibility, so
                // hidden fields such as DESCRIZIONE become hidden again.
                for (const ColonnaBase& b : kColonneBase) {
                    if (QString::fromLatin1(b.campo) != col->fieldName()) continue;
                    col->setBand(0);
                    col->setCaption(QString::fromUtf8(b.caption));
                    col->setVisible(b.visibile);
                }
            }
        }
        if (compatta && !quattro.empty()) {
            // In the order of the compact band, side by side.
            const auto ordine = G->columnsInOrder();
            // Starts from the lowest current position of the four columns and places them next to
            // each other in kColonneCompatte order. For example, positions 4, 0, 5 and 1 give base
            // 0, and the columns end at 0 to 3.
            int base = int(ordine.size());
            for (size_t i = 0; i < ordine.size(); ++i)
                if (std::find(quattro.begin(), quattro.end(), ordine[i]) != quattro.end()) base = std::min(base, int(i));
            for (size_t k = 0; k < quattro.size(); ++k) G->moveColumn(quattro[k], base + int(k));
        }
        if (!compatta) {
            // Restores the kColonneBase order at positions 0 onward; sheet columns follow after
            // them.
            int i = 0;
            for (const ColonnaBase& b : kColonneBase)
                if (kv::GridColumn* col = G->columnByFieldName(QString::fromLatin1(b.campo))) G->moveColumn(col, i++);
        }
        compatta_ = compatta;
    }
    // The compact columns stretch to fill the width; the price view keeps widths the user can
    // change.
    G->horizontalHeader()->setSectionResizeMode(compatta ? QHeaderView::Stretch : QHeaderView::Interactive);
}

// --- the data module's calls ----------------------------------------------------------------

int TPaginaSelezionati::GetBandByCaption(const QString& caption) const {
    return G->bandedHeader()->bandByCaption(caption);
}

void TPaginaSelezionati::Crea_Band(const QString& caption, bool& esisteva_gia) {
    kv::BandedHeader* h = G->bandedHeader();
    bool existed = false;
    // Colour and scrolling happen only for a newly created band; an existing band is left as it is
    // and reported through esisteva_gia.
    const int b = h->findOrCreateBand(caption, 1, &existed);
    esisteva_gia = existed;
    if (!existed) {
        h->setBandColour(b, kelvara::stili::StileGruppo().sfondo);
        G->scrollToBand(b);
    }
}

void TPaginaSelezionati::MostraBand(const QString& caption) {
    const int b = GetBandByCaption(caption);
    if (b >= 0) G->bandedHeader()->setBandVisible(b, true);
}

void TPaginaSelezionati::CreaColonneScheda(const QString& nome_scheda, const QString& band, int primo_campo,
                                           int ultimo_campo, const kv::MemTable& tabella, unsigned) {
    const int b = GetBandByCaption(band);
    // The field range is inclusive and is cut at the table's last field. Columns are created even
    // when the band is not found (-1), but the view scrolls only to a band that exists.
    for (int i = primo_campo; i <= ultimo_campo && i < tabella.fieldCount(); ++i)
        CreaColonnaASuBand(nome_scheda, b, tabella.field(i).name);
    if (b >= 0) G->scrollToBand(b);
}

void TPaginaSelezionati::CreaColonnaASuBand(const QString& nome_scheda, int B, const QString& nomecampo) {
    kv::GridColumn* col = G->createColumn(nomecampo);
    col->setWidth(25);
    col->setFilterable(false);
    col->setBand(B);
    // The short name drops the sheet's name and one separator character: sheet "ABC" with field
    // "ABC_SC1" gives "SC1", which is looked up without regard to case (the last match wins).
    const QString corto = nomecampo.mid(nome_scheda.size() + 1);
    const kv::FieldDef* def = nullptr;
    for (const kv::FieldDef& f : kelvara::CampiQuerySco())
        if (f.name.compare(corto, Qt::CaseInsensitive) == 0) def = &f;
    // A field not defined in CampiQuerySco stops with std::runtime_error after its column has
    // already been created.
    if (!def) throw std::runtime_error("Campo " + corto.toStdString() + " non trovato");
    col->setCaption(def->label.isEmpty() ? def->name : def->label);
    // Definitions tagged 1 are shown at 40; the others stay hidden at 25. Names starting with NEW
    // take 60 either way.
    const bool visibile = def->tag == 1;
    col->setVisible(visibile);
    int w = visibile ? 40 : 25;
    if (corto.startsWith(QLatin1String("NEW"), Qt::CaseInsensitive)) w = 60;
    col->setEditable(false);
    // SUBST fields show as check boxes, checked for "S" and unchecked for "N".
    if (corto.startsWith(QLatin1String("SUBST"), Qt::CaseInsensitive)) {
        col->setKind(kv::GridColumnKind::CheckBox);
        col->setCheckValues(QStringLiteral("S"), QStringLiteral("N"));
    }
    // The shown columns take the designed width in this font, never narrower than their
    // caption and values; the hidden ones keep it as designed.
    if (visibile) kv::widths::apply(*G, col, w);
    else col->setWidth(kv::widths::scaled(w, G->font()));
}

void TPaginaSelezionati::LiberaBand(const QString& nome_scheda, const QStringList& campi) {
    const int b = GetBandByCaption(nome_scheda);
    // Frees the band found under the sheet's name, when there is one, then each listed column by
    // field name.
    if (b >= 0) G->bandedHeader()->freeBand(b);
    for (const QString& c : campi) G->freeColumn(c);
}

void TPaginaSelezionati::SettaNumeroSelezionati() {
    if (!pager_ || !pagina_) return;
    const int i = pager_->indexOf(pagina_);
    if (i < 0) return;
    bool visibile = false;
    try {
        // The tab shows only when Visualizzabile is absent or true, the table is open and it holds
        // at least one stored row; any std::exception hides it.
        if ((!Visualizzabile || Visualizzabile()) && sel_ && sel_->TMemSelezionati.isOpen()) {
            const int n = sel_->TMemSelezionati.storedRowCount();
            visibile = n > 0;
            pager_->setTabText(i, Caption(n));
        }
    } catch (const std::exception&) {
        visibile = false;
    }
    // Visibility is set in every case, so an empty or unavailable selection hides a tab shown
    // earlier.
    pager_->setTabVisible(i, visibile);
}

void TPaginaSelezionati::SetComandiVisibili(int comandi1, int comandi2) {
    PComandi1->setVisible(comandi1 != 0);
    PComandi2->setVisible(comandi2 != 0);
}

// --- drawing -----------------------------------------------------------------------------------

int TPaginaSelezionati::ClasseColore(const QString& campo, double v,
                                     const std::function<double(const QString&)>& valore) {
    const QString n = campo.toUpper();
    int classe = 0;
    // The checks run in order and a later match replaces an earlier one, so a name that fits
    // several patterns takes the last one that matches.
    if (finisceConPiuUno(n, QStringLiteral("SC")) || n.endsWith(QLatin1String("SCACC"))) classe = 1;
    if (finisceConPiuUno(n, QStringLiteral("SCE")) || n.endsWith(QLatin1String("SCEACC"))) classe = 2;
    if (n.contains(QLatin1String("NEWBASE"))) classe = 3;
    if (n.contains(QLatin1String("NEWNETTISSIMO"))) classe = 4;
    if (finisceConPiuUno(n, QStringLiteral("RIC")) || n.endsWith(QLatin1String("RICACC"))) classe = 5;
    if (n.contains(QLatin1String("NEWRICAR"))) classe = 6;
    switch (classe) {
    case 1:
    // Discount fields are red when positive; markup fields, class 5, are green when positive.
    case 2: return v > 0 ? 1 : 0;
    // A new base or net price lower than the list's own price in the same row is red.
    case 3: return v < valore(QStringLiteral("PRZNETTOBASE")) ? 1 : 0;
    case 4: return v < valore(QStringLiteral("PRZNETTISSIMO")) ? 1 : 0;
    case 5: return v > 0 ? 2 : 0;
    // Drops the last 13 characters of the name, appends NEWNETTISSIMO, and paints green when the
    // value differs from that field of the same row.
    case 6: return v != valore(n.left(n.size() - 13) + QStringLiteral("NEWNETTISSIMO")) ? 2 : 0;
    default: return 0;
    }
}

void TPaginaSelezionati::disegnaCella(const QModelIndex& index, QStyleOptionViewItem& o) const {
    const kv::GridColumn* col = DS->column(index.column());
    if (!col || col->fieldIndex() < 0) return;
    // Only float fields are coloured; other cells keep the row style.
    if (DS->field(col->fieldIndex()).type != kv::FieldType::Float) return;
    const int row = index.row();
    const double v = DS->value(row, col->fieldName()).toDouble();
    const int classe = ClasseColore(col->fieldName(), v, [&](const QString& f) { return DS->value(row, f).toDouble(); });
    if (classe == 0) return;
    const auto s = classe == 1 ? kelvara::stili::StileRossoAcceso() : kelvara::stili::StileVerdeAcceso();
    o.backgroundBrush = s.sfondo;
    o.palette.setColor(QPalette::Text, s.testo);
}

void TPaginaSelezionati::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    GResize();
}

void TPaginaSelezionati::GResize() {
    kv::BandedHeader* h = G->bandedHeader();
    if (h->bandCount() < 2) return;
    // Band 1 grows to fill the width left after band 0 and 35 pixels, and is never shrunk here.
    // For example, a 1000-pixel viewport with band 0 at 426 gives 539.
    const int voluta = G->viewport()->width() - h->bandExtent(0) - 35;
    if (h->band(1).width < voluta) h->setBandWidth(1, voluta);
}

// --- commands ----------------------------------------------------------------------------------

void TPaginaSelezionati::BCancellaClick() {
    if (!sel_) return;
    try {
        kv::MemTable& T = sel_->TMemSelezionati;
        // Deletes only the current record of an open, non-empty table; failures are ignored.
        if (T.isOpen() && T.recordCount() > 0 && T.recNo() >= 0) T.deleteRecord();
    } catch (const std::exception&) {
    }
}

void TPaginaSelezionati::BDeselezionaClick() {
    if (!sel_) return;
    // Closing and reopening the selection table is how "Deseleziona tutto" resets it; the list
    // frame's own marks are refreshed next.
    sel_->TMemSelezionati.close();
    sel_->TMemSelezionati.open();
    try {
        if (AggiornaListinoAttivo) AggiornaListinoAttivo();
    } catch (const std::exception&) {
    }
    // Goes back to the first tab when the pager has at least two, otherwise leaves no tab current.
    if (pager_) pager_->setCurrentIndex(pager_->count() >= 2 ? 0 : -1);
}

void TPaginaSelezionati::BRicalcolaClick() {
    if (!sel_) return;
    kv::MemTable& attive = sel_->TMemSchedeAttive;
    // The active sheets' table is opened when closed, then every active sheet is reapplied to the
    // selection in the order SchedeAttive returns.
    if (!attive.isOpen()) attive.open();
    for (const QString& s : sel_->SchedeAttive()) sel_->ApplicaSchedaSconti(s, sel_->TMemSelezionati, false);
}

QString TPaginaSelezionati::TestoTrascinamento() const {
    // Empty when there is no selection, its table is closed, or it holds no rows.
    if (!sel_ || !sel_->TMemSelezionati.isOpen() || sel_->TMemSelezionati.storedRowCount() == 0) return {};
    return sel_->FromSelezionatiToXML(sel_->TMemSelezionati);
}

bool TPaginaSelezionati::BEsportaClick() {
    const QString cartella = CartellaExport ? CartellaExport() : QString();
    const QString ok = QDir(cartella).filePath(QStringLiteral("esportati_ok.txt"));
    // The old marker goes first, so that nobody takes the files of an earlier export for new.
    if (QFile::exists(ok)) kv::removeFileGuarded(ok);
    bool buono = false;
    bool prezzato = false;
    QString motivo;
    try {
        // A recalculation error is reported at once through MostraErrore, and no summary follows;
        // errors after this point are reported in the summary through AvvisaEsito.
        BRicalcolaClick();
        prezzato = true;
        if (cartella.isEmpty() || !QDir().mkpath(cartella)) throw std::runtime_error("cartella di esportazione");
        if (!sel_) throw std::runtime_error("nessuna selezione");
        const QString xml = sel_->FromSelezionatiToXML(sel_->TMemSelezionati);
        // The XML is still checked and saved when it equals kErroreEsportazioneXML, but the marker
        // then reads ERRORE.
        const bool xmlBuono = xml != kErroreEsportazioneXML;
        const QString fileXml = QDir(cartella).filePath(QStringLiteral("esportati.xml"));
        if (QFile::exists(fileXml)) kv::removeFileGuarded(fileXml);
        // The text must be a document before it is saved.
        QXmlStreamReader r(xml);
        bool radice = false;
        // Reads the whole text: it must parse without error and have at least one element.
        while (!r.atEnd()) {
            if (r.readNext() == QXmlStreamReader::StartElement) radice = true;
        }
        if (r.hasError() || !radice) throw std::runtime_error("documento XML non valido");
        if (!scriviFile(fileXml, xml.toUtf8())) throw std::runtime_error("esportati.xml");
        if (!EsportaDataSet(sel_->TMemSelezionati, QDir(cartella).filePath(QStringLiteral("esportati.csv")),
                            QStringLiteral("CSV"), QStringLiteral(";"), QStringLiteral("\""), false))
            throw std::runtime_error("esportati.csv");
        buono = xmlBuono;
    } catch (const std::exception& e) {
        buono = false;
        motivo = QString::fromUtf8(e.what());
        if (!prezzato && MostraErrore) MostraErrore(motivo);
    }
    // The marker is written after the try block, whether the steps succeeded or threw a
    // std::exception: "OK" or "ERRORE" plus CR LF, in Windows-1252.
    scriviFile(ok, kv::toWin1252((buono ? QStringLiteral("OK") : QStringLiteral("ERRORE")) + QStringLiteral("\r\n")));
    if (prezzato && AvvisaEsito) {
        const QString dove = QDir::toNativeSeparators(cartella);
        if (buono)
            AvvisaEsito(QStringLiteral("Selezione esportata nella cartella\r\n") + dove +
                            QStringLiteral("\r\n(esportati.xml, esportati.csv, esportati_ok.txt)"),
                        false);
        else
            AvvisaEsito(QStringLiteral("Esportazione della selezione non riuscita") +
                            (motivo.isEmpty() ? QString() : QStringLiteral(" (") + motivo + QLatin1Char(')')) +
                            QStringLiteral(".\r\nCartella: ") + dove,
                        true);
    }
    // True only when both files were written and the XML was not the error text.
    return buono;
}
