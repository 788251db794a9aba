// The navigator frame of the price lists: the ELENCOLIS statement of each panel kind, the frame's
// construction, the tree of groups and codes over TLis with its search box and filter, the
// marking of lines, and the reloads after an update.
#include "mainwindow/UFrameElencoListini.h"

#include "database/UDMQuillon.h"
#include "mainwindow/UFrameRicercaSuListino.h"
#include "mainwindow/UMainListini.h"
#include "platform/sys/MessageDlg.h"
#include "platform/data/MemTable.h"
#include "database/UFunzioniUtili_Query.h"
#include "mainwindow/UMainListiniGrafica.h"
#include "mainwindow/UStiliGriglia.h"
#include "platform/gui/ColumnWidths.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Each list row keeps the TLis bookmark of its line under this role in column 0. The current-item
// and check-box handlers use it to move the table to that line. Group rows carry no bookmark.
constexpr int kBookmarkRole = Qt::UserRole + 1;

// The navigator's cells: every list row on StileDefault, the focused one in bold; the selection
// colours and the focus frame are never drawn (the group rows keep their own look).
class DisegnoElenco : public QStyledItemDelegate {
public:
    // The tree is only read here, for its current index. The delegate is parented to the tree, so
    // it lives no longer than the tree.
    explicit DisegnoElenco(QTreeWidget* t) : QStyledItemDelegate(t), t_(t) {}
    // The selected and focus flags are stripped from every cell, group rows included. Group rows
    // (no parent) then return early, so they keep the bold font and link colour set on them in
    // RicostruisciGriglia.
    void initStyleOption(QStyleOptionViewItem* o, const QModelIndex& i) const override {
        QStyledItemDelegate::initStyleOption(o, i);
        o->state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
        if (!i.parent().isValid()) return;
        const kelvara::stili::Stile s = kelvara::stili::StileDefault();
        o->backgroundBrush = s.sfondo;
        o->palette.setColor(QPalette::Text, s.testo);
        const QModelIndex cur = t_->currentIndex();
        // Only the row and the parent are compared, not the column, so every column of the focused
        // line turns bold.
        o->font.setBold(cur.isValid() && cur.row() == i.row() && cur.parent() == i.parent());
    }

private:
    QTreeWidget* t_;
};

// The groups of the kinds 1 to 4, which the user-lists panel leaves out.
QStringList gruppiEsclusiDaUtente() {
    // The wholesaler list also holds LISTINO_BRENTI, LISTINO_KORMEL and LISTINO_DRAVO, so kind 0
    // leaves out the groups of kinds 5 to 7 as well: 17 groups in all.
    QStringList g = {QStringLiteral("LISTINI_METEL"), QStringLiteral("IDROTERMO_Orvik"),
                     QStringLiteral("LISTINO_Orvik")};
    g += TFrameElencoListini::GruppiGrossisti();
    return g;
}

// Kinds 2 to 7 each map to one group. Any other value (0, 1, negative, above 7) gives an empty
// string, which SqlElenco turns into a statement with no rows.
QString gruppoDiTipo(int tipo) {
    switch (tipo) {
    case 2: return QStringLiteral("IDROTERMO_Orvik");
    case 3: return QStringLiteral("LISTINO_Orvik");
    case 4: return QStringLiteral("LISTINI_METEL");
    case 5: return QStringLiteral("LISTINO_BRENTI");
    case 6: return QStringLiteral("LISTINO_KORMEL");
    case 7: return QStringLiteral("LISTINO_DRAVO");
    default: return QString();
    }
}

// The placeholder Gi is paired with items[i] in the same order, e.g. items {"A","B"} gives ":G0,
// :G1" with values A, B. n must not exceed items.size(). Values are appended, not replaced, so the
// caller clears them first.
QString elencoParametri(int n, QVariantList* values, const QStringList& items) {
    QStringList marks;
    for (int i = 0; i < n; ++i) {
        marks << QStringLiteral(":G%1").arg(i);
        values->append(items.at(i));
    }
    return marks.join(QStringLiteral(", "));
}

} // namespace

const QStringList& TFrameElencoListini::GruppiGrossisti() {
    // Built once, on first use. Callers may keep the returned reference for the program's life.
    static const QStringList g = {
        QStringLiteral("PELKO"),          QStringLiteral("SARDUNE"),        QStringLiteral("ZUB"),
        QStringLiteral("GARVEL"),         QStringLiteral("BRENTI"),         QStringLiteral("TOMBRA"),
        QStringLiteral("RUSKO"),          QStringLiteral("NURBO"),          QStringLiteral("TAVESK"),
        QStringLiteral("GRELM"),          QStringLiteral("POSSADRA"),       QStringLiteral("LISTINO_BRENTI"),
        QStringLiteral("LISTINO_KORMEL"), QStringLiteral("LISTINO_DRAVO")};
    return g;
}

