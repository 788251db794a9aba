// The pieces the price-list windows share: the search block, the update/interrupt buttons and
// the commands of an update window, the pop-up selection items and the rows they work on, the
// grid's column layout, the search condition and the progress bar of a row's AVANZAMENTO cell.
#include "update/URigaRicerca.h"

#include "database/UDMQuillon_Selezione.h"
#include "platform/data/MemTable.h"
#include "platform/gui/ColumnWidths.h"
#include "platform/gui/GridModel.h"
#include "platform/gui/GridView.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSet>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

namespace kelvara {

// Puts the caption label in the column, then a row holding the edit, stretched by allungamento,
// and the button. The new widgets are returned through campo and bottone and belong to parent.
void CreaRigaRicerca(QVBoxLayout* dentro, QWidget* parent, const QString& didascalia, const QString& testoBottone,
                     int allungamento, QLineEdit*& campo, QPushButton*& bottone) {
    dentro->addWidget(new QLabel(didascalia, parent));
    auto* riga = new QHBoxLayout;
    campo = new QLineEdit(parent);
    campo->setObjectName(QStringLiteral("Filtro3"));
    bottone = new QPushButton(testoBottone, parent);
    riga->addWidget(campo, allungamento);
    riga->addWidget(bottone);
    dentro->addLayout(riga);
}

// Only creates and names the two buttons; the caller has to place them in a layout.
void CreaBottoniAggiorna(QWidget* parent, QPushButton*& aggiorna, QPushButton*& interrompi) {
    aggiorna = new QPushButton(QStringLiteral(" Aggiorna"), parent);
    aggiorna->setObjectName(QStringLiteral("BAggiorna"));
    interrompi = new QPushButton(QStringLiteral("Interrompi"), parent);
    interrompi->setObjectName(QStringLiteral("BInterrompi"));
}

// Fills Filtro3, Filtro3Bottone, BAggiorna and BInterrompi. It must run before CollegaComandi,
// which connects those pointers. The search column takes the row's spare width, while the buttons
// keep their natural size.
void TComandiAggiornamento::AccodaComandi(QHBoxLayout* riga, QWidget* parent, const QString& didascalia,
                                          const QString& testoBottone) {
    auto* cerca = new QVBoxLayout;
    CreaRigaRicerca(cerca, parent, didascalia, testoBottone, 0, Filtro3, Filtro3Bottone);
    CreaBottoniAggiorna(parent, BAggiorna, BInterrompi);
    riga->addLayout(cerca, 1);
    riga->addWidget(BAggiorna);
    riga->addWidget(BInterrompi);
}

// Pressing Enter in the field and clicking its button both run cerca. Each callable is captured by
// value, and the connections end when contesto is destroyed.
void TComandiAggiornamento::CollegaComandi(QObject* contesto, const std::function<void()>& cerca,
                                           const std::function<void()>& aggiorna,
                                           const std::function<void()>& interrompi) {
    QObject::connect(Filtro3, &QLineEdit::returnPressed, contesto, [cerca] { cerca(); });
    QObject::connect(Filtro3Bottone, &QPushButton::clicked, contesto, [cerca] { cerca(); });
    QObject::connect(BAggiorna, &QPushButton::clicked, contesto, [aggiorna] { aggiorna(); });
    QObject::connect(BInterrompi, &QPushButton::clicked, contesto, [interrompi] { interrompi(); });
}

// The codes 1 (select all), 2 (deselect all) and 3 (invert) match SelezionaRigheGriglia's quale.
void AggiungiVociSelezione(QMenu* menu, QObject* contesto, const std::function<void(int)>& scelta) {
    menu->addAction(QStringLiteral("Seleziona tutto"), contesto, [scelta] { scelta(1); });
    menu->addAction(QStringLiteral("Deseleziona tutto"), contesto, [scelta] { scelta(2); });
    menu->addSeparator();
    menu->addAction(QStringLiteral("Inverti selezione"), contesto, [scelta] { scelta(3); });
}

} // namespace kelvara

// ---------------------------------------------------------------- rows of the grid

