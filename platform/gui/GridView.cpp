// GridView: the table of a grid over a GridModelBase, with banded captions. Its columns (order,
// widths, bands), its look, the current row, mouse and keys, and the column and header menus.
// The filter row and the group-by box are in GridViewStrips.cpp.
#include "platform/gui/GridView.h"

#include "platform/gui/GridDelegates.h"
#include "platform/gui/GridGroupModel.h"

#include <QApplication>
#include <QDrag>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <climits>

namespace kv {

GridView::GridView(QWidget* parent) : QTableView(parent) {
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { askVisibleRows(); });
    header_ = new BandedHeader(this);
    setHorizontalHeader(header_);
    header_->setSectionsMovable(true);
    header_->setHighlightSections(false);
    header_->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header_->setStretchLastSection(false);
    header_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header_, &QWidget::customContextMenuRequested, this, &GridView::headerMenu);
    // The header reports its own resizes as well as the user's; syncing_ marks the resizes this
    // view makes from a column's width, and a hidden section's size is never written back, so only
    // a visible section's new width reaches its GridColumn.
    connect(header_, &QHeaderView::sectionResized, this, [this](int logical, int, int size) {
        header_->viewport()->update();
        if (syncing_ || !model_ || header_->isSectionHidden(logical)) return;
        GridColumn* c = model_->column(logical);
        if (!c) return;
        // setWidth may make the model emit columnChanged; that handler returns early while
        // syncing_ is set, so it does not resize the section again.
        syncing_ = true;
        c->setWidth(size);
        syncing_ = false;
        emit layoutEdited();
    });
    // A section the user dragged may leave its band's block: normaliseBands pulls it back among
    // its band's columns, then syncPositions stores each section's final visual index in its
    // column.
    connect(header_, &QHeaderView::sectionMoved, this, [this](int, int, int) {
        header_->viewport()->update();
        if (syncing_ || !model_) return;
        normaliseBands();
        syncPositions();
        emit layoutEdited();
    });
    // Showing or hiding a band changes which columns are shown, so every column is applied again
    // before the order is regrouped and stored.
    connect(header_, &BandedHeader::bandsChanged, this, [this] {
        applyAllColumns();
        normaliseBands();
        syncPositions();
    });
    // The header paints band captions over the scrolled columns, so it is repainted on each
    // horizontal scroll.
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, header_->viewport(), qOverload<>(&QWidget::update));
    // The filter row follows the columns' widths, order and scrolling.
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { refreshFilterWidgets(); });
    connect(header_, &QHeaderView::sectionResized, this, [this] { refreshFilterWidgets(); });
    connect(header_, &QHeaderView::sectionMoved, this, [this] { refreshFilterWidgets(); });
    connect(header_, &QHeaderView::geometriesChanged, this, [this] { refreshFilterWidgets(); });
    // Events of the header's viewport pass through this view's eventFilter before the header sees
    // them.
    header_->viewport()->installEventFilter(this);

    delegate_ = new GridDelegate(this);
    setItemDelegate(delegate_);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                    QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Tab leaves the grid for the next control; the arrow keys move between the cells.
    setTabKeyNavigation(false);
    setWordWrap(false);
    verticalHeader()->hide();
    // Default row height: the font's line height plus 4 pixels.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // Nothing appears when no popup menu was set; the menu is not owned by the grid.
        if (popup_) popup_->popup(viewport()->mapToGlobal(pos));
    });
    // Default drag runners; each QDrag is parented to the grid and takes the mime data. The cell
    // drag offers only a copy, the column drag only a move.
    dragExecutor = [this](QMimeData* mime) {
        auto* drag = new QDrag(this);
        drag->setMimeData(mime);
        drag->exec(Qt::CopyAction, Qt::CopyAction);
    };
    columnDragExecutor = [this](QMimeData* mime) {
        auto* drag = new QDrag(this);
        drag->setMimeData(mime);
        drag->exec(Qt::MoveAction, Qt::MoveAction);
    };
}

