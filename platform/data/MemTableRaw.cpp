// MemTable's raw row access, for views and fast copies, and the bulk writes of the SQL engine
// (whole rows appended or replaced, a statement's effect written back), all without hooks.
#include "platform/data/MemTable.h"

#include "platform/data/MemTableImpl.h"

#include <stdexcept>

namespace kv {

using sqlengine::convertTo;
using memtable::fail;

// --- raw access ---

int MemTable::storedRowCount() const { return int(d->rows.size()); }

// Indexes rows in storage order, not in the visible order. A row or field out of range gives an
// invalid QVariant instead of failing, and the table being closed is not checked here.
QVariant MemTable::storedValue(int storedRow, int field) const {
    if (storedRow < 0 || storedRow >= int(d->rows.size())) return {};
    return field >= 0 && field < int(d->fields.size()) ? d->rows[size_t(storedRow)].v[field] : QVariant();
}

// Gives -1 for a stored index out of range, so a caller can tell "no row" apart from any bookmark,
// which appendRowRaw and replaceRowsRaw hand out from nextBm.
qint64 MemTable::storedBookmark(int storedRow) const {
    if (storedRow < 0 || storedRow >= int(d->rows.size())) return -1;
    return d->rows[size_t(storedRow)].bm;
}

// Turns a visible position into the row's place in storage. It gives -1 when the table is closed
// or the position is outside 0..visibleCount()-1.
int MemTable::storedRowOf(int row) const {
    if (!d->open || row < 0 || row >= d->visibleCount()) return -1;
    return d->storedOf(row);
}

// Goes from the visible position to the stored row and on to storedValue, so a field index out of
// range also gives an invalid QVariant.
QVariant MemTable::valueAt(int row, int field) const {
    if (!d->open || row < 0 || row >= d->visibleCount()) return {};
    return storedValue(d->storedOf(row), field);
}

// Copies every cell of the visible row, one entry per field. A closed table or an out-of-range row
// gives an empty list.
QVariantList MemTable::rowValues(int row) const {
    if (!d->open || row < 0 || row >= d->visibleCount()) return {};
    const QVariant* v = d->rows[size_t(d->storedOf(row))].v;
    QVariantList out;
    out.reserve(int(d->fields.size()));
    for (int i = 0; i < int(d->fields.size()); ++i) out.append(v[i]);
    return out;
}

// Cells for a row, filled with values converted to the field types; given back on an error.
static QVariant* convertRow(MemTableCellArena& arena, const std::vector<FieldDef>& fields, const QVariantList& values) {
    QVariant* out = arena.take();
    // Only the first min(fields, values) cells are written here: extra values are ignored, and
    // cells past the values given are not touched by this loop.
    const int n = std::min<int>(int(fields.size()), int(values.size()));
    try {
        for (int i = 0; i < n; ++i) out[i] = convertTo(fields[size_t(i)], values.at(i));
    } catch (...) {
        // When convertTo throws on a value it cannot convert, the cells go back to the arena
        // before the exception leaves, so a failed row does not hold cells.
        arena.give(out);
        throw;
    }
    return out;
}

void MemTable::appendRowRaw(const QVariantList& values) {
    if (!d->open) fail(*this, QStringLiteral("tabella chiusa"));
    // An edit in progress is posted before the new row is converted. If post fails, the append
    // stops before anything is added.
    if (d->editing()) post();
    QVariant* v = convertRow(d->arena, d->fields, values);
    d->calc(*this, v);
    const int stored = int(d->rows.size());
    const qint64 bm = d->nextBm++;
    d->rows.push_back({bm, v});
    // While posDirty is set the bookmark-to-position map is already stale, so it is only updated
    // incrementally while it is still valid.
    if (!d->posDirty) d->posOf[bm] = stored;
    // placeStored gives the row's visible position, or a negative value when a filter hides it;
    // only a visible row is announced.
    const int vis = d->placeStored(*this, stored);
    if (vis >= 0) KV_NOTIFY(rowInserted(vis));
    // The first visible row becomes current when there was no current row.
    if (d->cur < 0 && d->visibleCount() > 0) d->setCurrent(0);
}

void MemTable::replaceRowsRaw(std::vector<QVariantList> rows) {
    if (!d->open) fail(*this, QStringLiteral("tabella chiusa"));
    // Unlike appendRowRaw, a pending edit is dropped, not posted, because every row is about to be
    // replaced.
    cancel();
    if (d->namesDirty) d->rebuildNames();
    d->clearRows();
    d->rows.reserve(rows.size());
    for (QVariantList& r : rows) {
        QVariant* v = convertRow(d->arena, d->fields, r);
        // Each source row is released once converted, so the caller's values and the new cells do
        // not both stay in memory for the whole load.
        r = QVariantList();
        d->calc(*this, v);
        d->rows.push_back({d->nextBm++, v});
    }
    // Positions are left to be rebuilt, and the view is notified once by announceReset instead of
    // row by row.
    d->posDirty = true;
    d->refilter(*this);
    d->setCurrent(d->visibleCount() > 0 ? 0 : -1);
    d->announceReset(*this);
}

void MemTable::applyChangesRaw(const std::vector<std::pair<qint64, QVariantList>>& updated,
                               const std::vector<qint64>& removed, const std::vector<QVariantList>& added) {
    if (!d->open) fail(*this, QStringLiteral("tabella chiusa"));
    cancel();
    if (d->namesDirty) d->rebuildNames();
    // The current row is remembered by bookmark and by stored index before any change, because
    // both removals and refiltering move rows.
    const qint64 keep = bookmark();
    const int keepStored = keep >= 0 ? d->storedOfBookmark(keep) : -1;
    for (const auto& [bm, values] : updated) {
        int s = d->storedOfBookmark(bm);
        // Bookmarks that are no longer stored are skipped silently.
        if (s < 0) continue;
        QVariant* v = d->rows[size_t(s)].v;
        for (int i = 0; i < int(d->fields.size()) && i < values.size(); ++i)
            if (!d->fields[size_t(i)].calculated) v[i] = convertTo(d->fields[size_t(i)], values.at(i));
        d->calc(*this, v);
    }
    if (!removed.empty()) {
        std::unordered_map<qint64, int> gone;
        // Duplicate bookmarks in `removed` only set the same key twice.
        for (qint64 bm : removed) gone[bm] = 1;
        d->rows.erase(std::remove_if(d->rows.begin(), d->rows.end(),
                                     [&](const Impl::Row& r) {
                                         if (gone.count(r.bm) == 0) return false;
                                         // Cells of a removed row go back to the arena as the row
                                         // leaves the vector.
                                         d->arena.give(r.v);
                                         return true;
                                     }),
                      d->rows.end());
        d->posDirty = true;
    }
    for (const QVariantList& a : added) {
        QVariant* v = convertRow(d->arena, d->fields, a);
        d->calc(*this, v);
        d->rows.push_back({d->nextBm++, v});
        d->posDirty = true;
    }
    d->refilter(*this);
    // The current row stays current when it is still there and visible; otherwise its neighbour.
    int vis = keep >= 0 ? rowOfBookmark(keep) : -1;
    // If the old current row is gone or hidden, the first visible row at or after its old stored
    // index takes its place. For example, when the row at stored 5 is removed, the row that has
    // moved into slot 5 is tried first.
    if (vis < 0) vis = d->visibleAtOrAfter(std::max(0, keepStored));
    d->setCurrent(vis);
    d->announceReset(*this);
}

} // namespace kv