// Values are cleared first, so the placeholders in the text and the values always match one to
// one. Kind 0 binds :G0 to :G16, and kind 1 binds :G0 to :G13 (the 14 wholesaler groups).
QString TFrameElencoListini::SqlElenco(int tipo, QVariantList* values) {
    const QString base = QStringLiteral("SELECT GRUPPO, SIGLA, ICO, DENOMINAZIONE, ULTIMOAGGIORNAMENTO, TIPO, ZIPPATO, "
                                        "CONFIGURAZIONE, FILETIPO, ESTENSIONEFILE FROM ELENCOLIS WHERE ");
    values->clear();
    if (tipo == 0) {
        const QStringList ex = gruppiEsclusiDaUtente();
        return base + QStringLiteral("GRUPPO NOT IN (") + elencoParametri(int(ex.size()), values, ex) +
               QStringLiteral(")");
    }
    if (tipo == 1) {
        const QStringList& g = GruppiGrossisti();
        return base + QStringLiteral("GRUPPO IN (") + elencoParametri(int(g.size()), values, g) + QStringLiteral(")");
    }
    const QString g = gruppoDiTipo(tipo);
    // "1 = 0" keeps the statement valid while returning no rows and binding no values.
    if (g.isEmpty()) return base + QStringLiteral("1 = 0");
    values->append(g);
    return base + QStringLiteral("GRUPPO = :G0");
}