GridView::~GridView() {
    // Model links are dropped first, so a model that outlives the grid no longer calls into it.
    for (auto& l : links_) disconnect(l);
    // The header and the scroll bar are destroyed after this part of the grid: what they signal
    // while they go must not reach the grid's handlers.
    if (header_) header_->disconnect(this);
    horizontalScrollBar()->disconnect(this);
}

void GridView::setGridModel(GridModelBase* model) {
    // Links to a previous model are dropped before the new one is set, so its signals never reach
    // this grid again.
    for (auto& l : links_) disconnect(l);
    links_.clear();
    model_ = model;
    QTableView::setModel(model);
    if (!model) return;
    // Only changes that touch the layout are applied, and none while syncing_ is set, since those
    // come from this view writing into the column.
    links_.push_back(connect(model, &GridModelBase::columnChanged, this, [this](int logical, bool layout) {
        if (!layout || syncing_) return;
        applyColumn(logical);
        normaliseBands();
        syncPositions();
        header_->viewport()->update();
    }));
    links_.push_back(connect(model, &GridModelBase::columnMoveRequested, this,
                             [this](int logical, int pos) { moveColumn(model_->column(logical), pos); }));
    // Each inserted column gets its width and visibility before the order is regrouped by band and
    // stored.
    links_.push_back(connect(model, &QAbstractItemModel::columnsInserted, this, [this](const QModelIndex&, int first, int last) {
        for (int l = first; l <= last; ++l) applyColumn(l);
        normaliseBands();
        syncPositions();
    }));
    links_.push_back(connect(model, &QAbstractItemModel::columnsRemoved, this, [this] {
        syncPositions();
        header_->viewport()->update();
    }));
    // A model reset makes the header forget sizes, hidden sections and order: put them back.
    links_.push_back(connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { syncPositions(); }));
    links_.push_back(connect(model, &QAbstractItemModel::modelReset, this, [this] {
        applyAllColumns();
        applyOrder();
        applySpans();
        // The header lost its current index with the reset; the model's current row is selected
        // again.
        followModelRow(model_->currentRow());
        refreshFilterWidgets();
    }));
    // A second columnChanged link, taken for every change whether or not it touches the layout,
    // keeps the filter row in step.
    links_.push_back(connect(model, &GridModelBase::columnChanged, this, [this] { refreshFilterWidgets(); }));
    links_.push_back(connect(model, &QAbstractItemModel::rowsInserted, this, [this] {
        applySpans();
        askVisibleRows();
    }));
    links_.push_back(connect(model, &QAbstractItemModel::rowsRemoved, this, [this] { applySpans(); }));
    links_.push_back(connect(model, &GridModelBase::currentRowChanged, this, &GridView::followModelRow));
    // Same sequence as after a model reset: widths and visibility, order, group-row spans, current
    // row, filter row.
    applyAllColumns();
    applyOrder();
    applySpans();
    followModelRow(model->currentRow());
    refreshFilterWidgets();
}

// Null when the model does not group its rows; every grouping path checks it or isGroupRow first.
GridGroupedRows* GridView::groupedRows() const { return dynamic_cast<GridGroupedRows*>(model_); }

GridRowView* GridView::rowView() const { return dynamic_cast<GridRowView*>(model_); }

bool GridView::isGroupRow(int row) const {
    const GridGroupedRows* g = groupedRows();
    return g && g->isGroupRow(row);
}

// Group rows run across the whole width.
void GridView::applySpans() {
    GridGroupedRows* g = groupedRows();
    if (!g) return;
    // Group rows change place as groups open and close, so all spans are cleared and rebuilt from
    // the current rows.
    clearSpans();
    // With a single column a group row's cell already fills the width.
    if (model_->columnCount() < 2) return;
    for (int r = 0; r < model_->rowCount(); ++r)
        if (g->isGroupRow(r)) setSpan(r, 0, 1, model_->columnCount());
}

