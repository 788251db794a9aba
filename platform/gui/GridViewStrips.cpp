// GridView's two strips around the header: the filter row under the captions and the group-by
// box above them. Showing them, the filter and the grouping they set, their placing when the
// table lays itself out, and a column caption dragged from the header into the box (or the
// box's button dropped back on the header).
#include "platform/gui/GridView.h"

#include "platform/gui/GridFilterRow.h"
#include "platform/gui/GridGroupBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMouseEvent>
#include <QTimer>
#include <algorithm>

namespace kv {

// ---------------------------------------------------------------- filter row and group-by box

void GridView::setFilterRowVisible(bool on) {
    if (on == bool(filterRow_)) return;
    if (on) {
        filterRow_ = new GridFilterRow(this);
        filterRow_->show();
    } else {
        delete filterRow_;
        filterRow_ = nullptr;
    }
    updateGeometries();
}

void GridView::setGroupByBoxVisible(bool on) {
    if (on == bool(groupBox_)) return;
    if (on) {
        groupBox_ = new GridGroupBox(this);
        groupBox_->show();
    } else {
        delete groupBox_;
        groupBox_ = nullptr;
    }
    header_->viewport()->setAcceptDrops(on);
    updateGeometries();
}

GridFilter GridView::filter() const {
    const GridRowView* rv = rowView();
    return rv ? rv->rowFilter() : GridFilter();
}

void GridView::setFilter(const GridFilter& filter) {
    GridRowView* rv = rowView();
    if (!rv || rv->rowFilter() == filter) return;
    rv->setRowFilter(filter);
    refreshFilterWidgets();
    emit filterChanged();
}

void GridView::setFilterValue(const QString& field, const QString& value) {
    GridFilter f = filter();
    f.setValue(field, value);
    setFilter(f);
}

void GridView::clearFilter() { setFilter(GridFilter()); }

QString GridView::groupField() const {
    const GridRowView* rv = rowView();
    return rv ? rv->groupField() : QString();
}

bool GridView::groupBy(const QString& field) {
    GridRowView* rv = rowView();
    if (!rv) return false;
    if (rv->groupField().compare(field.trimmed(), Qt::CaseInsensitive) == 0) return true;
    rv->setGroupField(field);
    refreshFilterWidgets();
    emit groupingChanged();
    return true;
}

void GridView::refreshFilterWidgets() {
    if (filterRow_) filterRow_->refresh();
    if (groupBox_) groupBox_->refresh();
}

// The group-by box sits above the column captions and the filter row under them: the header is
// made taller for the table's own placing (so the data area and its scroll range are right),
// then given back its own height with the two strips around it.
void GridView::askVisibleRows() {
    if (visibleAsked_ || !rowView()) return;
    visibleAsked_ = true;
    QTimer::singleShot(0, this, [this] {
        visibleAsked_ = false;
        GridRowView* rv = rowView();
        if (!rv || !model_ || model_->rowCount() == 0 || !isVisible()) return;
        const int first = std::max(0, rowAt(0));
        int last = rowAt(viewport()->height() - 1);
        if (last < 0) last = model_->rowCount() - 1;
        rv->rowsVisible(first, last);
    });
}

void GridView::updateGeometries() {
    askVisibleRows();
    if (placing_) return;
    const int box = groupBox_ ? groupBox_->preferredHeight() : 0;
    const int row = filterRow_ ? filterRow_->rowHeight() : 0;
    if ((box == 0 && row == 0) || header_->isHidden()) {
        QTableView::updateGeometries();
        if (groupBox_) groupBox_->hide();
        if (filterRow_) filterRow_->hide();
        return;
    }
    placing_ = true;
    const int minimum = header_->minimumHeight();
    const int captions = std::max(minimum, header_->sizeHint().height());
    header_->setMinimumHeight(captions + box + row);
    QTableView::updateGeometries();
    header_->setMinimumHeight(minimum);
    const QRect vg = viewport()->geometry();
    const int x0 = verticalHeader()->isHidden() ? vg.left() : verticalHeader()->geometry().left();
    const int top = vg.top() - captions - box - row;
    const int wide = vg.right() + 1 - x0;
    if (groupBox_) {
        groupBox_->setGeometry(x0, top, wide, box);
        groupBox_->show();
    }
    header_->setGeometry(vg.left(), top + box, vg.width(), captions);
    if (filterRow_) {
        filterRow_->setGeometry(x0, top + box + captions, wide, row);
        filterRow_->setIndicatorWidth(vg.left() - x0);
        filterRow_->show();
    }
    // The table's corner button stays beside the captions.
    if (auto* corner = findChild<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly); corner && vg.left() > x0)
        corner->setGeometry(x0, top + box, vg.left() - x0, captions);
    placing_ = false;
}

bool GridView::eventFilter(QObject* watched, QEvent* e) {
    if (watched == header_->viewport() && headerDragEvent(e)) return true;
    return QTableView::eventFilter(watched, e);
}

// A header dragged up out of the header goes to the group-by box; the box's button dropped on
// the header ungroups.
bool GridView::headerDragEvent(QEvent* e) {
    switch (e->type()) {
    case QEvent::MouseButtonPress: {
        auto* m = static_cast<QMouseEvent*>(e);
        headerPress_ = -1;
        if (m->button() != Qt::LeftButton || !groupBox_) return false;
        const QPoint pos = m->position().toPoint();
        const int logical = header_->logicalIndexAt(pos);
        if (logical < 0 || pos.y() < header_->bandRows() * header_->bandRowHeight()) return false;
        // Near a section's edge the press resizes the column.
        const int x = pos.x() - header_->sectionViewportPosition(logical);
        if (x < 5 || x > header_->sectionSize(logical) - 5) return false;
        headerPress_ = logical;
        headerPressVisual_ = header_->visualIndex(logical);
        headerPressPos_ = pos;
        return false;
    }
    case QEvent::MouseMove: {
        auto* m = static_cast<QMouseEvent*>(e);
        if (headerPress_ < 0 || !(m->buttons() & Qt::LeftButton) || !groupBox_ || !rowView()) return false;
        if (m->position().toPoint().y() >= -4) return false;
        const int logical = headerPress_;
        headerPress_ = -1;
        const GridColumn* c = model_ ? model_->column(logical) : nullptr;
        if (!c || !c->groupable()) return false;
        const QString field = c->fieldName();
        // The header's own move of the section ends where it began.
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(headerPressPos_),
                            header_->viewport()->mapToGlobal(QPointF(headerPressPos_)), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(header_->viewport(), &release);
        if (header_->visualIndex(logical) != headerPressVisual_ && headerPressVisual_ >= 0) {
            const bool was = syncing_;
            syncing_ = true;
            header_->moveSection(header_->visualIndex(logical), headerPressVisual_);
            syncing_ = was;
            syncPositions();
        }
        if (columnDragExecutor) columnDragExecutor(GridGroupBox::columnMime(this, field, false));
        return true;
    }
    case QEvent::MouseButtonRelease:
        headerPress_ = -1;
        return false;
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* d = static_cast<QDragMoveEvent*>(e);
        if (GridGroupBox::fieldOf(this, d->mimeData(), true).isEmpty()) return false;
        d->acceptProposedAction();
        return true;
    }
    case QEvent::Drop: {
        auto* d = static_cast<QDropEvent*>(e);
        if (GridGroupBox::fieldOf(this, d->mimeData(), true).isEmpty()) return false;
        d->acceptProposedAction();
        groupBy(QString());
        return true;
    }
    default:
        return false;
    }
}

} // namespace kv