// TLis gets its fields before any widget or connection uses it. PopElencoListini is created before
// CreaMenuComandi, CreaVociAggiorna and CreaVociEsporta, which fill it.
TFrameElencoListini::TFrameElencoListini(QWidget* parent) : QWidget(parent), TLis(std::make_unique<kv::MemTable>(QStringLiteral("TLis"))) {
    DefinisciTLis();

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    PCercaLis = new QWidget(this);
    PCercaLis->setObjectName(QStringLiteral("PCercaLis"));
    auto* h = new QHBoxLayout(PCercaLis);
    h->setContentsMargins(2, 2, 2, 2);
    h->setSpacing(2);
    h->addWidget(new QLabel(QStringLiteral(" CERCA LISTINO:  "), PCercaLis));
    EdCercaLis = new QLineEdit(PCercaLis);
    EdCercaLis->setObjectName(QStringLiteral("EdCercaLis"));
    // The trailing search button runs the same step as Enter in the box.
    QAction* cerca = EdCercaLis->addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView), QLineEdit::TrailingPosition);
    cerca->setObjectName(QStringLiteral("EdCercaLisButton"));
    connect(cerca, &QAction::triggered, this, [this] { EdCercaLisPropertiesButtonClick(); });
    // The filter handles double-click, Enter and Escape in the box (see eventFilter).
    EdCercaLis->installEventFilter(this);
    h->addWidget(EdCercaLis, 1);

    PopElencoListini = new QMenu(this);
    PopElencoListini->setObjectName(QStringLiteral("PopElencoListini"));
    CreaMenuComandi();
    CreaVociAggiorna();
    CreaVociEsporta();

    BSubMenu = new QToolButton(PCercaLis);
    BSubMenu->setObjectName(QStringLiteral("BSubMenu"));
    BSubMenu->setMenu(PopElencoListini);
    // InstantPopup opens the command menu on press, with no separate action on the button itself.
    BSubMenu->setPopupMode(QToolButton::InstantPopup);
    BSubMenu->setArrowType(Qt::DownArrow);
    h->addWidget(BSubMenu);
    v->addWidget(PCercaLis);

    GViewElencoListini = new QTreeWidget(this);
    GViewElencoListini->setObjectName(QStringLiteral("GViewElencoListini"));
    GViewElencoListini->setColumnCount(NColonne);
    GViewElencoListini->setHeaderHidden(true);
    GViewElencoListini->setRootIsDecorated(true);
    GViewElencoListini->setUniformRowHeights(true);
    GViewElencoListini->setSelectionMode(QAbstractItemView::SingleSelection);
    GViewElencoListini->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GViewElencoListini->setIconSize(QSize(16, 16));
    DisponiColonne();
    // The extension column starts hidden. CaricaElenco shows it for kinds 5 to 7 and hides the
    // icon column instead.
    GViewElencoListini->setColumnHidden(ColEstensione, true);
    GViewElencoListini->setItemDelegate(new DisegnoElenco(GViewElencoListini));
    {
        // The row's indent is drawn by the tree itself: in StileDefault too, not selected.
        QPalette pal = GViewElencoListini->palette();
        const kelvara::stili::Stile s = kelvara::stili::StileDefault();
        // The tree paints the branch/indent area of the current row with Highlight itself. Setting
        // Highlight to the default style for both active and inactive states makes that area match
        // the delegate-drawn cells.
        for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
            pal.setColor(g, QPalette::Highlight, s.sfondo);
            pal.setColor(g, QPalette::HighlightedText, s.testo);
        }
        GViewElencoListini->setPalette(pal);
    }
    GViewElencoListini->setContextMenuPolicy(Qt::CustomContextMenu);
    GViewElencoListini->setAcceptDrops(true);
    InstallaAccettatoreDragFile();
    v->addWidget(GViewElencoListini, 1);

    AdvPopupMenu1 = new QMenu(this);
    AdvPopupMenu1->setObjectName(QStringLiteral("AdvPopupMenu1"));
    Refreshelenco1 = AdvPopupMenu1->addAction(QStringLiteral("Refresh elenco"));
    Refreshelenco1->setObjectName(QStringLiteral("Refreshelenco1"));
    // SepSelezione is kept so InitListini can hide it together with Refreshelenco1 outside the
    // wholesaler edition.
    SepSelezione = AdvPopupMenu1->addSeparator();
    QAction* tutto = AdvPopupMenu1->addAction(QStringLiteral("Seleziona tutto"));
    tutto->setObjectName(QStringLiteral("Selezionatutto1"));
    QAction* niente = AdvPopupMenu1->addAction(QStringLiteral("Deseleziona tutto"));
    niente->setObjectName(QStringLiteral("Deselezionatutto1"));
    AdvPopupMenu1->addSeparator();
    QAction* inverti = AdvPopupMenu1->addAction(QStringLiteral("Inverti selezione"));
    inverti->setObjectName(QStringLiteral("Invertiselezione1"));
    connect(Refreshelenco1, &QAction::triggered, this, [this] { Refreshelenco1Click(); });
    // The tags follow Selezionatutto1Click's scheme (1 all, 2 none, 3 inverted), not the 0/1/2
    // modes of ImpostaSelezione.
    connect(tutto, &QAction::triggered, this, [this] { Selezionatutto1Click(1); });
    connect(niente, &QAction::triggered, this, [this] { Selezionatutto1Click(2); });
    connect(inverti, &QAction::triggered, this, [this] { Selezionatutto1Click(3); });
    connect(GViewElencoListini, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { AdvPopupMenu1->popup(GViewElencoListini->viewport()->mapToGlobal(p)); });

    // Group rows are ignored. GViewElencoListiniCellDblClick reads the table's current line, not
    // the item, so it relies on the click having already made this row current and moved TLis.
    connect(GViewElencoListini, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int) {
        if (!item || !item->parent()) return;
        GViewElencoListiniCellDblClick();
    });
    // The bold row follows the focus.
    connect(GViewElencoListini, &QTreeWidget::currentItemChanged, GViewElencoListini->viewport(),
            qOverload<>(&QWidget::update));
    // While ricostruendo_ is set (during a rebuild, or while SincronizzaCorrente moves the tree to
    // the table), tree changes must not move TLis back, or the table would follow a half-built
    // tree.
    connect(GViewElencoListini, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item, QTreeWidgetItem*) {
        if (ricostruendo_ || !item || !item->parent()) return;
        TLis->gotoBookmark(item->data(0, kBookmarkRole).toLongLong());
    });
    // itemChanged also fires for text and icons set during a rebuild. The guard and the column
    // test keep only user changes to the check box.
    connect(GViewElencoListini, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        // The check box posts the row at once.
        if (ricostruendo_ || column != ColSelezionato || !item->parent()) return;
        // When the bookmark no longer maps to a table line, nothing is posted and the check box is
        // left as the user set it.
        if (!TLis->gotoBookmark(item->data(0, kBookmarkRole).toLongLong())) return;
        // post runs beforePost, i.e. TLisBeforePost, which fills the defaults and keeps
        // SELEZIONATO to "S" or "N".
        TLis->edit();
        TLis->setValue(QStringLiteral("SELEZIONATO"),
                       item->checkState(ColSelezionato) == Qt::Checked ? QStringLiteral("S") : QStringLiteral("N"));
        TLis->post();
    });

    // Views follow the table.
    connect(TLis.get(), &kv::MemTable::rowsReset, this, [this] { RicostruisciGriglia(); });
    connect(TLis.get(), &kv::MemTable::structureChanged, this, [this] { RicostruisciGriglia(); });
}

// The destructor is defined here, where kv::MemTable is complete, because the header only
// forward-declares it and the unique_ptr must delete it.
TFrameElencoListini::~TFrameElencoListini() = default;

