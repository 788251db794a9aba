/*
 * Draws and edits the grid's cells for a GridView. Every style option first goes through the base
 * delegate and then through the view's styleCell, so row colours and the bold focused row reach
 * text cells and hand-drawn cells alike. Group rows get an arrow and their caption at the left
 * edge of the part of the row that is shown. Check-box, colour and picture cells are drawn here;
 * every other kind is left to the base delegate. Spin-box columns are edited with a spin box whose
 * range and decimals come from the column.
 */
#include "platform/gui/GridDelegates.h"

#include "platform/gui/GridModel.h"
#include "platform/gui/GridView.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDoubleSpinBox>
#include <QLocale>
#include <QPainter>
#include <QSpinBox>

namespace kv {

QRect groupIndicatorRect(const QRect& riga, const QRect& visibile) {
    // The row runs across every column, also those scrolled out of sight.
    QRect r = riga.intersected(visibile);
    // Falls back to the whole row when none of it is in the viewport. Example: row (-200,40)
    // 800x20 and viewport (0,0) 500x300 give (0,40) 500x20; side = min(20, 12) = 12 and centre y =
    // 49, so the indicator is (3,43) 12x12.
    if (r.isEmpty()) r = riga;
    const int side = std::min(r.height(), 12);
    return QRect(r.left() + 3, r.center().y() - side / 2, side, side);
}

GridDelegate::GridDelegate(GridView* view) : QStyledItemDelegate(view), view_(view) {}

// The base fills text, font and colours from the model's roles; the view then adjusts the option
// for this cell, and paintCell relies on both.
void GridDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    view_->styleCell(*option, index);
}

void GridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    if (index.data(GridModelBase::GroupRowRole).toBool()) {
        // A group row: an arrow for its state, then its caption.
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
        const QString text = opt.text;
        // The style draws only the background and selection; the caption is drawn by hand next to
        // the arrow further down.
        opt.text.clear();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
        // The arrow and the caption go at the left edge of what is shown of the row.
        const auto* v = qobject_cast<const QAbstractItemView*>(opt.widget);
        QStyleOption arrow;
        arrow.initFrom(opt.widget ? opt.widget : view_);
        arrow.rect = groupIndicatorRect(opt.rect, v ? v->viewport()->rect() : opt.rect);
        if (v) {
            const QRect shown = opt.rect.intersected(v->viewport()->rect());
            if (!shown.isEmpty()) opt.rect = shown;
        }
        // The arrow and the caption both start at the left edge of the shown part. The arrow
        // begins 3 pixels in, and the caption 5 pixels after the arrow's right edge: with side 12,
        // the arrow spans x+3 to x+15 and the text starts at x+20.
        const int side = arrow.rect.width();
        arrow.palette = opt.palette;
        const bool expanded = index.data(GridModelBase::GroupExpandedRole).toBool();
        style->drawPrimitive(expanded ? QStyle::PE_IndicatorArrowDown : QStyle::PE_IndicatorArrowRight, &arrow, painter,
                             opt.widget);
        painter->save();
        painter->setFont(opt.font);
        painter->setPen(opt.palette.color(QPalette::Text));
        painter->drawText(opt.rect.adjusted(side + 8, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
        painter->restore();
        return;
    }
    // Every cell of the current row draws the two dotted lines, so together they run across the
    // whole row.
    paintCell(painter, option, index);
    // The grid with the focus says so: a dotted line over and under the focused row (which is
    // otherwise told apart only by its bold text).
    if (view_->hasFocus() && index.row() == view_->currentIndex().row()) {
        painter->save();
        painter->setPen(QPen(view_->palette().color(QPalette::Active, QPalette::Highlight), 1, Qt::DotLine));
        painter->drawLine(option.rect.topLeft(), option.rect.topRight());
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        painter->restore();
    }
}

void GridDelegate::paintCell(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto kind = GridColumnKind(index.data(GridModelBase::KindRole).toInt());
    // Text, Number and SpinBox cells are drawn by the base delegate, with the option the view has
    // styled.
    if (kind != GridColumnKind::CheckBox && kind != GridColumnKind::Colour && kind != GridColumnKind::Picture) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    // The panel must draw the background and selection only; the text and any decoration would
    // otherwise show under the box, swatch or picture.
    opt.text.clear();
    opt.features &= ~QStyleOptionViewItem::HasDecoration;
    QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, opt.widget);
    painter->save();
    if (kind == GridColumnKind::CheckBox) {
        const int w = style->pixelMetric(QStyle::PM_IndicatorWidth, &opt, opt.widget);
        const int h = style->pixelMetric(QStyle::PM_IndicatorHeight, &opt, opt.widget);
        QStyleOptionViewItem box(opt);
        box.rect = QRect(opt.rect.center().x() - w / 2, opt.rect.center().y() - h / 2, w, h);
        // The tick comes from CheckedRole alone, whatever check state the option already carried.
        box.state &= ~(QStyle::State_On | QStyle::State_Off | QStyle::State_NoChange);
        box.state |= index.data(GridModelBase::CheckedRole).toBool() ? QStyle::State_On : QStyle::State_Off;
        style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &box, painter, opt.widget);
    } else if (kind == GridColumnKind::Colour) {
        const QColor c = index.data(GridModelBase::ColourRole).value<QColor>();
        // An invalid colour leaves only the cell background.
        if (c.isValid()) {
            const QRect r = opt.rect.adjusted(3, 2, -3, -2);
            painter->fillRect(r, c);
            painter->setPen(opt.palette.color(QPalette::Mid));
            painter->drawRect(r.adjusted(0, 0, -1, -1));
        }
    } else {
        const QPixmap pm = index.data(Qt::DecorationRole).value<QPixmap>();
        if (!pm.isNull()) {
            // Fits within the cell less 2 pixels and keeps the aspect ratio, then centres the
            // result. Example: a 200x100 picture in a 100x30 cell is fitted to 98x28, which gives
            // 56x28, drawn 22 pixels in from the left and 1 from the top.
            const QPixmap scaled = pm.scaled(opt.rect.size() - QSize(2, 2), Qt::KeepAspectRatio, Qt::SmoothTransformation);
            const QPoint at(opt.rect.center().x() - scaled.width() / 2, opt.rect.center().y() - scaled.height() / 2);
            painter->drawPixmap(at, scaled);
        }
    }
    painter->restore();
}

