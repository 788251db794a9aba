/*
 * Keeps a flat list of bands whose parent indices form a tree, and draws them as rows above the
 * column captions of a horizontal header. Columns join bands through the grid model's
 * GridColumn::band(), so bandRect, bandExtent and bandAt walk the model's columns and span the
 * sections of those that fall within a band. Setters that change the structure end in changed(),
 * which grows the header by the band area and repaints. paintSection pushes banded columns'
 * captions below the band rows, paintEvent draws the bands over them, and presses in the band rows
 * are kept from the base class's column moving and resizing.
 */
#include "platform/gui/BandedHeader.h"

#include "platform/gui/GridModel.h"

#include <QContextMenuEvent>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionHeader>
#include <algorithm>
#include <functional>

namespace kv {

BandedHeader::BandedHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    // One band row is the font's line height plus 6 pixels of padding.
    bandRowHeight_ = fontMetrics().height() + 6;
}

// Null when the header's model is not a GridModelBase; every band geometry is then empty or zero.
GridModelBase* BandedHeader::gridModel() const { return qobject_cast<GridModelBase*>(model()); }

// The header's height depends on bandRows(), so geometry is recomputed and announced before
// repainting; bandsChanged comes last, once the header is consistent.
void BandedHeader::changed() {
    updateGeometry();
    emit geometriesChanged();
    viewport()->update();
    emit bandsChanged();
}

int BandedHeader::addBand(const QString& caption, int parent) {
    GridBand b;
    b.caption = caption;
    // A parent index out of range makes a top-level band: with 3 bands, addBand("x", 7) gets
    // parent -1 and returns 3.
    b.parent = parent >= 0 && parent < bandCount() ? parent : -1;
    bands_.push_back(b);
    changed();
    return bandCount() - 1;
}

int BandedHeader::bandByCaption(const QString& caption) const {
    // Searches in display order, not index order, so a parent is found before a child with the
    // same caption.
    for (int b : bandOrder())
        if (bands_[size_t(b)].caption == caption) return b;
    return -1;
}

int BandedHeader::findOrCreateBand(const QString& caption, int parent, bool* existed) {
    int b = bandByCaption(caption);
    if (existed) *existed = b >= 0;
    // `parent` is used only when the band is created; a band found keeps its own parent.
    return b >= 0 ? b : addBand(caption, parent);
}

bool BandedHeader::bandWithin(int band, int ancestor) const {
    // The guard allows at most bandCount()+1 steps, so a chain of parents that loops back still
    // ends, with false.
    for (int guard = 0; band >= 0 && band < bandCount() && guard <= bandCount(); ++guard) {
        if (band == ancestor) return true;
        band = bands_[size_t(band)].parent;
    }
    return false;
}

void BandedHeader::freeBand(int index) {
    if (index < 0 || index >= bandCount()) return;
    std::vector<bool> gone(bands_.size());
    // Marks the band and its whole subtree, found through each band's chain of parents.
    for (int b = 0; b < bandCount(); ++b) gone[size_t(b)] = bandWithin(b, index);
    // New index of every band that stays.
    std::vector<int> renum(bands_.size(), -1);
    int next = 0;
    // Example: bands 0 (top), 1 (under 0), 2 (top), 3 (under 2); freeBand(0) marks 0 and 1, so
    // renum is {-1, -1, 0, 1}.
    for (int b = 0; b < bandCount(); ++b)
        if (!gone[size_t(b)]) renum[size_t(b)] = next++;
    if (GridModelBase* m = gridModel()) {
        // Walked from the last column down, so that a freed column, if it leaves the list, shifts
        // none still to be checked.
        for (int c = m->columnTotal() - 1; c >= 0; --c) {
            GridColumn* col = m->column(c);
            const int b = col->band();
            if (b < 0 || b >= bandCount()) continue;
            if (gone[size_t(b)]) m->freeColumn(col);
        }
        for (int c = 0; c < m->columnTotal(); ++c) {
            GridColumn* col = m->column(c);
            const int b = col->band();
            // Columns of the surviving bands follow their band to its new index; the bands of
            // freed columns are no longer visited.
            if (b >= 0 && b < bandCount()) col->setBand(renum[size_t(b)]);
        }
    }
    std::vector<GridBand> kept;
    for (int b = 0; b < bandCount(); ++b) {
        if (gone[size_t(b)]) continue;
        GridBand nb = bands_[size_t(b)];
        // Parents are renumbered too; in the example above band 3 becomes band 1 with parent 0.
        nb.parent = nb.parent >= 0 ? renum[size_t(nb.parent)] : -1;
        kept.push_back(nb);
    }
    bands_ = std::move(kept);
    changed();
}