void TFrameElencoListini::DisponiColonne() {
    QTreeWidget* t = GViewElencoListini;
    // The tree indents a list row by two steps (its group's arrow and its own level) inside the
    // first column, where the check box is drawn: the column holds the indent and the box.
    t->setIndentation(10);
    const int box = kv::widths::forCheckBox(t);
    // Example: with indentation 10, column 0 is 20 pixels plus the check box width, so the box is
    // not pushed under the next column.
    t->setColumnWidth(ColSelezionato, 2 * t->indentation() + box);
    // The icon column at its least (a 16-pixel picture and a margin each side), leaving the
    // room of the 32 designed to the names in a navigator of the designed width.
    t->setColumnWidth(ColIco, 20);
    // The designed widths in this font, never narrower than the codes, names and dates need.
    const auto larghezza = [t](int progetto, const QString& campione) {
        // Each column gets its designed width scaled to the font, or the width its sample text
        // needs if that is wider. For example, ColSigla is at least as wide as "000".
        return std::max(kv::widths::scaled(progetto, t->font()), kv::widths::forCell(campione, t));
    };
    t->setColumnWidth(ColEstensione, larghezza(40, QStringLiteral("00000")));
    t->setColumnWidth(ColSigla, larghezza(36, QStringLiteral("000")));
    t->setColumnWidth(ColDenominazione, kv::widths::scaled(90, t->font()));
    t->setColumnWidth(ColUltimoAgg, larghezza(52, QStringLiteral("28/12/00")));
    // The name takes the room the codes and the date leave, so the date stays in view on a
    // narrow navigator (the name is cut first) and a wider one shows longer names.
    t->header()->setStretchLastSection(false);
    t->header()->setSectionResizeMode(ColDenominazione, QHeaderView::Stretch);
}

// The code and extension columns grow to the longest value shown, so no code is cut.
void TFrameElencoListini::AllargaColonne() {
    // Each width starts from the column's current width, so it only grows, never narrows, across
    // rebuilds. Only list rows are measured, not group rows.
    QTreeWidget* t = GViewElencoListini;
    for (int col : {int(ColSigla), int(ColEstensione)}) {
        int w = t->columnWidth(col);
        for (int i = 0; i < t->topLevelItemCount(); ++i)
            for (int j = 0; j < t->topLevelItem(i)->childCount(); ++j)
                w = std::max(w, kv::widths::forCell(t->topLevelItem(i)->child(j)->text(col), t));
        t->setColumnWidth(col, w);
    }
}

void TFrameElencoListini::DefinisciTLis() {
    using kv::FieldDef;
    using kv::FieldType;
    // SELEZIONATO, DATADISPONIBILE, AVANZAMENTO and URL are not in SqlElenco's SELECT. They are
    // filled here on post, or left as they are.
    TLis->setFields({FieldDef::str(QStringLiteral("GRUPPO"), 50), FieldDef::str(QStringLiteral("SIGLA"), 10),
                     FieldDef::of(QStringLiteral("ICO"), FieldType::Blob),
                     FieldDef::str(QStringLiteral("DENOMINAZIONE"), 50),
                     FieldDef::of(QStringLiteral("ULTIMOAGGIORNAMENTO"), FieldType::Date),
                     FieldDef::str(QStringLiteral("TIPO"), 5), FieldDef::str(QStringLiteral("ZIPPATO"), 5),
                     FieldDef::of(QStringLiteral("CONFIGURAZIONE"), FieldType::Memo),
                     FieldDef::str(QStringLiteral("FILETIPO"), 500), FieldDef::str(QStringLiteral("ESTENSIONEFILE"), 5),
                     FieldDef::str(QStringLiteral("SELEZIONATO"), 1),
                     FieldDef::of(QStringLiteral("DATADISPONIBILE"), FieldType::Date),
                     FieldDef::of(QStringLiteral("AVANZAMENTO"), FieldType::Integer),
                     FieldDef::str(QStringLiteral("URL"), 255)});
    // Every post on TLis passes through TLisBeforePost.
    TLis->beforePost = [this](kv::MemTable&) { TLisBeforePost(); };
    // Closing the table switches its filter off.
    TLis->beforeClose = [](kv::MemTable& t) { t.clearFilter(); };
}

// Example: a line posted with SELEZIONATO empty or "s" gets "N", and a null AVANZAMENTO becomes 0.
// Any exception is swallowed, so a failing default never stops the post.
void TFrameElencoListini::TLisBeforePost() {
    try {
        if (TLis->isNull(QStringLiteral("DATADISPONIBILE")))
            TLis->setValue(QStringLiteral("DATADISPONIBILE"), TLis->value(QStringLiteral("ULTIMOAGGIORNAMENTO")));
        if (TLis->text(QStringLiteral("SELEZIONATO")) != QLatin1String("S"))
            TLis->setValue(QStringLiteral("SELEZIONATO"), QStringLiteral("N"));
        if (TLis->isNull(QStringLiteral("AVANZAMENTO"))) TLis->setValue(QStringLiteral("AVANZAMENTO"), 0);
    } catch (...) {
    }
}

