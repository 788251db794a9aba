/*
 * The discount-sheet window: a top bar (search, an extra filter on the description, print preview,
 * Excel export) over a read-only grid bound to a query model. IstruzioneRicerca turns the filter
 * text into a SELECT on the view ELENCOSCONTI plus the project code, and BCercaClick binds the
 * filter words, reopens the query and hands it back to the model. The first show runs the search,
 * and every resize narrows the two text columns when the window is narrower than its columns want.
 * The Excel export writes the shown columns, spreading rows over several sheets, then opens the
 * file through ApriDocumento. The global WSchedaScontiBrenit is cleared when the window it points
 * at closes.
 */
#include "mainwindow/USchedaScontiBrenti.h"
#include "platform/gui/WindowFrame.h"

#include "database/UDMQuillon.h"
#include "database/UFunzioniUtili_Numeri.h"
#include "database/UFunzioniUtili_Sistema.h"
#include "database/UTabelleListino.h"
#include "mainwindow/UMainListiniGrafica.h"
#include "mainwindow/UStiliGriglia.h"
#include "platform/data/SqlQuery.h"
#include "platform/gui/GridQueryModel.h"
#include "platform/gui/ColumnWidths.h"
#include "platform/gui/GridView.h"
#include "platform/gui/StampaComponenti.h"
#include "platform/sys/MessageDlg.h"
#include "platform/xls/XlsWriter.h"

#include <QCloseEvent>
#include <QResizeEvent>
#include <QKeyEvent>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QStyle>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

// The open window, if any; a QPointer becomes null by itself when the widget is destroyed, and
// FormClose clears it on close.
QPointer<TWSchedaScontiBrenit> WSchedaScontiBrenit;
// A replaceable static hook; by default the exported file opens in the desktop's associated
// application, and BExcelClick skips the call when the hook is empty.
std::function<void(const QString&)> TWSchedaScontiBrenit::ApriDocumento = [](const QString& path) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
};

namespace {

// Designed size: the width is a floor for the width computed from the columns, while the height is
// used as is.
constexpr int kLarghezza = 919;
constexpr int kAltezza = 403;

// The project code comes from the data module, or ProgettoAvvio when no data module exists.
QString progetto() { return DMQuillon ? DMQuillon->Progetto : ProgettoAvvio; }

QToolButton* bottoneIcona(QWidget* parent, const char* nome, QStyle::StandardPixmap icona, const QString& suggerimento) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(nome));
    b->setIcon(parent->style()->standardIcon(icona));
    b->setToolTip(suggerimento);
    b->setAutoRaise(true);
    b->setFixedSize(24, 22);
    return b;
}

} // namespace