QWidget* GridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* model = qobject_cast<const GridModelBase*>(index.model());
    // A model that is not a GridModelBase, or a column of any other kind, gets the default editor.
    const GridColumn* c = model ? model->column(index.column()) : nullptr;
    if (c && c->kind() == GridColumnKind::SpinBox) {
        if (c->spinDecimals() > 0) {
            auto* e = new QDoubleSpinBox(parent);
            // The editor writes and reads the value as the cell shows it: decimal comma.
            e->setLocale(QLocale(QLocale::Italian, QLocale::Italy));
            e->setFrame(false);
            e->setDecimals(c->spinDecimals());
            e->setRange(c->spinMinimum(), c->spinMaximum());
            return e;
        }
        auto* e = new QSpinBox(parent);
        e->setFrame(false);
        // The column's limits are cut to whole numbers: a minimum of 2.7 becomes 2.
        e->setRange(int(c->spinMinimum()), int(c->spinMaximum()));
        return e;
    }
    return QStyledItemDelegate::createEditor(parent, option, index);
}

void GridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    const QVariant v = index.data(Qt::EditRole);
    if (auto* d = qobject_cast<QDoubleSpinBox*>(editor)) return d->setValue(v.toDouble());
    // EditRole is read as a double and rounded: 3.6 shows as 4.
    if (auto* s = qobject_cast<QSpinBox*>(editor)) return s->setValue(qRound(v.toDouble()));
    QStyledItemDelegate::setEditorData(editor, index);
}

void GridDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
    if (auto* d = qobject_cast<QDoubleSpinBox*>(editor)) {
        // Makes the spin box take text that was typed but not yet parsed, so that value() returns
        // what the user sees.
        d->interpretText();
        model->setData(index, d->value(), Qt::EditRole);
        return;
    }
    if (auto* s = qobject_cast<QSpinBox*>(editor)) {
        s->interpretText();
        model->setData(index, s->value(), Qt::EditRole);
        return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
}

} // namespace kv