void TFrameElencoListini::InitListini(int _tipo, const QString& _gruppo, const QString& _sigla) {
    ApplicaGrafica(this);
    // Without the data module, the frame behaves as outside the wholesaler edition: the submenu
    // button is shown and the refresh item is hidden.
    const bool grossista = DMQuillon && kv::mainwin::EdizioneGrossista(DMQuillon->Progetto);
    BSubMenu->setVisible(!grossista);
    Refreshelenco1->setVisible(grossista);
    SepSelezione->setVisible(grossista);
    tipo = _tipo;
    gruppo = _gruppo;
    sigla = _sigla;
    CaricaElenco();
    // Kind 1 (wholesalers) opens with every group collapsed. The other kinds open expanded, on the
    // first line.
    if (tipo == 1) {
        espandiTutto(false);
    } else {
        espandiTutto(true);
        TLis->first();
    }
    try {
        const QString start = DMQuillon ? DMQuillon->start_lis1 : QString();
        if (!start.isEmpty()) {
            TLis->first();
            // When start_lis1 names no group present, the cursor falls back to the first line.
            if (!TLis->locate(QStringLiteral("GRUPPO"), start)) TLis->first();
        }
    } catch (...) {
    }
    // The tree was built before the cursor moved, so its current row is set here to the table's
    // line.
    SincronizzaCorrente();
}

void TFrameElencoListini::CaricaElenco() {
    QString gruppoCorrente, siglaCorrente;
    try {
        // recNo() >= 0 means the table has a current line whose group and code can be found again
        // after the reload.
        if (TLis->isOpen() && TLis->recNo() >= 0) {
            gruppoCorrente = TLis->text(QStringLiteral("GRUPPO"));
            siglaCorrente = TLis->text(QStringLiteral("SIGLA"));
        }
    } catch (...) {
        gruppoCorrente.clear();
        siglaCorrente.clear();
    }

    TLis->disableControls();
    // Closing runs beforeClose, which clears the filter. The reloaded list is therefore unfiltered
    // even if the search box still holds text.
    TLis->close();
    TLis->open();
    if (DMQuillon && DMQuillon->Connessione) {
        QVariantList values;
        const QString sql = SqlElenco(tipo, &values);
        ValoriSQL valori;
        // The names G0, G1, … match the ":G%1" placeholders that SqlElenco wrote, in the same
        // order as its values.
        for (int i = 0; i < values.size(); ++i) valori.emplace_back(QStringLiteral("G%1").arg(i), values.at(i));
        OpzioniCaricaQuery opz;
        opz.senzaGauge = true;
        opz.vaiPrimo = true;
        // On failure the error is shown, and the rest of the reload (sort, rebuild, menu
        // visibility) still runs on whatever TLis holds.
        if (!CaricaQueryInMemTable(sql, *DMQuillon->Connessione, *TLis, opz, valori))
            kv::MessageDlg(QStringLiteral("Lettura dei listini non riuscita:\r") + DMQuillon->Connessione->lastError(),
                           kv::MsgType::Error);
    }
    // The rebuild opens a new group row whenever GRUPPO differs from the previous line, so lines
    // must come grouped. Otherwise one group would show as several rows.
    TLis->sortBy({QStringLiteral("GRUPPO"), QStringLiteral("SIGLA"), QStringLiteral("DENOMINAZIONE")});
    TLis->first();
    // Relocation only happens when a code was current. Otherwise, or if the line is gone, the
    // cursor stays on the first line.
    if (!siglaCorrente.isEmpty()) {
        if (!TLis->locate(QStringList{QStringLiteral("GRUPPO"), QStringLiteral("SIGLA")},
                          QVariantList{gruppoCorrente, siglaCorrente}))
            TLis->first();
    }
    TLis->enableControls();
    RicostruisciGriglia();

    // The four Metel activation items appear only on the Metel panel (kind 4).
    const bool metel = tipo == 4;
    AttivaTuttiSmall->setVisible(metel);
    AttivaTuttiFull->setVisible(metel);
    AttivazioneSelettiva->setVisible(metel);
    DisattivaTutte->setVisible(metel);
    // Kinds 5 to 7 show the file extension instead of the icon. Every other kind shows the icon
    // and hides the extension.
    const bool edizione = tipo >= 5 && tipo <= 7;
    GViewElencoListini->setColumnHidden(ColEstensione, !edizione);
    GViewElencoListini->setColumnHidden(ColIco, edizione);
    AggiornaVociAggiorna();
    AggiornaVociEsporta();
}

QString TFrameElencoListini::CondizioneFiltro(const QString& testo) {
    // The text enters the condition as one quoted literal (quotes doubled, no NUL), so it can
    // only be compared, never change the condition. instr() compares case-sensitively.
    QString t = testo.trimmed();
    t.remove(QChar(0));
    t.replace(QLatin1Char('\''), QStringLiteral("''"));
    const QString lit = QLatin1Char('\'') + t + QLatin1Char('\'');
    // Example: O'K gives "(instr(SIGLA, 'O''K') > 0 OR instr(DENOMINAZIONE, 'O''K') > 0)".
    return QStringLiteral("(instr(SIGLA, %1) > 0 OR instr(DENOMINAZIONE, %1) > 0)").arg(lit);
}