// With WA_DeleteOnClose the window is deleted once closed.
TWSchedaScontiBrenit::TWSchedaScontiBrenit(QWidget* AOwner) : QWidget(AOwner, Qt::Window) {
    setObjectName(QStringLiteral("WSchedaScontiBrenit"));
    setWindowTitle(QStringLiteral("Scheda sconti"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    PanelTop = new QWidget(this);
    PanelTop->setObjectName(QStringLiteral("PanelTop"));
    PanelTop->setFixedHeight(24);
    auto* barra = new QHBoxLayout(PanelTop);
    barra->setContentsMargins(2, 1, 2, 1);
    barra->setSpacing(4);
    BCerca = bottoneIcona(PanelTop, "BCerca", QStyle::SP_FileDialogContentsView, QStringLiteral("Cerca"));
    Label1 = new QLabel(QStringLiteral("FILTRO AGGIUNTIVO (DESCR.)"), PanelTop);
    Label1->setObjectName(QStringLiteral("Label1"));
    EdFiltro = new QLineEdit(PanelTop);
    EdFiltro->setObjectName(QStringLiteral("EdFiltro"));
    EdFiltro->setFixedWidth(kv::widths::scaled(170, EdFiltro->font()));
    BStampa = bottoneIcona(PanelTop, "BStampa", QStyle::SP_FileDialogDetailedView, QStringLiteral("Anteprima di stampa"));
    BExcel = bottoneIcona(PanelTop, "BExcel", QStyle::SP_DialogSaveButton, QStringLiteral("Esporta in Excel"));
    barra->addWidget(BCerca);
    barra->addWidget(Label1);
    barra->addWidget(EdFiltro);
    barra->addStretch(1);
    barra->addWidget(BStampa);
    barra->addWidget(BExcel);
    v->addWidget(PanelTop);

    GrigliaScontiBrenti = new kv::GridView(this);
    GrigliaScontiBrenti->setObjectName(QStringLiteral("GrigliaScontiBrenti"));
    GViewScontiBrenti = GrigliaScontiBrenti;
    // The model starts with no data set; it is given the query only after a successful open in
    // BCercaClick.
    Modello = new kv::QueryGridModel(nullptr, this);
    Modello->setPageSize(100);
    Modello->setWaitCursor(true);
    struct Colonna {
        const char* campo;
        const char* caption;
        int larghezza;
        int stile; // 0 none, 1 discounts, 2 prices
    };
    // Captions in words (the discounts as the search grid calls them), not the view's field names.
    static const Colonna colonne[] = {
        {"CODFOR", "Cod. marca", 65, 0}, {"RAGSOC", "Ragione sociale", 200, 0}, {"CODSCO", "Cod. sconto", 65, 0},
        {"DESCSCO", "Descrizione", 220, 0}, {"SC1", "sc. 1", 50, 1}, {"SC2", "sc. 2", 50, 1},
        {"SC3", "sc. 3", 50, 1}, {"SC4", "sc. 4", 50, 1}, {"SC5", "sc. 5", 50, 1},
        {"SCACC", "sconto tot.", 69, 2}};
    // Every column is read-only, not groupable and not filterable; the five discount columns take
    // the discount style and SCACC the price style.
    for (const Colonna& c : colonne) {
        kv::GridColumn* col = Modello->createColumn(QLatin1String(c.campo), QString::fromUtf8(c.caption));
        col->setWidth(c.larghezza);
        col->setEditable(false);
        col->setGroupable(false);
        col->setFilterable(false);
        if (c.stile) {
            const auto s = c.stile == 1 ? kelvara::stili::StileSconti() : kelvara::stili::StilePrezzi();
            col->setContentStyle(s.sfondo, s.testo);
        }
    }
    GViewScontiBrenti->setGridModel(Modello);
    // The designed widths in this font, never narrower than the captions.
    for (const Colonna& c : colonne)
        kv::widths::apply(*GViewScontiBrenti, Modello->columnByFieldName(QLatin1String(c.campo)), c.larghezza);
    GViewScontiBrenti->setSortingEnabled(false);
    // Whole rows, one at a time, and no editing.
    GViewScontiBrenti->setSelectionBehavior(QAbstractItemView::SelectRows);
    GViewScontiBrenti->setSelectionMode(QAbstractItemView::SingleSelection);
    GViewScontiBrenti->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GViewScontiBrenti->setFocusPolicy(Qt::StrongFocus);
    GViewScontiBrenti->setBoldFocusedRow(false);
    GViewScontiBrenti->setHeaderHeight(20);
    GViewScontiBrenti->setRowIndicatorWidth(15);
    GViewScontiBrenti->setEmptyText(QStringLiteral("Nessun articolo filtrato"));
    const auto dispari = kelvara::stili::StileDispari();
    const auto pari = kelvara::stili::StilePari();
    GViewScontiBrenti->setRowStyles(dispari.sfondo, dispari.testo, pari.sfondo, pari.testo);
    // No focus rectangle on the current cell.
    GViewScontiBrenti->customDrawCell = [](const QModelIndex&, QStyleOptionViewItem& o) {
        o.state &= ~QStyle::State_HasFocus;
    };
    v->addWidget(GrigliaScontiBrenti, 1);

    // Without a connection QuerySco stays empty, and every search only shows the "no connection"
    // message.
    if (DMQuillon && DMQuillon->Connessione) QuerySco = std::make_unique<kv::SqlQuery>(*DMQuillon->Connessione);

    connect(BCerca, &QToolButton::clicked, this, [this] { BCercaClick(); });
    connect(EdFiltro, &QLineEdit::returnPressed, this, [this] { BCercaClick(); });
    connect(BStampa, &QToolButton::clicked, this, [this] { BStampaClick(); });
    connect(BExcel, &QToolButton::clicked, this, [this] { BExcelClick(); });
    // Errors raised while the model fetches rows are shown as error messages.
    connect(Modello, &kv::QueryGridModel::fetchFailed, this,
            [](const QString& messaggio) { kv::MessageDlg(messaggio, kv::MsgType::Error, kv::mbOK); });

    FormCreate();
    // Full widths of the two text columns, read after the graphics and the column widths are
    // applied; AdattaColonneTesto shrinks from them and restores them.
    larghezzaRagSoc_ = Modello->columnByFieldName(QStringLiteral("RAGSOC"))->width();
    larghezzaDescSco_ = Modello->columnByFieldName(QStringLiteral("DESCSCO"))->width();
    // The window is as wide as its columns want (widened for the font), so no column is cut and
    // none needs scrolling; never narrower than designed, never wider than the screen.
    int larghezza = std::max(kLarghezza, LarghezzaPerColonne());
    const QScreen* s = QGuiApplication::primaryScreen();
    // Example: if the columns want 1100 and the screen offers 1024, the width is 1024; if they
    // want 850, it is 919. With no primary screen there is no upper bound.
    if (s) larghezza = std::min(larghezza, s->availableGeometry().width());
    resize(larghezza, kAltezza);
    kv::centraSulloSchermo(*this);
}

void TWSchedaScontiBrenit::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    AdattaColonneTesto();
}

// Only RAGSOC and DESCSCO give up width. Example: full widths 200 and 220, caption minima 110 and
// 80, so cedibile = 90 + 140 = 230; with the window 50 short, daRagSoc = 50*90/230 = 19 and
// DESCSCO gives 31, leaving 181 and 189. Past cedibile both stop at their minima, and once the
// window is wide enough they return to full width.
void TWSchedaScontiBrenit::AdattaColonneTesto() {
    // Returns while no full width has been recorded, as in resize events that arrive before the
    // widths are read.
    if (!Modello || larghezzaRagSoc_ <= 0) return;
    kv::GridColumn* ragsoc = Modello->columnByFieldName(QStringLiteral("RAGSOC"));
    kv::GridColumn* descsco = Modello->columnByFieldName(QStringLiteral("DESCSCO"));
    if (!ragsoc || !descsco) return;
    // What the columns want at their widths in this font, against what the window has.
    const int voluta = LarghezzaPerColonne() - ragsoc->width() - descsco->width() + larghezzaRagSoc_ + larghezzaDescSco_;
    const int mancano = std::max(0, voluta - width());
    const QHeaderView* h = GViewScontiBrenti->horizontalHeader();
    const int minRagSoc = std::min(larghezzaRagSoc_, kv::widths::forHeader(ragsoc->caption(), h));
    const int minDescSco = std::min(larghezzaDescSco_, kv::widths::forHeader(descsco->caption(), h));
    const int cedibile = (larghezzaRagSoc_ - minRagSoc) + (larghezzaDescSco_ - minDescSco);
    const int ceduti = std::min(mancano, cedibile);
    // Each gives up in proportion to what it can give.
    const int daRagSoc = cedibile > 0 ? ceduti * (larghezzaRagSoc_ - minRagSoc) / cedibile : 0;
    ragsoc->setWidth(larghezzaRagSoc_ - daRagSoc);
    descsco->setWidth(larghezzaDescSco_ - (ceduti - daRagSoc));
}

int TWSchedaScontiBrenit::LarghezzaPerColonne() const {
    const kv::GridView& g = *GViewScontiBrenti;
    const int righe = g.verticalHeader()->isVisible() ? g.verticalHeader()->width() : 0;
    const int barra = g.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &g);
    const QMargins m = layout() ? layout()->contentsMargins() : QMargins();
    // Header length is the sum of the column widths; a vertical scroll bar's width is always
    // counted, so adding rows never cuts a column.
    return g.horizontalHeader()->length() + righe + barra + 2 * g.frameWidth() + m.left() + m.right();
}