// ---------------------------------------------------------------- columns

GridColumn* GridView::columnByFieldName(const QString& fieldName) const {
    return model_ ? model_->columnByFieldName(fieldName) : nullptr;
}

GridColumn* GridView::createColumn(const QString& fieldName, const QString& caption) {
    return model_ ? model_->createColumn(fieldName, caption) : nullptr;
}

void GridView::createAllColumns() {
    if (model_) model_->createAllColumns();
}

void GridView::freeColumn(const QString& fieldName) {
    if (model_) model_->freeColumn(fieldName);
}

void GridView::freeColumns() {
    if (model_) model_->freeColumns();
}

std::vector<GridColumn*> GridView::columnsInOrder() const {
    std::vector<GridColumn*> out;
    if (!model_) return out;
    // Walks visual positions and maps each one to its logical column; sections for which the model
    // has no column are skipped.
    for (int v = 0; v < header_->count(); ++v)
        if (GridColumn* c = model_->column(header_->logicalIndex(v))) out.push_back(c);
    return out;
}

QString GridView::fieldNameAt(const QModelIndex& index) const {
    const GridColumn* c = model_ && index.isValid() ? model_->column(index.column()) : nullptr;
    return c ? c->fieldName() : QString();
}

bool GridView::columnShown(const GridColumn* c) const {
    if (!c || !c->visible()) return false;
    const int b = c->band();
    // A band index outside the header's bands counts as no band, so only a visible column is
    // needed.
    return b < 0 || b >= header_->bandCount() || header_->bandShown(b);
}

void GridView::applyColumn(int logical) {
    GridColumn* c = model_ ? model_->column(logical) : nullptr;
    // A model column with no header section yet is left until the section exists.
    if (!c || logical >= header_->count()) return;
    // The previous flag is restored rather than cleared, so a call from inside another syncing
    // step leaves that step's flag set.
    const bool was = syncing_;
    syncing_ = true;
    if (columnShown(c)) {
        header_->setSectionHidden(logical, false);
        // The width is applied only to a shown column; a hidden one keeps its stored width for
        // when it comes back.
        header_->resizeSection(logical, c->width());
    } else {
        header_->setSectionHidden(logical, true);
    }
    syncing_ = was;
}

void GridView::applyAllColumns() {
    if (!model_) return;
    for (int l = 0; l < model_->columnTotal(); ++l) applyColumn(l);
}

namespace {
// Moves the header's sections into the order of `logicals` (one entry per section).
void placeSections(QHeaderView* h, const std::vector<int>& logicals) {
    // Position v receives logicals[v]; positions before v are already settled, so each move only
    // shifts sections after v. Example: header 0,1,2 and logicals {2,0,1}: v=0 moves section 2
    // from 2 to 0, giving 2,0,1; v=1 and v=2 already match.
    for (int v = 0; v < int(logicals.size()); ++v) {
        const int from = h->visualIndex(logicals[size_t(v)]);
        if (from >= 0 && from != v) h->moveSection(from, v);
    }
}
} // namespace

void GridView::applyOrder() {
    if (!model_) return;
    std::vector<int> logicals;
    for (int l = 0; l < model_->columnTotal() && l < header_->count(); ++l) logicals.push_back(l);
    // Sections are ordered by each column's stored index; the stable sort keeps columns with equal
    // indexes in logical order.
    std::stable_sort(logicals.begin(), logicals.end(),
                     [this](int a, int b) { return model_->column(a)->index() < model_->column(b)->index(); });
    // syncing_ keeps the sectionMoved handler from regrouping and reporting a user edit while the
    // view places sections itself.
    const bool was = syncing_;
    syncing_ = true;
    placeSections(header_, logicals);
    syncing_ = was;
    // The stored order may split a band, so bands are regrouped, and the positions really reached
    // are written back into the columns.
    normaliseBands();
    syncPositions();
}