void TFrameElencoListini::ApplicaFiltro(bool on) {
    TLis->disableControls();
    // The grid is rebuilt after the filter change, so only the lines the filter keeps are listed.
    if (on) TLis->setFilter(CondizioneFiltro(EdCercaLis->text()));
    else TLis->clearFilter();
    TLis->enableControls();
    RicostruisciGriglia();
}

void TFrameElencoListini::EdCercaLisPropertiesButtonClick() {
    // The text is upper-cased first. Since instr is case-sensitive, "abc" searches for "ABC" and
    // matches only upper-case occurrences.
    EdCercaLis->setText(EdCercaLis->text().toUpper());
    // Blank text clears the filter. Non-blank text also expands every group, so each match is in
    // view.
    const bool on = !EdCercaLis->text().trimmed().isEmpty();
    ApplicaFiltro(on);
    if (on) espandiTutto(true);
}

void TFrameElencoListini::EdCercaLisDblClick() {
    // Clearing the text runs the search step with a blank box, which removes the filter. The
    // groups keep their current expansion.
    EdCercaLis->clear();
    EdCercaLisPropertiesButtonClick();
}

bool TFrameElencoListini::eventFilter(QObject* watched, QEvent* e) {
    if (watched == EdCercaLis) {
        if (e->type() == QEvent::MouseButtonDblClick) {
            EdCercaLisDblClick();
            // Returning true consumes the event, so the line edit never sees these keys or the
            // double-click. Other events go on as usual.
            return true;
        }
        if (e->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(e);
            if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
                EdCercaLisPropertiesButtonClick();
                return true;
            }
            if (k->key() == Qt::Key_Escape) {
                EdCercaLisDblClick();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, e);
}

void TFrameElencoListini::RicostruisciGriglia() {
    // The guard stops recursion when table signals fire during a rebuild. It also stops the tree's
    // own change handlers from writing back to TLis.
    if (ricostruendo_ || !GViewElencoListini) return;
    ricostruendo_ = true;
    // Groups keep their expanded or collapsed state across rebuilds.
    QHash<QString, bool> espansi;
    for (int i = 0; i < GViewElencoListini->topLevelItemCount(); ++i) {
        auto* g = GViewElencoListini->topLevelItem(i);
        // Expansion is saved by group name. Groups that are new after the rebuild open expanded
        // (the default of true below).
        espansi.insert(g->text(0), g->isExpanded());
    }
    GViewElencoListini->clear();
    if (TLis->isOpen()) {
        const int fGruppo = TLis->fieldIndex(QStringLiteral("GRUPPO"));
        const int fSigla = TLis->fieldIndex(QStringLiteral("SIGLA"));
        const int fIco = TLis->fieldIndex(QStringLiteral("ICO"));
        const int fDen = TLis->fieldIndex(QStringLiteral("DENOMINAZIONE"));
        const int fData = TLis->fieldIndex(QStringLiteral("ULTIMOAGGIORNAMENTO"));
        const int fEst = TLis->fieldIndex(QStringLiteral("ESTENSIONEFILE"));
        const int fSel = TLis->fieldIndex(QStringLiteral("SELEZIONATO"));
        QFont bold = GViewElencoListini->font();
        bold.setBold(true);
        QTreeWidgetItem* gruppoItem = nullptr;
        QString gruppoCorrente;
        const int n = TLis->storedRowCount();
        for (int r = 0; r < n; ++r) {
            // A stored line is in view only if its bookmark maps to a row of the filtered table.
            // rowOfBookmark < 0 means the filter hides it.
            if (TLis->filtered() && TLis->rowOfBookmark(TLis->storedBookmark(r)) < 0) continue;
            const QString g = TLis->storedValue(r, fGruppo).toString();
            // The !gruppoItem test opens the first group even when its name equals the empty
            // initial gruppoCorrente.
            if (!gruppoItem || g != gruppoCorrente) {
                gruppoItem = new QTreeWidgetItem(GViewElencoListini);
                gruppoItem->setText(0, g);
                gruppoItem->setFirstColumnSpanned(true);
                gruppoItem->setFont(0, bold);
                gruppoItem->setForeground(0, palette().color(QPalette::Link));
                // Group rows are only enabled: they cannot be selected, checked or made current.
                // So group rows never move TLis.
                gruppoItem->setFlags(Qt::ItemIsEnabled);
                gruppoCorrente = g;
            }
            auto* it = new QTreeWidgetItem(gruppoItem);
            it->setData(0, kBookmarkRole, TLis->storedBookmark(r));
            it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            it->setCheckState(ColSelezionato, TLis->storedValue(r, fSel).toString() == QLatin1String("S")
                                                  ? Qt::Checked
                                                  : Qt::Unchecked);
            const QByteArray ico = TLis->storedValue(r, fIco).toByteArray();
            // An empty blob or data that is not an image leaves the row without an icon.
            if (!ico.isEmpty()) {
                QPixmap pm;
                if (pm.loadFromData(ico)) it->setIcon(ColIco, pm.scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation));
            }
            it->setText(ColEstensione, TLis->storedValue(r, fEst).toString());
            it->setText(ColSigla, TLis->storedValue(r, fSigla).toString());
            it->setText(ColDenominazione, TLis->storedValue(r, fDen).toString());
            const QDate d = TLis->storedValue(r, fData).toDate();
            it->setText(ColUltimoAgg, d.isValid() ? d.toString(QStringLiteral("dd/MM/yy")) : QString());
        }
        for (int i = 0; i < GViewElencoListini->topLevelItemCount(); ++i) {
            auto* g = GViewElencoListini->topLevelItem(i);
            g->setExpanded(espansi.value(g->text(0), true));
        }
        AllargaColonne();
    }
    // The placeholder row has no flags and is marked with UserRole+2, so NumeroGruppi does not
    // count it as a group.
    if (GViewElencoListini->topLevelItemCount() == 0) {
        auto* vuoto = new QTreeWidgetItem(GViewElencoListini);
        vuoto->setText(0, QStringLiteral("Nessun listino gestito"));
        vuoto->setFirstColumnSpanned(true);
        vuoto->setFlags(Qt::NoItemFlags);
        vuoto->setData(0, Qt::UserRole + 2, true);
    }
    // The guard is cleared before SincronizzaCorrente, which sets it again around its own change
    // of the current row.
    ricostruendo_ = false;
    SincronizzaCorrente();
    // The callback is optional. When set, the main window can widen the navigator to the new
    // names.
    if (NomiCambiati) NomiCambiati();
}