TWSchedaScontiBrenit::~TWSchedaScontiBrenit() {
    // The grid lets go of the query before the query goes.
    if (Modello) Modello->setDataSet(nullptr);
}

void TWSchedaScontiBrenit::FormCreate() { ApplicaGrafica(this); }

void TWSchedaScontiBrenit::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // The search runs on the first show only, not each time the window is shown again.
    if (!mostrata_) {
        mostrata_ = true;
        FormShow();
    }
}

void TWSchedaScontiBrenit::FormShow() { BCercaClick(); }

// Example: project "ab" and words "tubo", "rame" give SELECT * FROM ELENCOSCONTIAB WHERE (RAGSOC
// CONTAINING :W0_0 OR DESCSCO CONTAINING :W0_1 OR CODFOR CONTAINING :W0_2 OR CODSCO CONTAINING
// :W0_3) AND (the same with W1_0..W1_3) ORDER BY RAGSOC, DESCSCO. An invalid view name returns an
// empty string.
QString TWSchedaScontiBrenit::IstruzioneRicerca(const QString& progetto, const QString& filtro, QStringList* parole) {
    const QString vista = QStringLiteral("ELENCOSCONTI") + progetto.toUpper();
    if (!kelvara::NomeTabellaValido(vista)) return {};
    QString sql = QStringLiteral("SELECT * FROM ") + vista;
    QStringList condizioni;
    QString resto = filtro.trimmed();
    while (!resto.isEmpty()) {
        QString parola;
        EstraiParola(resto, parola);
        // An empty word adds neither a condition nor a placeholder number.
        if (parola.isEmpty()) continue;
        // n is the word's position, whether counted in parole or in condizioni, so placeholder
        // names match the order in which BCercaClick binds them.
        const int n = parole ? int(parole->size()) : int(condizioni.size());
        if (parole) parole->append(parola.toUpper());
        QStringList alternative;
        int k = 0;
        for (const char* campo : {"RAGSOC", "DESCSCO", "CODFOR", "CODSCO"})
            alternative << QStringLiteral("%1 CONTAINING :W%2_%3").arg(QLatin1String(campo)).arg(n).arg(k++);
        condizioni << QLatin1Char('(') + alternative.join(QStringLiteral(" OR ")) + QLatin1Char(')');
    }
    if (!condizioni.isEmpty()) sql += QStringLiteral(" WHERE ") + condizioni.join(QStringLiteral(" AND "));
    return sql + QStringLiteral(" ORDER BY RAGSOC, DESCSCO");
}