void GridView::syncPositions() {
    if (!model_) return;
    for (int l = 0; l < model_->columnTotal() && l < header_->count(); ++l)
        model_->column(l)->index_ = header_->visualIndex(l);
}

void GridView::normaliseBands() {
    // Bands rank by their place in the header's band order; a column with no band, or an unknown
    // band, ranks INT_MAX and goes after all banded ones.
    if (!model_ || header_->bandCount() == 0) return;
    const std::vector<int> order = header_->bandOrder();
    std::vector<int> rank(size_t(header_->bandCount()), INT_MAX);
    for (size_t i = 0; i < order.size(); ++i) rank[size_t(order[i])] = int(i);
    auto rankOf = [&](int logical) {
        const int b = model_->column(logical)->band();
        return b >= 0 && b < int(rank.size()) ? rank[size_t(b)] : INT_MAX;
    };
    std::vector<int> logicals;
    for (int v = 0; v < header_->count(); ++v) {
        const int l = header_->logicalIndex(v);
        if (l < model_->columnTotal()) logicals.push_back(l);
    }
    std::vector<int> sorted = logicals;
    // Stable sort: columns keep their relative order inside a band. Example: band order {1,0}
    // gives rank[1]=0, rank[0]=1; visual A(band 0), B(band 1), C(no band) become B, A, C.
    std::stable_sort(sorted.begin(), sorted.end(), [&](int a, int b) { return rankOf(a) < rankOf(b); });
    // Already grouped: no moves and no repaint.
    if (sorted == logicals) return;
    const bool was = syncing_;
    syncing_ = true;
    placeSections(header_, sorted);
    syncing_ = was;
    header_->viewport()->update();
}

void GridView::moveColumn(GridColumn* column, int position) {
    if (!model_ || !column) return;
    const int l = model_->columnOf(column);
    if (l < 0 || l >= header_->count()) return;
    // Example: five sections and position 9 gives 4; a negative position gives 0.
    position = std::clamp(position, 0, header_->count() - 1);
    const bool was = syncing_;
    syncing_ = true;
    header_->moveSection(header_->visualIndex(l), position);
    syncing_ = was;
    // The column may land inside another band's block; normaliseBands then moves it back next to
    // its own band.
    normaliseBands();
    syncPositions();
}

void GridView::scrollToBand(int band) {
    const QRect r = header_->bandRect(band);
    if (r.isEmpty()) return;
    QScrollBar* sb = horizontalScrollBar();
    // Scrolls by the overflow past the viewport. Example: band right edge 650 in a 600-wide
    // viewport moves the bar by 51. The right edge is tried first, so for a band wider than the
    // view its right edge wins.
    if (r.right() >= viewport()->width()) sb->setValue(sb->value() + r.right() - viewport()->width() + 1);
    else if (r.left() < 0) sb->setValue(sb->value() + r.left());
}

// ---------------------------------------------------------------- look

void GridView::setBoldFocusedRow(bool on) {
    boldFocused_ = on;
    viewport()->update();
}

void GridView::setRowStyles(const QColor& evenBack, const QColor& evenText, const QColor& oddBack, const QColor& oddText) {
    evenBack_ = evenBack;
    evenText_ = evenText;
    oddBack_ = oddBack;
    oddText_ = oddText;
    viewport()->update();
}

void GridView::setGroupRowStyle(const QColor& back, const QColor& text) {
    groupBack_ = back;
    groupText_ = text;
    viewport()->update();
}

void GridView::setEmptyText(const QString& text) {
    emptyText_ = text;
    viewport()->update();
}

void GridView::setHeaderHeight(int h) { header_->setColumnRowHeight(h); }

// The height is kept at least 1 pixel.
void GridView::setRowHeight(int h) { verticalHeader()->setDefaultSectionSize(std::max(1, h)); }