namespace kelvara {

// Returns the distinct non-null values of campo in grid order. They come from the selected rows
// when at least two usable rows are selected, and from every usable row otherwise.
QVariantList ValoriRigheGriglia(const kv::GridView* vista, const QString& campo) {
    QVariantList out;
    const kv::GridModelBase* m = vista ? vista->gridModel() : nullptr;
    if (!m) return out;
    // A usable row is in range, not hidden and not a group heading.
    auto riga = [&](int r) {
        return r >= 0 && r < m->rowCount() && !vista->isRowHidden(r) &&
               !m->index(r, 0).data(kv::GridModelBase::GroupRowRole).toBool();
    };
    std::vector<int> righe;
    if (const QItemSelectionModel* s = vista->selectionModel()) {
        QSet<int> viste;
        // selectedIndexes has one entry per selected cell, so a row with several selected cells
        // would repeat without viste.
        for (const QModelIndex& i : s->selectedIndexes())
            if (riga(i.row()) && !viste.contains(i.row())) {
                viste.insert(i.row());
                righe.push_back(i.row());
            }
        // One selected row is only the focused one: it stands for no choice of rows.
        if (righe.size() < 2) righe.clear();
        // The selection lists rows in the order they were picked; sorting gives grid order, e.g.
        // picks 7, 2, 5 become 2, 5, 7.
        std::sort(righe.begin(), righe.end());
    }
    if (righe.empty())
        for (int r = 0; r < m->rowCount(); ++r)
            if (riga(r)) righe.push_back(r);
    QSet<QString> gia;
    for (int r : righe) {
        const QVariant v = m->value(r, campo);
        if (v.isNull()) continue;
        const QString chiave = v.toString();
        // Duplicates are judged on the string form, so 1 and "1" count as one value and the first
        // row's value is kept.
        if (gia.contains(chiave)) continue;
        gia.insert(chiave);
        out << v;
    }
    return out;
}

// With quale 1 and a grid, only the table rows whose campo is among the grid's values are
// selected. If the grid yields no values, nothing is done. Any other case passes a null list.
void SelezionaRigheGriglia(kv::MemTable& T, int quale, const kv::GridView* vista, const QString& campo) {
    if (quale == 1 && vista && vista->gridModel()) {
        const QVariantList valori = ValoriRigheGriglia(vista, campo);
        if (!valori.isEmpty()) TSelezioneSchede::SelezionaRighe(T, 1, &valori, campo);
        return;
    }
    TSelezioneSchede::SelezionaRighe(T, quale, nullptr, campo);
}

// ---------------------------------------------------------------- outcome and progress bar

void DisegnaEsito(QStyleOptionViewItem& o, const QString& esito, const QWidget* vista) {
    // Values other than "S" and "N" leave the option untouched, so their text is drawn as usual.
    if (esito != QLatin1String("S") && esito != QLatin1String("N")) return;
    o.icon = vista->style()->standardIcon(esito == QLatin1String("S") ? QStyle::SP_DialogApplyButton
                                                                      : QStyle::SP_DialogCancelButton);
    o.features |= QStyleOptionViewItem::HasDecoration;
    o.decorationAlignment = Qt::AlignHCenter | Qt::AlignTop;
    o.decorationSize = QSize(16, 16);
    o.text.clear();
}

// Parented to the grid, so it is destroyed with it.
TBarraAvanzamento::TBarraAvanzamento(kv::GridView* vista, const QString& campo)
    : QStyledItemDelegate(vista), vista_(vista), campo_(campo) {}

// Returns null when the grid has no model or the field is not a column. An existing bar for the
// field, matched case-insensitively, is reused, and it is registered again for the field's current
// column.
TBarraAvanzamento* TBarraAvanzamento::Installa(kv::GridView* vista, const QString& campo) {
    if (!vista || !vista->gridModel()) return nullptr;
    const int colonna = vista->gridModel()->columnOf(campo);
    if (colonna < 0) return nullptr;
    // One bar per grid and field, also when the columns are built again.
    TBarraAvanzamento* barra = nullptr;
    for (TBarraAvanzamento* b : vista->findChildren<TBarraAvanzamento*>(QString(), Qt::FindDirectChildrenOnly))
        if (b->campo_.compare(campo, Qt::CaseInsensitive) == 0) barra = b;
    if (!barra) barra = new TBarraAvanzamento(vista, campo);
    vista->setItemDelegateForColumn(colonna, barra);
    return barra;
}

// Each segment is 5 px with a 1 px gap, and the last needs no gap. A 35 px width gives (35+1)/6 =
// 6 segments, and 50% lights (6·50+50)/100 = 3, rounding halves up.
void TBarraAvanzamento::Segmenti(const QRect& area, int percentuale, int& totale, int& accesi) {
    constexpr int larghezza = 5, spazio = 1;
    totale = area.width() > 0 ? (area.width() + spazio) / (larghezza + spazio) : 0;
    accesi = (totale * std::clamp(percentuale, 0, 100) + 50) / 100;
}

// When the cell is a group heading or not the bar's field, the grid's own delegate paints it. That
// delegate is skipped if it is this bar, to avoid painting itself again.
void TBarraAvanzamento::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QAbstractItemDelegate* proprio = vista_->itemDelegate();
    if (index.data(kv::GridModelBase::GroupRowRole).toBool() ||
        vista_->fieldNameAt(index).compare(campo_, Qt::CaseInsensitive) != 0) {
        if (proprio && proprio != this) proprio->paint(painter, option, index);
        return;
    }
    // The cell's background as the grid gives it (row colours, the focused row).
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    vista_->styleCell(opt, index);
    opt.text.clear();
    opt.features &= ~QStyleOptionViewItem::HasDecoration;
    QStyle* stile = opt.widget ? opt.widget->style() : QApplication::style();
    stile->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, opt.widget);

    // The frame is inset 2 px sideways and 3 px vertically, and the segments 2 px more. When there
    // is no room for one segment, only the background is drawn.
    const QRect area = opt.rect.adjusted(2, 3, -2, -3);
    const QRect dentro = area.adjusted(2, 2, -2, -2);
    if (dentro.width() < 5 || dentro.height() < 2) return;
    bool ok = false;
    // A value that does not convert to an integer shows as 0%.
    const int percentuale = index.data(kv::GridModelBase::RawValueRole).toInt(&ok);
    int totale = 0, accesi = 0;
    Segmenti(dentro, ok ? percentuale : 0, totale, accesi);
    painter->save();
    painter->setPen(opt.palette.color(QPalette::Mid));
    painter->setBrush(Qt::NoBrush);
    // Shrinking by one pixel keeps the outline inside area, since a drawn rectangle's pen reaches
    // one pixel past width and height.
    painter->drawRect(area.adjusted(0, 0, -1, -1));
    const QColor verde(0x00, 0xa0, 0x00), lime(0xa0, 0xf0, 0x00);
    for (int i = 0; i < accesi; ++i) {
        // Each lit segment takes its colour from its place along the bar, lighter at the top.
        const float t = totale > 1 ? float(i) / float(totale - 1) : 0.0f;
        const QColor c = QColor::fromRgbF(verde.redF() + (lime.redF() - verde.redF()) * t,
                                          verde.greenF() + (lime.greenF() - verde.greenF()) * t,
                                          verde.blueF() + (lime.blueF() - verde.blueF()) * t);
        // The 6 px step equals Segmenti's segment plus gap, so lit segments line up with the count
        // it gave.
        const QRect led(dentro.left() + i * 6, dentro.top(), 5, dentro.height());
        QLinearGradient g(led.topLeft(), led.bottomLeft());
        g.setColorAt(0.0, c.lighter(140));
        g.setColorAt(1.0, c);
        painter->fillRect(led, g);
    }
    painter->restore();
}