void BandedHeader::clearBands() {
    // Each pass frees at least the band it picks, since bandWithin(top, top) holds, so the loop
    // ends; when no band is top-level, band 0 is taken.
    while (bandCount() > 0) {
        // Free top-level bands first, so that each call takes a whole subtree.
        int top = 0;
        for (int b = 0; b < bandCount(); ++b)
            if (bands_[size_t(b)].parent < 0) {
                top = b;
                break;
            }
        freeBand(top);
    }
}

void BandedHeader::setBandCaption(int index, const QString& caption) {
    if (index < 0 || index >= bandCount()) return;
    bands_[size_t(index)].caption = caption;
    changed();
}

void BandedHeader::setBandVisible(int index, bool visible) {
    if (index < 0 || index >= bandCount() || bands_[size_t(index)].visible == visible) return;
    bands_[size_t(index)].visible = visible;
    changed();
}

void BandedHeader::setBandColour(int index, const QColor& colour) {
    if (index < 0 || index >= bandCount()) return;
    bands_[size_t(index)].colour = colour;
    // A colour changes no geometry, so only a repaint is needed and bandsChanged is not sent.
    viewport()->update();
}

void BandedHeader::setBandParent(int index, int parent) {
    if (index < 0 || index >= bandCount()) return;
    // bandWithin(parent, index) also covers parent == index, so a band can be put neither under
    // itself nor under one of its descendants.
    if (parent >= 0 && (parent >= bandCount() || bandWithin(parent, index))) return; // no cycles
    bands_[size_t(index)].parent = parent < 0 ? -1 : parent;
    changed();
}

void BandedHeader::setBandWidth(int index, int width) {
    if (index < 0 || index >= bandCount()) return;
    // Width and customizable are only stored: no repaint and no signal follow.
    bands_[size_t(index)].width = std::max(0, width);
}

void BandedHeader::setBandCustomizable(int index, bool customizable) {
    if (index < 0 || index >= bandCount()) return;
    bands_[size_t(index)].customizable = customizable;
}

bool BandedHeader::bandShown(int index) const {
    // A hidden band hides every band below it; an index out of range reads as shown.
    for (int guard = 0; index >= 0 && index < bandCount() && guard <= bandCount(); ++guard) {
        if (!bands_[size_t(index)].visible) return false;
        index = bands_[size_t(index)].parent;
    }
    return true;
}

int BandedHeader::bandDepth(int index) const {
    int depth = 0;
    // Counts the steps up to a top-level band: c under b under a gives depth 2.
    for (int guard = 0; index >= 0 && index < bandCount() && guard <= bandCount(); ++guard) {
        index = bands_[size_t(index)].parent;
        if (index >= 0) ++depth;
    }
    return depth;
}

int BandedHeader::bandRows() const {
    int rows = 0;
    // 0 without bands, which makes bandAreaHeight() 0 and leaves a plain header.
    for (int b = 0; b < bandCount(); ++b) rows = std::max(rows, bandDepth(b) + 1);
    return rows;
}

std::vector<int> BandedHeader::bandOrder() const {
    std::vector<int> out;
    // Depth-first: each band is followed by its children, in index order. Bands whose chain of
    // parents never reaches -1 are never listed.
    std::function<void(int)> walk = [&](int parent) {
        for (int b = 0; b < bandCount(); ++b)
            if (bands_[size_t(b)].parent == parent && std::find(out.begin(), out.end(), b) == out.end()) {
                out.push_back(b);
                walk(b);
            }
    };
    walk(-1);
    return out;
}

QRect BandedHeader::bandRect(int index) const {
    GridModelBase* m = gridModel();
    if (!m || index < 0 || index >= bandCount() || !bandShown(index)) return {};
    int left = INT_MAX, right = INT_MIN;
    // The span runs from the leftmost to the rightmost shown section of the columns within the
    // band, in viewport coordinates; the column index is used as the section's logical index.
    for (int c = 0; c < m->columnTotal() && c < count(); ++c) {
        const int b = m->column(c)->band();
        if (b < 0 || !bandWithin(b, index) || isSectionHidden(c) || sectionSize(c) <= 0) continue;
        const int x = sectionViewportPosition(c);
        left = std::min(left, x);
        right = std::max(right, x + sectionSize(c));
    }
    if (left > right) return {};
    bool hasChildren = false;
    for (int b = 0; b < bandCount(); ++b)
        if (bands_[size_t(b)].parent == index) hasChildren = true;
    const int depth = bandDepth(index);
    // A band with children takes one row; a leaf reaches down to the captions. With 3 band rows, a
    // leaf at depth 1 covers rows 1 and 2, y from h to 3h.
    const int rows = hasChildren ? 1 : bandRows() - depth;
    return QRect(left, depth * bandRowHeight_, right - left, rows * bandRowHeight_);
}