void TWSchedaScontiBrenit::BCercaClick() {
    if (!QuerySco) {
        kv::MessageDlg(QStringLiteral("Nessuna connessione all'archivio."), kv::MsgType::Error, kv::mbOK);
        return;
    }
    QStringList parole;
    const QString sql = IstruzioneRicerca(progetto(), EdFiltro->text(), &parole);
    if (sql.isEmpty()) {
        kv::MessageDlg(QStringLiteral("Codice edizione non valido: ") + progetto(), kv::MsgType::Error, kv::mbOK);
        return;
    }
    // The grid stays still while the query is closed, given its statement and opened again.
    GViewScontiBrenti->setUpdatesEnabled(false);
    // The model is detached before the statement changes, so it reads nothing from a query being
    // reset.
    Modello->setDataSet(nullptr);
    QuerySco->setSql(sql);
    for (int n = 0; n < parole.size(); ++n)
        for (int k = 0; k < 4; ++k) QuerySco->bindValue(QStringLiteral("W%1_%2").arg(n).arg(k), parole.at(n));
    bool aperta = false;
    QString errore;
    // A failed open arrives either as false, with the query's last error, or as an exception; in
    // both cases the model stays detached and the message appears after the grid is redrawn.
    try {
        aperta = QuerySco->open();
        if (!aperta) errore = QuerySco->lastError();
    } catch (const std::exception& e) {
        errore = QString::fromUtf8(e.what());
    }
    Modello->setDataSet(aperta ? QuerySco.get() : nullptr);
    GViewScontiBrenti->setUpdatesEnabled(true);
    if (!aperta) kv::MessageDlg(errore, kv::MsgType::Error, kv::mbOK);
}