void GridView::setRowIndicatorWidth(int w) {
    // A width of 0 or less hides the indicator column and leaves its width as it was.
    if (w <= 0) return verticalHeader()->hide();
    verticalHeader()->setFixedWidth(w);
    verticalHeader()->show();
}

void GridView::styleCell(QStyleOptionViewItem& o, const QModelIndex& index) const {
    // A model that gives a cell its own background keeps it: row colours are then skipped, though
    // group rows still take the group colours.
    const bool columnStyle = index.data(Qt::BackgroundRole).isValid();
    if (isGroupRow(index.row())) {
        if (groupBack_.isValid()) o.backgroundBrush = groupBack_;
        if (groupText_.isValid()) o.palette.setColor(QPalette::Text, groupText_);
    } else if (!columnStyle) {
        // Row 0 counts as even.
        const bool even = index.row() % 2 == 0;
        const QColor& back = even ? evenBack_ : oddBack_;
        const QColor& text = even ? evenText_ : oddText_;
        if (back.isValid()) o.backgroundBrush = back;
        if (text.isValid()) o.palette.setColor(QPalette::Text, text);
    }
    // The focus rectangle of a cell is never drawn.
    o.state &= ~QStyle::State_HasFocus;
    if (boldFocused_) {
        // The focused row keeps its colours and is told apart by bold text.
        o.state &= ~QStyle::State_Selected;
        if (index.row() == currentIndex().row()) o.font.setBold(true);
        // Cover the row highlight the table paints under the cell.
        if (o.backgroundBrush.style() == Qt::NoBrush) o.backgroundBrush = o.palette.brush(QPalette::Base);
    }
    // customDrawCell runs last, so it can override everything set above.
    if (customDrawCell) customDrawCell(index, o);
}

void GridView::paintEvent(QPaintEvent* e) {
    QTableView::paintEvent(e);
    // The text shows only when one is set and there is no model or the model has no rows.
    if (emptyText_.isEmpty() || (model_ && model_->rowCount() > 0)) return;
    QPainter p(viewport());
    p.setPen(palette().color(QPalette::Disabled, QPalette::Text));
    // The system parts lines with a carriage return: each is a line of its own, and a line wider
    // than the view wraps rather than being cut.
    QString testo = emptyText_;
    // CRLF is replaced first, so a "\r\n" pair gives one line break rather than two.
    testo.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n');
    // Drawn 4 pixels in from the sides and 8 from the top, centred, wrapping at word breaks.
    p.drawText(viewport()->rect().adjusted(4, 8, -4, -4), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, testo);
}

void GridView::focusInEvent(QFocusEvent* e) {
    QTableView::focusInEvent(e);
    viewport()->update();
}

void GridView::focusOutEvent(QFocusEvent* e) {
    QTableView::focusOutEvent(e);
    viewport()->update();
}

// ---------------------------------------------------------------- current row

void GridView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    // Only a change of row is handed to the model; moving between columns of one row is not.
    if (current.row() != previous.row()) {
        viewport()->update();
        // rowSync_ is set while the model takes the row, so its currentRowChanged answer
        // (followModelRow) returns at once and does not set the index back.
        if (model_ && !rowSync_ && current.isValid()) {
            rowSync_ = true;
            model_->setCurrentRow(current.row());
            rowSync_ = false;
        }
    }
}