int BandedHeader::bandExtent(int index) const {
    GridModelBase* m = gridModel();
    if (!m) return 0;
    int w = 0;
    // Unlike bandRect, this ignores the band's own visibility and counts zero-width sections.
    for (int c = 0; c < m->columnTotal() && c < count(); ++c) {
        const int b = m->column(c)->band();
        if (b >= 0 && bandWithin(b, index) && !isSectionHidden(c)) w += sectionSize(c);
    }
    return w;
}

int BandedHeader::bandAt(const QPoint& pos) const {
    if (pos.y() >= bandAreaHeight()) return -1;
    int found = -1;
    for (int b = 0; b < bandCount(); ++b)
        if (bandRect(b).contains(pos) && (found < 0 || bandDepth(b) > bandDepth(found))) found = b;
    return found;
}

void BandedHeader::setBandRowHeight(int h) {
    bandRowHeight_ = std::max(1, h);
    changed();
}

void BandedHeader::setColumnRowHeight(int h) {
    columnRowHeight_ = std::max(0, h);
    updateGeometry();
    emit geometriesChanged();
}

QSize BandedHeader::sizeHint() const {
    QSize s = QHeaderView::sizeHint();
    // A set column-row height replaces the style's, and the band area is added on top of either.
    if (columnRowHeight_ > 0) s.setHeight(columnRowHeight_);
    s.setHeight(s.height() + bandAreaHeight());
    return s;
}

void BandedHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    GridModelBase* m = gridModel();
    QRect r = rect;
    if (bandCount() > 0 && m && m->column(logicalIndex) && m->column(logicalIndex)->band() >= 0)
        r.setTop(rect.top() + bandAreaHeight());
    QHeaderView::paintSection(painter, r, logicalIndex);
}

void BandedHeader::paintEvent(QPaintEvent* e) {
    // Bands are drawn after the base sections so they lie over them, and in bandOrder so a parent
    // is drawn before its children.
    QHeaderView::paintEvent(e);
    if (bands_.empty()) return;
    QPainter p(viewport());
    for (int b : bandOrder()) {
        const QRect r = bandRect(b);
        if (r.isEmpty()) continue;
        const GridBand& band = bands_[size_t(b)];
        QStyleOptionHeader opt;
        initStyleOption(&opt);
        opt.rect = r;
        opt.section = 0;
        opt.position = QStyleOptionHeader::Middle;
        opt.textAlignment = Qt::AlignCenter;
        // 3 pixels are kept on each side of the caption before it is cut with an ellipsis.
        opt.text = fontMetrics().elidedText(band.caption, Qt::ElideRight, std::max(0, r.width() - 6));
        if (band.colour.isValid()) {
            opt.palette.setColor(QPalette::Button, band.colour);
            opt.palette.setColor(QPalette::Window, band.colour);
        }
        style()->drawControl(QStyle::CE_HeaderSection, &opt, &p, this);
        // The inside is filled as well, leaving a one-pixel border, so the colour shows even where
        // the section was drawn in other colours.
        if (band.colour.isValid()) p.fillRect(r.adjusted(1, 1, -1, -1), band.colour);
        style()->drawControl(QStyle::CE_HeaderLabel, &opt, &p, this);
    }
}

void BandedHeader::mousePressEvent(QMouseEvent* e) {
    // The band row is not a handle for moving or resizing the columns under it.
    pressInBands_ = e->position().toPoint().y() < bandAreaHeight();
    if (pressInBands_) {
        e->accept();
        return;
    }
    QHeaderView::mousePressEvent(e);
}

void BandedHeader::mouseMoveEvent(QMouseEvent* e) {
    // A drag that began in the band row never reaches the base class's moving or resizing.
    if (pressInBands_ && (e->buttons() & Qt::LeftButton)) return;
    QHeaderView::mouseMoveEvent(e);
}

void BandedHeader::mouseDoubleClickEvent(QMouseEvent* e) {
    // A double click on the band row reaches no section.
    if (e->position().toPoint().y() < bandAreaHeight()) return;
    QHeaderView::mouseDoubleClickEvent(e);
}

bool BandedHeader::requestBandMenu(const QPoint& pos) {
    const int b = bandAt(pos);
    // Without a receiver it returns false, and contextMenuEvent falls back to the base header's
    // own menu handling.
    if (b < 0 || !isSignalConnected(QMetaMethod::fromSignal(&BandedHeader::bandContextMenuRequested))) return false;
    emit bandContextMenuRequested(b, viewport()->mapToGlobal(pos));
    return true;
}

void BandedHeader::contextMenuEvent(QContextMenuEvent* e) {
    if (!requestBandMenu(e->pos())) QHeaderView::contextMenuEvent(e);
}

} // namespace kv