void TWSchedaScontiBrenit::BStampaClick() {
    StampaComponenti(GrigliaScontiBrenti, QStringLiteral("Tabella sconti ") + progetto());
}

QString TWSchedaScontiBrenit::EsportaGrigliaXLS(kv::GridView* griglia, const QString& file, int righePerFoglio) {
    kv::GridModelBase* m = griglia ? griglia->gridModel() : nullptr;
    if (!m) return QStringLiteral("Nessuna griglia da esportare.");
    // A query model first fetches all rows, so the export is not limited to the pages already
    // loaded.
    if (auto* q = qobject_cast<kv::QueryGridModel*>(m)) q->fetchAll();
    std::vector<int> colonne; // logical indexes of the shown columns, in display order
    for (kv::GridColumn* c : griglia->columnsInOrder())
        if (griglia->columnShown(c)) colonne.push_back(m->columnOf(c));
    // Row 0 of every sheet holds the captions, so a sheet holds at most MaxRows-1 data rows.
    righePerFoglio = std::clamp(righePerFoglio, 1, kv::XlsWriter::MaxRows - 1);

    kv::XlsWriter w;
    QString errore = w.create(file);
    if (!errore.isEmpty()) return errore;
    const int righe = m->rowCount();
    // Rows beyond a sheet's capacity go on to further sheets, each with its captions.
    for (int r = 0, foglio = 0; r < righe || (r == 0 && foglio == 0); ++r) {
        if (r % righePerFoglio == 0) {
            w.addSheet(QStringLiteral("Foglio") + QString::number(++foglio));
            for (size_t k = 0; k < colonne.size(); ++k) w.setText(0, int(k), m->column(colonne[k])->caption());
        }
        if (r >= righe) break;
        const int riga = r % righePerFoglio + 1;
        for (size_t k = 0; k < colonne.size(); ++k) {
            const kv::GridColumn* c = m->column(colonne[k]);
            const QVariant v = m->value(r, c->fieldName());
            // Null values leave the cell empty; numeric fields are written as numbers, textual
            // ones as text, the rest as plain values.
            if (v.isNull()) continue;
            const int fi = c->fieldIndex();
            if (fi >= 0 && kv::isNumeric(m->field(fi).type)) w.setNumber(riga, int(k), v.toDouble());
            else if (fi >= 0 && kv::isTextual(m->field(fi).type)) w.setText(riga, int(k), v.toString());
            else w.setValue(riga, int(k), v);
        }
    }
    // After a writer error the file is discarded and that error is returned; otherwise the result
    // of close is returned, and an empty result means success.
    if (!w.error().isEmpty()) {
        errore = w.error();
        w.discard();
        return errore;
    }
    return w.close();
}

void TWSchedaScontiBrenit::BExcelClick() {
    QString file;
    // Returns without exporting when no destination file is chosen.
    if (!ChiediFileDestinazione(QStringLiteral("SCHEDASCONTI"), CartellaSpeciale(CSIDL_DESKTOP), QStringLiteral(".xls"),
                                QStringLiteral("Cartella MS Excel"), true, true, QString(), file))
        return;
    const QString errore = EsportaGrigliaXLS(GrigliaScontiBrenti, file);
    if (!errore.isEmpty()) {
        kv::MessageDlg(errore, kv::MsgType::Error, kv::mbOK);
        return;
    }
    // The document is opened only after a successful export.
    if (ApriDocumento) ApriDocumento(file);
}

void TWSchedaScontiBrenit::keyPressEvent(QKeyEvent* e) {
    // Escape with no modifier closes the window; every other key goes to the base class.
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        e->accept();
        close();
        return;
    }
    QWidget::keyPressEvent(e);
}

void TWSchedaScontiBrenit::closeEvent(QCloseEvent* e) {
    FormClose();
    QWidget::closeEvent(e);
}

void TWSchedaScontiBrenit::FormClose() {
    // The global is cleared only when it points at this window, so it never forgets another open
    // instance.
    if (WSchedaScontiBrenit == this) WSchedaScontiBrenit = nullptr;
    setAttribute(Qt::WA_DeleteOnClose);
}