void GridView::followModelRow(int row) {
    // A row the model does not have, or one that came from this view's own change, is ignored.
    if (rowSync_ || !model_ || row < 0 || row >= model_->rowCount()) return;
    if (currentIndex().isValid() && currentIndex().row() == row) return;
    // The current column is kept; with none, the first visible section in display order is used.
    int col = currentIndex().isValid() ? currentIndex().column() : -1;
    if (col < 0)
        for (int v = 0; v < header_->count() && col < 0; ++v)
            if (!header_->isSectionHidden(header_->logicalIndex(v))) col = header_->logicalIndex(v);
    // Every section hidden: there is no cell to make current.
    if (col < 0) return;
    rowSync_ = true;
    // Selects the whole row and replaces any earlier selection.
    selectionModel()->setCurrentIndex(model_->index(row, col),
                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    rowSync_ = false;
}

// ---------------------------------------------------------------- mouse and keys

bool GridView::isToggleCell(const QModelIndex& index) const {
    const GridColumn* c = model_ && index.isValid() ? model_->column(index.column()) : nullptr;
    // Group rows span every column, so a check-box column never toggles there.
    return c && c->kind() == GridColumnKind::CheckBox && !isGroupRow(index.row());
}

void GridView::toggleCell(const QModelIndex& index) {
    // lastToggle_ lets a double-click see that its first click has already toggled this cell.
    lastToggle_ = index;
    emit toggleRequested(index);
    const GridColumn* c = model_->column(index.column());
    // The signal is emitted for every column; the model's check state changes only when the column
    // is editable.
    if (c && c->editable()) model_->toggleCheck(index);
}

bool GridView::onGroupIndicator(const QModelIndex& index, const QPoint& pos) const {
    if (!index.isValid() || !isGroupRow(index.row())) return false;
    // A little room around the triangle, as around any small target.
    return groupIndicatorRect(visualRect(index), viewport()->rect()).adjusted(-3, -3, 3, 3).contains(pos);
}

void GridView::toggleGroupAt(int row) {
    GridGroupedRows* g = groupedRows();
    // The group's key is taken before toggling, since opening or closing can move rows; the group
    // row is then found again by that key.
    const QString key = g->groupKey(row);
    g->toggleGroup(row);
    const int nowAt = g->groupRowOf(key);
    // When the key is no longer found (-1), the current index is not moved.
    if (nowAt >= 0) setCurrentIndex(model_->index(nowAt, currentIndex().isValid() ? currentIndex().column() : 0));
}

void GridView::mousePressEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    const QModelIndex index = indexAt(pos);
    // A click on a group row's triangle opens or closes the group (the row becomes current).
    if (e->button() == Qt::LeftButton && onGroupIndicator(index, pos)) {
        // The press index is cleared, so the matching release is not taken as a cell click, and
        // indicatorPress_ makes that release do nothing.
        pressIndex_ = QPersistentModelIndex();
        dragArmed_ = false;
        indicatorPress_ = true;
        setFocus(Qt::MouseFocusReason);
        toggleGroupAt(index.row());
        e->accept();
        return;
    }
    if (e->button() == Qt::LeftButton) {
        pressPos_ = pos;
        pressIndex_ = index;
        // A text drag can start only from a real, non-group cell and only when dragText is set.
        dragArmed_ = index.isValid() && bool(dragText) && !isGroupRow(index.row());
    }
    QTableView::mousePressEvent(e);
}

void GridView::mouseMoveEvent(QMouseEvent* e) {
    if (dragArmed_ && (e->buttons() & Qt::LeftButton)) {
        // Moves within the drag distance are swallowed and not passed to the table.
        if ((e->position().toPoint() - pressPos_).manhattanLength() < QApplication::startDragDistance()) return;
        // One attempt per press: once past the distance the drag is disarmed whatever happens. An
        // empty text lets the move fall through to the table.
        dragArmed_ = false;
        const QString text = pressIndex_.isValid() ? dragText(pressIndex_) : QString();
        if (!text.isEmpty() && dragExecutor) {
            auto* mime = new QMimeData;
            mime->setText(text);
            dragExecutor(mime);
            return;
        }
    }
    QTableView::mouseMoveEvent(e);
}