// Creates the columns in the order given, with captions read as UTF-8 and widths set through
// kv::widths::apply.
void DisponiColonneGriglia(kv::GridView& vista, std::initializer_list<ColonnaGriglia> colonne) {
    for (const ColonnaGriglia& c : colonne) {
        kv::GridColumn* col = vista.createColumn(QLatin1String(c.campo));
        col->setCaption(QString::fromUtf8(c.caption));
        kv::widths::apply(vista, col, c.larghezza);
    }
}

// Builds an OR of case-insensitive substring tests, one per field. For "o'k" on A and B:
// (instr(upper(A), 'O''K') > 0 OR instr(upper(B), 'O''K') > 0). Empty text or no fields gives "0 =
// 1", which matches no row.
QString CondizioneTestoCercato(const QString& testo, const QStringList& campi) {
    QString t = testo.trimmed().toUpper();
    if (t.isEmpty() || campi.isEmpty()) return QStringLiteral("0 = 1");
    t.remove(QChar(0));
    // Doubling each quote keeps the text inside the single-quoted literal.
    t.replace(QLatin1Char('\''), QStringLiteral("''"));
    const QString l = QLatin1Char('\'') + t + QLatin1Char('\'');
    QStringList parti;
    for (const QString& c : campi) parti << QStringLiteral("instr(upper(%1), %2) > 0").arg(c, l);
    return QLatin1Char('(') + parti.join(QStringLiteral(" OR ")) + QLatin1Char(')');
}

} // namespace kelvara