int TFrameElencoListini::LarghezzaNomi() const {
    const QTreeWidget* t = GViewElencoListini;
    // The name column counts as the widest list-row name, but never less than its designed 90
    // scaled to the font.
    int nome = kv::widths::scaled(90, t->font());
    for (int i = 0; i < t->topLevelItemCount(); ++i)
        for (int j = 0; j < t->topLevelItem(i)->childCount(); ++j)
            nome = std::max(nome, kv::widths::forCell(t->topLevelItem(i)->child(j)->text(ColDenominazione), t));
    int colonne = nome;
    for (int c = 0; c < NColonne; ++c)
        if (c != ColDenominazione && !t->isColumnHidden(c)) colonne += t->columnWidth(c);
    // Around the columns: the tree's frame, its scroll bar and the frame's own margins.
    // The scroll bar is counted always: lists added later do not cut the names again.
    const int scroll = t->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, t);
    const int barra = t->verticalScrollBar()->isVisible() ? t->verticalScrollBar()->width() : 0;
    // Once the tree is laid out, the margins are the frame's width less the viewport and any
    // scroll bar shown now (the bar is counted once below). Before that, only the tree's two frame
    // edges are counted.
    const int margini = t->isVisible() && t->viewport()->width() > 0 ? width() - t->viewport()->width() - barra
                                                                      : 2 * t->frameWidth();
    // Example: a 200-pixel name, 150 for the other shown columns, 6 of margins and a 16-pixel bar
    // give 200 + 150 + 6 + 16 + 2 = 374.
    return colonne + margini + scroll + 2;
}

QStyleOptionViewItem TFrameElencoListini::AspettoCella(QTreeWidgetItem* item, int colonna) const {
    QStyleOptionViewItem o;
    o.initFrom(GViewElencoListini);
    if (!item) return o;
    const QModelIndex i = GViewElencoListini->indexFromItem(item, colonna);
    // The delegate set in the constructor removes these flags again. The result is the option a
    // cell is actually drawn with. For a null item the plain option from the tree is returned.
    o.state |= QStyle::State_Selected | QStyle::State_HasFocus; // as the tree hands them over
    if (auto* d = static_cast<DisegnoElenco*>(GViewElencoListini->itemDelegate())) d->initStyleOption(&o, i);
    return o;
}

void TFrameElencoListini::SincronizzaCorrente() {
    // A closed table or one with no current line gives a negative bookmark, and the tree's current
    // row is left alone.
    const qint64 bm = TLis->isOpen() ? TLis->bookmark() : -1;
    if (bm < 0) return;
    for (int i = 0; i < GViewElencoListini->topLevelItemCount(); ++i) {
        auto* g = GViewElencoListini->topLevelItem(i);
        for (int j = 0; j < g->childCount(); ++j) {
            if (g->child(j)->data(0, kBookmarkRole).toLongLong() == bm) {
                // The guard keeps currentItemChanged from sending the tree's row back to TLis. If
                // no list row has the bookmark (for example, the line is filtered out), the tree
                // is not changed.
                ricostruendo_ = true;
                GViewElencoListini->setCurrentItem(g->child(j));
                ricostruendo_ = false;
                return;
            }
        }
    }
}