void GridView::mouseReleaseEvent(QMouseEvent* e) {
    // The release of a press on a group's triangle: the press did all there was to do.
    if (indicatorPress_ && e->button() == Qt::LeftButton) {
        indicatorPress_ = false;
        e->accept();
        return;
    }
    const QModelIndex index = indexAt(e->position().toPoint());
    // A double-click comes as press, release, double-click, release; inDoubleClick_ marks the last
    // release so it emits no second cellClicked and no second toggle.
    const bool secondOfDouble = inDoubleClick_;
    inDoubleClick_ = false;
    dragArmed_ = false;
    QTableView::mouseReleaseEvent(e);
    // A click counts only when the left button is released on the same cell it was pressed on.
    if (e->button() != Qt::LeftButton || secondOfDouble || !index.isValid() || index != pressIndex_) return;
    emit cellClicked(index);
    if (isToggleCell(index)) toggleCell(index);
}

void GridView::mouseDoubleClickEvent(QMouseEvent* e) {
    inDoubleClick_ = true;
    const QModelIndex index = indexAt(e->position().toPoint());
    // The click that began the double-click has already toggled the cell.
    const bool toggledByClick = index.isValid() && lastToggle_ == index;
    // A double-click on a group row opens or closes it; on its triangle it is two clicks there
    // (the first has already toggled it), as in a tree.
    if (e->button() == Qt::LeftButton && index.isValid() && isGroupRow(index.row())) {
        toggleGroupAt(index.row());
        return;
    }
    QTableView::mouseDoubleClickEvent(e);
    if (e->button() != Qt::LeftButton || !index.isValid()) return;
    emit cellDoubleClicked(index);
    // A cell the first click did not toggle (say the press began on another cell) toggles here
    // once.
    if (isToggleCell(index) && !toggledByClick) toggleCell(index);
}

void GridView::keyPressEvent(QKeyEvent* e) {
    // The owner's hook sees every key first; returning true stops the grid's own handling.
    if (keyHook && keyHook(e)) return;
    // On a group row Right or Plus opens the group and Left or Minus closes it, instead of moving
    // between cells; the group row then becomes current in column 0.
    if ((e->key() == Qt::Key_Left || e->key() == Qt::Key_Right || e->key() == Qt::Key_Plus ||
         e->key() == Qt::Key_Minus) &&
        isGroupRow(currentIndex().row())) {
        GridGroupedRows* g = groupedRows();
        const QString key = g->groupKey(currentIndex().row());
        g->setExpanded(key, e->key() == Qt::Key_Right || e->key() == Qt::Key_Plus);
        setCurrentIndex(model_->index(g->groupRowOf(key), 0));
        return;
    }
    // An unmodified Space toggles the current check-box cell.
    if (e->key() == Qt::Key_Space && e->modifiers() == Qt::NoModifier && isToggleCell(currentIndex())) {
        toggleCell(currentIndex());
        return;
    }
    QTableView::keyPressEvent(e);
}

// ---------------------------------------------------------------- sorting

void GridView::setSortable(bool on) {
    // Connects only on the off-to-on change, so setting true twice does not add a second handler;
    // on-to-off removes it.
    if (on && !sortable_)
        connect(header_, &QHeaderView::sectionClicked, this, [this](int logical) {
            const GridColumn* c = sortable_ && model_ ? model_->column(logical) : nullptr;
            // Check-box, picture and colour columns are not ordered by a click.
            if (!c || c->kind() == GridColumnKind::CheckBox || c->kind() == GridColumnKind::Picture ||
                c->kind() == GridColumnKind::Colour)
                return;
            // Field names compare without case. Clicking the column sorted ascending sorts it
            // descending; clicking it again, or any other column, sorts ascending.
            const bool again = sortField_.compare(c->fieldName(), Qt::CaseInsensitive) == 0;
            sortByColumn(c->fieldName(), again && !sortDescending_);
        });
    else if (!on && sortable_)
        disconnect(header_, &QHeaderView::sectionClicked, this, nullptr);
    sortable_ = on;
    header_->setSectionsClickable(on);
    if (!on) header_->setSortIndicatorShown(false);
}

bool GridView::sortByColumn(const QString& fieldName, bool descending) {
    // The stored sort field and the indicator change only when the model could order the rows.
    if (!model_ || !model_->sortByField(fieldName, descending)) return false;
    sortField_ = fieldName;
    sortDescending_ = descending;
    header_->setSortIndicatorShown(true);
    header_->setSortIndicator(model_->columnOf(fieldName), descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    header_->viewport()->update();
    return true;
}

// ---------------------------------------------------------------- menus

QMenu* GridView::createColumnChooser(QWidget* parent) {
    auto* menu = new QMenu(parent ? parent : this);
    // Columns are listed in display order; those not customizable are left out, and a blank
    // caption falls back to the field name.
    for (GridColumn* c : columnsInOrder()) {
        if (!c->customizable()) continue;
        const QString caption = c->caption().trimmed().isEmpty() ? c->fieldName() : c->caption();
        QAction* a = menu->addAction(caption);
        a->setCheckable(true);
        a->setChecked(c->visible());
        a->setData(c->fieldName());
        // The handler holds the field name rather than the column, so at toggle time it looks the
        // column up again and does nothing when the column is gone.
        const QString field = c->fieldName();
        connect(a, &QAction::toggled, this, [this, field](bool on) {
            if (GridColumn* col = columnByFieldName(field)) {
                col->setVisible(on);
                emit layoutEdited();
            }
        });
    }
    // One separator goes before the first listed band, and only when a band is listed; bands with
    // a blank caption are skipped.
    bool first = true;
    for (int b : header_->bandOrder()) {
        const GridBand& band = header_->band(b);
        if (!band.customizable || band.caption.trimmed().isEmpty()) continue;
        if (first) menu->addSeparator();
        first = false;
        QAction* a = menu->addAction(band.caption);
        a->setCheckable(true);
        a->setChecked(band.visible);
        const QString caption = band.caption;
        // The band is found by caption again when the item is toggled.
        connect(a, &QAction::toggled, this, [this, caption](bool on) {
            header_->setBandVisible(header_->bandByCaption(caption), on);
            emit layoutEdited();
        });
    }
    return menu;
}

void GridView::showColumnChooser(const QPoint& globalPos) {
    QMenu* menu = createColumnChooser(this);
    // The menu deletes itself once closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPos);
}

QMenu* GridView::createHeaderMenu(int logical, QWidget* parent) {
    QMenu* menu = createColumnChooser(parent ? parent : this);
    const GridColumn* c = model_ ? model_->column(logical) : nullptr;
    // Grouping items appear only with the group-by box shown, a model that is a GridRowView, and a
    // groupable column.
    if (groupBox_ && rowView() && c && c->groupable()) {
        // A separator only follows chooser items that are there.
        if (!menu->isEmpty()) menu->addSeparator();
        const QString field = c->fieldName();
        // The column that already groups the rows offers ungrouping; any other offers grouping by
        // it.
        if (groupField().compare(field, Qt::CaseInsensitive) == 0)
            connect(menu->addAction(QStringLiteral("Rimuovi raggruppamento")), &QAction::triggered, this,
                    [this] { groupBy(QString()); });
        else
            connect(menu->addAction(QStringLiteral("Raggruppa per questa colonna")), &QAction::triggered, this,
                    [this, field] { groupBy(field); });
    }
    // The owner's hook runs last, after the chooser and grouping items.
    if (headerMenuHook) headerMenuHook(menu, logical);
    return menu;
}

void GridView::headerMenu(const QPoint& pos) {
    // A right-click on a band's caption is handled by the header's band menu and goes no further.
    if (header_->requestBandMenu(pos)) return;
    QMenu* menu = createHeaderMenu(header_->logicalIndexAt(pos), this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // With nothing to offer, the menu is deleted rather than shown empty.
    if (menu->isEmpty()) {
        delete menu;
        return;
    }
    menu->popup(header_->viewport()->mapToGlobal(pos));
}

void GridView::setPopupMenu(QMenu* menu) { popup_ = menu; }

} // namespace kv