void TFrameElencoListini::espandiTutto(bool espandi) {
    for (int i = 0; i < GViewElencoListini->topLevelItemCount(); ++i)
        GViewElencoListini->topLevelItem(i)->setExpanded(espandi);
}

void TFrameElencoListini::ImpostaSelezione(int modo) {
    for (int i = 0; i < GViewElencoListini->topLevelItemCount(); ++i) {
        auto* g = GViewElencoListini->topLevelItem(i);
        for (int j = 0; j < g->childCount(); ++j) {
            auto* it = g->child(j);
            const bool on = it->checkState(ColSelezionato) == Qt::Checked;
            // Modes: 0 marks all, 1 unmarks all, 2 inverts. Only rows whose state changes are
            // touched, collapsed groups included. Each change fires itemChanged, which posts that
            // line's SELEZIONATO to TLis at once.
            const bool nuovo = modo == 0 ? true : modo == 1 ? false : !on;
            if (nuovo != on) it->setCheckState(ColSelezionato, nuovo ? Qt::Checked : Qt::Unchecked);
        }
    }
}

void TFrameElencoListini::GViewElencoListiniCellDblClick() {
    if (!TLis->isOpen() || TLis->recNo() < 0) return;
    const QString g = TLis->text(QStringLiteral("GRUPPO"));
    const QString s = TLis->text(QStringLiteral("SIGLA")).trimmed();
    // The Interroga of the frame's own main window is used; otherwise the global WMainListini.
    // With neither, the double-click does nothing.
    TWMainListini* main = qobject_cast<TWMainListini*>(window());
    if (!main) main = WMainListini;
    if (main) main->Interroga(g, s);
}

int TFrameElencoListini::NumeroGruppi() const {
    int n = 0;
    for (int i = 0; i < GViewElencoListini->topLevelItemCount(); ++i)
        if (!GViewElencoListini->topLevelItem(i)->data(0, Qt::UserRole + 2).toBool()) ++n;
    return n;
}

QStringList TFrameElencoListini::RigheVisibili() const {
    QStringList out;
    for (int i = 0; i < GViewElencoListini->topLevelItemCount(); ++i) {
        auto* g = GViewElencoListini->topLevelItem(i);
        // Every list row in the tree is listed, rows of collapsed groups included. Lines removed
        // by the filter are not in the tree and are not listed.
        for (int j = 0; j < g->childCount(); ++j) out << g->text(0) + QLatin1Char('/') + g->child(j)->text(ColSigla);
    }
    return out;
}

bool TFrameElencoListini::GruppoEspanso(const QString& gruppo) const {
    for (int i = 0; i < GViewElencoListini->topLevelItemCount(); ++i)
        if (GViewElencoListini->topLevelItem(i)->text(0) == gruppo) return GViewElencoListini->topLevelItem(i)->isExpanded();
    return false;
}

bool TFrameElencoListini::VaiA(const QString& gruppo, const QString& s) {
    // The table cursor moves first, then the tree follows it. The answer reflects only whether
    // TLis found the line.
    if (!TLis->locate(QStringList{QStringLiteral("GRUPPO"), QStringLiteral("SIGLA")}, QVariantList{gruppo, s}))
        return false;
    SincronizzaCorrente();
    return true;
}

void TFrameElencoListini::M_AggiornaElencoClick() {
    CaricaElenco();
    espandiTutto(true);
}

void TFrameElencoListini::Refreshelenco1Click() {
    CaricaElenco(); // the current line stays current
    if (!DMQuillon || !DMQuillon->Connessione) return;
    // The edition list's search page on the main window, when one is open.
    QWidget* main = qobject_cast<TWMainListini*>(window());
    if (!main) main = WMainListini;
    if (!main) return;
    const QString edizione = DMQuillon->Progetto;
    auto* ricerca = main->findChild<TFrameRicercaSuListino*>(QStringLiteral("FRAME_LISTINO_") + edizione);
    if (!ricerca || !ricerca->EdCodice) return;
    QStringList codici;
    CaricaListaDaQuery(QStringLiteral("SELECT DISTINCT SIGLA from ELENCOLIS where GRUPPO=:G order by SIGLA"),
                       *DMQuillon->Connessione, codici, this, QStringLiteral("SIGLA"), false, true,
                       {{QStringLiteral("G"), QStringLiteral("LISTINO_") + edizione}});
    // The text in the box stays; only its list changes.
    QComboBox* box = ricerca->EdCodice;
    const QString testo = box->currentText();
    // blockSignals returns the previous state. Restoring that state, instead of switching signals
    // back on, leaves a block set by a caller in place. Blocking keeps clear() and addItems() from
    // firing the box's change handlers.
    const bool bloccati = box->blockSignals(true);
    box->clear();
    box->addItems(codici);
    // Clearing the items also empties the edit text, so the text saved before is put back.
    box->setEditText(testo);
    box->blockSignals(bloccati);
}
