// MemTable: its structure, opening and closing, navigation and bookmarks, editing with post
// and cancel, the filter, the order and the views' notices. The raw row access and the
// write-back of the SQL engine are in MemTableRaw.cpp, the inside in MemTableImpl.
#include "platform/data/MemTable.h"

#include "platform/data/MemTableImpl.h"

#include <stdexcept>

namespace kv {

using sqlengine::convertTo;
using memtable::fail;

MemTable::MemTable(const QString& name, QObject* parent) : QObject(parent), d(std::make_unique<Impl>()) {
    setObjectName(name);
}

MemTable::~MemTable() = default;

// Structure changes are refused while the table is open, because the rows' cells, the arena width
// and the compiled filter all depend on the field list.
static void requireClosed(const MemTable& t, bool open) {
    if (open) fail(t, QStringLiteral("la struttura si cambia a tabella chiusa"));
}

// --- structure ---

void MemTable::clearFields() {
    requireClosed(*this, d->open);
    d->fields.clear();
    d->namesDirty = true;
    // The compiled filter was built against the old field list; dropping it makes open() compile
    // the condition again.
    d->engine.reset();
    // While controls are disabled, enableControls() needs this flag to send the deferred
    // structureChanged.
    if (d->disabled) d->pendingStructure = true;
    KV_NOTIFY(structureChanged());
}

void MemTable::addField(const FieldDef& def) {
    requireClosed(*this, d->open);
    if (def.name.trimmed().isEmpty()) fail(*this, QStringLiteral("campo senza nome"));
    // fieldIndex falls back to the upper-case name, so "Qty" collides with an existing "QTY".
    if (fieldIndex(def.name) >= 0) fail(*this, QStringLiteral("campo duplicato: ") + def.name);
    d->fields.push_back(def);
    d->namesDirty = true;
    d->engine.reset();
    if (d->disabled) d->pendingStructure = true;
    KV_NOTIFY(structureChanged());
}

void MemTable::removeField(const QString& name) {
    requireClosed(*this, d->open);
    int i = fieldIndex(name);
    if (i < 0) return;
    d->fields.erase(d->fields.begin() + i);
    d->namesDirty = true;
    d->engine.reset();
    if (d->disabled) d->pendingStructure = true;
    KV_NOTIFY(structureChanged());
}

void MemTable::setFields(const std::vector<FieldDef>& defs) {
    requireClosed(*this, d->open);
    QHash<QString, int> seen;
    for (const FieldDef& f : defs) {
        if (f.name.trimmed().isEmpty()) fail(*this, QStringLiteral("campo senza nome"));
        // Names are compared upper-case, the same way the name index keys them, and every
        // definition is checked before the old list is replaced, so a rejected list leaves the
        // previous fields in place.
        if (seen.contains(f.name.toUpper())) fail(*this, QStringLiteral("campo duplicato: ") + f.name);
        seen.insert(f.name.toUpper(), 1);
    }
    d->fields = defs;
    d->namesDirty = true;
    d->engine.reset();
    if (d->disabled) d->pendingStructure = true;
    KV_NOTIFY(structureChanged());
}

void MemTable::copyStructure(const DataSet& source) { setFields(source.fieldDefs()); }

const std::vector<FieldDef>& MemTable::fields() const { return d->fields; }

FieldDef& MemTable::fieldDef(int index) {
    // The caller may rename it or make it calculated: the name index is rebuilt on next use.
    d->namesDirty = true;
    // While the table is closed the compiled filter is dropped so the changed definition is
    // compiled on open(); while it is open the current engine is kept.
    if (!d->open) d->engine.reset();
    return d->fields.at(size_t(index));
}

int MemTable::fieldIndex(const QString& name) const {
    // The index is rebuilt lazily after any structure change or fieldDef() access, so lookups stay
    // cheap between changes.
    if (d->namesDirty) d->rebuildNames();
    auto it = d->nameIndex.constFind(name);
    if (it != d->nameIndex.constEnd()) return it.value();
    // Keys are stored upper-case, so an exact-case miss is retried upper-case; "qty" finds a field
    // named "QTY".
    it = d->nameIndex.constFind(name.toUpper());
    return it == d->nameIndex.constEnd() ? -1 : it.value();
}

// --- life ---

void MemTable::open() {
    if (d->open) return;
    // Rebuilding here also refreshes hasCalc before any row is posted.
    if (d->namesDirty) d->rebuildNames();
    d->open = true;
    d->state = State::Browse;
    // A table always opens empty; the arena is reset to the current field count, so rows of a
    // changed structure never reuse old-width cells.
    d->clearRows();
    d->visible.clear();
    d->setCurrent(-1);
    if (d->filtered() && !d->engine) {
        try {
            d->engine = std::make_unique<MemTableFilterEngine>(d->fields, d->filter);
        } catch (const std::exception&) {
            d->filter.clear(); // fields changed under a filter that no longer compiles
        }
    }
    if (d->disabled) d->pendingStructure = true;
    KV_NOTIFY(structureChanged());
    if (afterOpen) afterOpen(*this);
}

// Rows are not kept: a later open() starts empty with the same fields.
void MemTable::close() {
    if (!d->open) return;
    // The hook runs before any pending edit is cancelled, so it can still post it; after it
    // returns, unposted changes are discarded, not posted.
    if (beforeClose) beforeClose(*this);
    if (d->editing()) cancel();
    d->clearRows();
    // Releases the row vector's capacity, which clear() alone keeps.
    d->rows.shrink_to_fit();
    d->visible.clear();
    d->posOf.clear();
    d->open = false;
    d->state = State::Inactive;
    d->setCurrent(-1);
    if (d->disabled) d->pendingStructure = true;
    KV_NOTIFY(structureChanged());
}

void MemTable::emptyTable() {
    if (!d->open) return;
    // Pending edits are discarded, not posted, since their row is about to go.
    if (d->editing()) cancel();
    d->clearRows();
    d->visible.clear();
    d->setCurrent(-1);
    d->announceReset(*this);
}

// --- DataSet ---

int MemTable::fieldCount() const { return int(d->fields.size()); }
const FieldDef& MemTable::field(int index) const { return d->fields.at(size_t(index)); }
bool MemTable::isOpen() const { return d->open; }

bool MemTable::first() {
    if (!d->open) return false;
    // Every move first posts a pending edit; post() can throw on a missing required value, and
    // then the cursor does not move.
    if (d->editing()) post();
    if (d->visibleCount() == 0) {
        d->setCurrent(-1);
        return false;
    }
    d->setCurrent(0);
    KV_NOTIFY(currentRowChanged(0));
    if (afterScroll) afterScroll(*this);
    return true;
}

bool MemTable::next() {
    if (!d->open) return false;
    if (d->editing()) post();
    const int n = d->visibleCount();
    // With n = 3 and cur = 2, the step would reach 3, so eof is set and the cursor stays on the
    // last row; on an empty table cur = -1 and 0 >= 0 gives eof too.
    if (d->cur + 1 >= n) {
        d->eof = true;
        return false;
    }
    ++d->cur;
    d->bof = false;
    d->eof = false;
    KV_NOTIFY(currentRowChanged(d->cur));
    if (afterScroll) afterScroll(*this);
    return true;
}

bool MemTable::last() {
    if (!d->open) return false;
    if (d->editing()) post();
    const int n = d->visibleCount();
    d->eof = true;
    if (n == 0) {
        d->cur = -1;
        d->bof = true;
        return false;
    }
    d->bof = false;
    d->cur = n - 1;
    KV_NOTIFY(currentRowChanged(d->cur));
    if (afterScroll) afterScroll(*this);
    return true;
}

bool MemTable::prior() {
    if (!d->open) return false;
    if (d->editing()) post();
    // On the first row or with no current row, only bof is set and the cursor stays.
    if (d->cur <= 0) {
        d->bof = true;
        return false;
    }
    --d->cur;
    d->bof = false;
    d->eof = false;
    KV_NOTIFY(currentRowChanged(d->cur));
    if (afterScroll) afterScroll(*this);
    return true;
}

bool MemTable::eof() const { return !d->open || d->eof || d->visibleCount() == 0; }
bool MemTable::bof() const { return !d->open || d->bof || d->visibleCount() == 0; }
bool MemTable::isEmpty() { return !d->open || d->visibleCount() == 0; }
int MemTable::recordCount() { return d->open ? d->visibleCount() : 0; }
int MemTable::recNo() const { return d->open ? d->cur : -1; }

bool MemTable::setRecNo(int row) {
    if (!d->open || row < 0 || row >= d->visibleCount()) return false;
    if (d->editing()) post();
    // post() may have filed the edited row out of the filter or added one, changing the visible
    // count, so the range is checked again.
    if (row < 0 || row >= d->visibleCount()) return false;
    d->setCurrent(row);
    KV_NOTIFY(currentRowChanged(row));
    if (afterScroll) afterScroll(*this);
    return true;
}

QVariant MemTable::value(int index) const {
    if (index < 0 || index >= int(d->fields.size())) return {};
    // During the calculated-field hook, reads go to the row being calculated, whatever the cursor
    // points at.
    if (d->calcRow) return d->calcRow[index];
    // While editing or inserting, reads see the unposted buffer, not the stored row.
    if (d->editing()) return d->buf.at(index);
    if (!d->open || d->cur < 0 || d->cur >= d->visibleCount()) return {};
    return d->rows[size_t(d->storedOf(d->cur))].v[index];
}

// --- bookmarks and locate ---

qint64 MemTable::bookmark() const {
    if (!d->open || d->cur < 0 || d->cur >= d->visibleCount()) return -1;
    return d->rows[size_t(d->storedOf(d->cur))].bm;
}

bool MemTable::gotoBookmark(qint64 bm) {
    if (!d->open) return false;
    if (d->editing()) post();
    // A bookmark of a row hidden by the filter gives -1, so the cursor does not move to it.
    int vis = rowOfBookmark(bm);
    if (vis < 0) return false;
    d->setCurrent(vis);
    KV_NOTIFY(currentRowChanged(vis));
    if (afterScroll) afterScroll(*this);
    return true;
}

// Looks up stored rows, so a bookmark hidden by the filter still counts as valid.
bool MemTable::bookmarkValid(qint64 bm) const { return d->open && d->storedOfBookmark(bm) >= 0; }

int MemTable::rowOfBookmark(qint64 bm) const {
    return d->open ? d->visibleOfBookmark(bm) : -1;
}

bool MemTable::locate(const QString& field, const QVariant& value, bool caseInsensitive) {
    return locate(QStringList{field}, QVariantList{value}, caseInsensitive);
}

bool MemTable::locate(const QStringList& names, const QVariantList& values, bool caseInsensitive) {
    // Names and values are paired by position, so their counts must match.
    if (!d->open || names.isEmpty() || names.size() != values.size()) return false;
    if (d->editing()) post();
    std::vector<int> idx;
    for (const QString& n : names) {
        int i = fieldIndex(n);
        // Every name is resolved before scanning; one unknown field makes the whole search fail.
        if (i < 0) return false;
        idx.push_back(i);
    }
    const int n = d->visibleCount();
    for (int r = 0; r < n; ++r) {
        const QVariant* v = d->rows[size_t(d->storedOf(r))].v;
        bool all = true;
        for (size_t k = 0; k < idx.size() && all; ++k)
            all = sqlengine::sameValue(d->fields[size_t(idx[k])], v[idx[k]], values.at(int(k)), caseInsensitive);
        // Only rows that pass the filter are scanned, top to bottom; setRecNo makes the first
        // match current and sends its notices.
        if (all) return setRecNo(r);
    }
    return false;
}

// --- editing ---

MemTable::State MemTable::state() const { return d->state; }

void MemTable::append() {
    if (!d->open) fail(*this, QStringLiteral("tabella chiusa"));
    if (d->editing()) post();
    d->nullBuffer();
    // -1 marks the buffer as a new row; post() takes a fresh bookmark for it.
    d->editBm = -1;
    d->state = State::Insert;
}

void MemTable::insert() { append(); }

void MemTable::edit() {
    if (!d->open) fail(*this, QStringLiteral("tabella chiusa"));
    if (d->editing()) return;
    if (d->cur < 0 || d->cur >= d->visibleCount()) {
        // No current row means nothing to edit, so edit() on an empty table starts an insert
        // instead.
        append(); // editing an empty table adds a row
        return;
    }
    const Impl::Row& r = d->rows[size_t(d->storedOf(d->cur))];
    d->nullBuffer();
    // The buffer is a copy; the stored cells change only when post() moves the buffer into them.
    for (int i = 0; i < int(d->fields.size()); ++i) d->buf[i] = r.v[i];
    d->editBm = r.bm;
    d->state = State::Edit;
}

void MemTable::setValue(int index, const QVariant& value) {
    if (index < 0 || index >= int(d->fields.size())) fail(*this, QStringLiteral("campo inesistente"));
    const FieldDef& f = d->fields[size_t(index)];
    // Inside onCalcFields only calculated fields may be set, and the write goes to the cells being
    // calculated, not to the edit buffer.
    if (d->state == State::CalcFields) {
        if (!f.calculated) fail(*this, QStringLiteral("solo i campi calcolati si scrivono nel calcolo: ") + f.name);
        d->calcOut[index] = convertTo(f, value);
        return;
    }
    if (!d->editing())
        fail(*this, QStringLiteral("la tabella non è in modifica"));
    // Values are converted to the field's type on entry, so the buffer holds typed values.
    d->buf[index] = convertTo(f, value);
}

void MemTable::setValue(const QString& name, const QVariant& value) {
    int i = fieldIndex(name);
    if (i < 0) fail(*this, QStringLiteral("campo inesistente: ") + name);
    setValue(i, value);
}

void MemTable::post() {
    if (!d->editing()) return;
    if (beforePost) beforePost(*this);
    // beforePost may call cancel(); then nothing is stored.
    if (!d->editing()) return; // the hook cancelled
    if (d->namesDirty) d->rebuildNames();
    for (size_t i = 0; i < d->fields.size(); ++i) {
        const FieldDef& f = d->fields[i];
        if (!f.required || f.calculated) continue;
        const QVariant& v = d->buf.at(int(i));
        // Calculated fields are skipped because they are computed after this check; for text types
        // an empty string counts as missing, so "" fails a required field just like null. The
        // throw leaves the state in editing.
        if (v.isNull() || (isTextual(f.type) && v.toString().isEmpty()))
            throw std::runtime_error(QStringLiteral("Il campo %1 deve avere un valore").arg(f.name).toStdString());
    }
    // Calculated fields are computed in the buffer before it is stored, so the filter evaluated by
    // placeStored sees their values.
    d->calc(*this, d->buf.data());

    const bool inserting = d->state == State::Insert;
    int stored;
    int oldVisible = -1;
    if (inserting) {
        // The new row's stored index is the current row count, taken before push_back.
        stored = int(d->rows.size());
        const qint64 bm = d->nextBm++;
        QVariant* cells = d->arena.take();
        for (int i = 0; i < int(d->fields.size()); ++i) cells[i] = std::move(d->buf[i]); // leaves buf null
        d->rows.push_back({bm, cells});
        // When the bookmark map is stale it will be rebuilt from the rows anyway, so it is only
        // patched while it is current.
        if (!d->posDirty) d->posOf[bm] = stored;
    } else {
        stored = d->storedOfBookmark(d->editBm);
        if (stored < 0) { // the row went away meanwhile
            d->state = State::Browse;
            d->nullBuffer();
            return;
        }
        // Taken before placeStored, which may file the row out of the index; it decides which
        // notice the views get.
        oldVisible = d->visibleOfStored(stored);
        QVariant* cells = d->rows[size_t(stored)].v;
        for (int i = 0; i < int(d->fields.size()); ++i) cells[i] = std::move(d->buf[i]);
    }
    d->state = State::Browse;
    d->editBm = -1;

    const int vis = d->placeStored(*this, stored);
    if (vis >= 0) {
        d->setCurrent(vis);
        // A row that passes now but was not shown before (new, or an edit that now meets the
        // filter) appears as an insertion; one that stays visible is a change.
        if (inserting || oldVisible < 0) KV_NOTIFY(rowInserted(vis));
        else KV_NOTIFY(rowChanged(vis));
    } else {
        if (oldVisible >= 0) KV_NOTIFY(rowRemoved(oldVisible));
        // The edited row no longer passes, so the cursor goes to the next visible row by stored
        // order. With visible stored rows {2, 5, 9}, editing stored 5 so it fails leaves {2, 9},
        // and the cursor lands on visible row 1 (stored 9).
        d->setCurrent(d->visibleAtOrAfter(stored));
    }
    KV_NOTIFY(currentRowChanged(d->cur));
    if (afterPost) afterPost(*this);
}

void MemTable::cancel() {
    if (!d->editing()) return;
    d->nullBuffer();
    d->editBm = -1;
    d->state = State::Browse;
}

void MemTable::deleteRecord() {
    if (!d->open) fail(*this, QStringLiteral("tabella chiusa"));
    // An unposted new row has no stored row; deleting it just discards the buffer.
    if (d->state == State::Insert) {
        cancel();
        return;
    }
    if (d->state == State::Edit) cancel();
    if (d->cur < 0 || d->cur >= d->visibleCount()) fail(*this, QStringLiteral("nessuna riga da cancellare"));
    if (beforeDelete) beforeDelete(*this);
    // beforeDelete may have moved the cursor or removed rows, so the range is checked again and a
    // vanished current row ends the delete silently.
    if (d->cur < 0 || d->cur >= d->visibleCount()) return;
    const int vis = d->cur;
    d->eraseVisible(vis);
    const int n = d->visibleCount();
    // The cursor stays at the same position, clamped to the new end: deleting visible row 4 of 5
    // leaves 4 rows and makes row 3 current.
    d->setCurrent(n == 0 ? -1 : std::min(vis, n - 1));
    KV_NOTIFY(rowRemoved(vis));
    KV_NOTIFY(currentRowChanged(d->cur));
    if (afterDelete) afterDelete(*this);
}

// --- filter ---

void MemTable::setFilter(const QString& condition) {
    const QString c = condition.trimmed();
    if (c.isEmpty()) {
        clearFilter();
        return;
    }
    if (d->namesDirty) d->rebuildNames();
    std::unique_ptr<MemTableFilterEngine> engine;
    try {
        // Compiled before anything changes, so a rejected condition throws with the previous
        // filter, the index and any pending edit untouched.
        engine = std::make_unique<MemTableFilterEngine>(d->fields, c);
    } catch (const std::exception& e) {
        throw std::runtime_error(e.what());
    }
    if (d->editing()) post();
    // The current row's bookmark is kept so it stays current if it still passes the new filter.
    const qint64 keep = bookmark();
    d->engine = std::move(engine);
    d->filter = c;
    // On a closed table only the condition and engine are stored; open() finds the engine present
    // and uses it.
    if (d->open) {
        d->refilter(*this);
        d->keepCurrentOrFirst(keep);
        d->announceReset(*this);
    }
}

QString MemTable::filter() const { return d->filter; }
bool MemTable::filtered() const { return d->filtered(); }

void MemTable::clearFilter() {
    if (!d->filtered()) return;
    if (d->editing()) post();
    const qint64 keep = bookmark();
    d->filter.clear();
    d->engine.reset();
    // Without a filter, visible rows are the stored rows themselves, so the index is dropped.
    d->visible.clear();
    if (d->open) {
        d->keepCurrentOrFirst(keep);
        d->announceReset(*this);
    }
}

// --- order ---

void MemTable::sortBy(const QStringList& spec) {
    if (!d->open) return;
    if (d->editing()) post();
    std::vector<std::pair<int, bool>> keys; // field, descending
    for (const QString& s : spec) {
        // simplified() collapses repeated spaces, so "NAME   desc" splits into two words; any
        // second word other than DESC sorts ascending.
        QStringList parts = s.simplified().split(' ');
        if (parts.isEmpty() || parts[0].isEmpty()) continue;
        int i = fieldIndex(parts[0]);
        // An unknown name throws before any row has moved.
        if (i < 0) fail(*this, QStringLiteral("campo inesistente: ") + parts[0]);
        keys.push_back({i, parts.size() > 1 && parts[1].compare("DESC", Qt::CaseInsensitive) == 0});
    }
    if (keys.empty()) return;
    const qint64 keep = bookmark();
    std::vector<qint64> shown;
    if (d->filtered())
        for (int s : d->visible) shown.push_back(d->rows[size_t(s)].bm);
    // Stable sort keeps rows with equal keys in their previous order.
    std::stable_sort(d->rows.begin(), d->rows.end(), [&](const Impl::Row& a, const Impl::Row& b) {
        for (auto [i, desc] : keys) {
            int c = sqlengine::compareValues(d->fields[size_t(i)], a.v[i], b.v[i]);
            if (c != 0) return desc ? c > 0 : c < 0;
        }
        return false;
    });
    // Stored positions moved, so the bookmark map must be rebuilt on its next use.
    d->posDirty = true;
    if (d->filtered()) {
        d->visible.clear();
        for (qint64 bm : shown) d->visible.push_back(d->storedOfBookmark(bm));
        // The index must stay ascending by stored index for the binary searches on it.
        std::sort(d->visible.begin(), d->visible.end());
    }
    d->setCurrent(keep >= 0 ? d->visibleOfBookmark(keep) : -1);
    d->announceReset(*this);
}

// --- views ---

void MemTable::disableControls() { ++d->disabled; }

void MemTable::enableControls() {
    if (d->disabled == 0) return;
    // Calls are nested: only the call that brings the count back to zero notifies, and extra calls
    // at zero are ignored.
    if (--d->disabled > 0) return;
    if (d->pendingStructure) {
        d->pendingStructure = false;
        emit structureChanged();
    }
    // A reset is always sent at the outermost level, since row notices made while disabled were
    // dropped.
    emit rowsReset();
}

bool MemTable::controlsDisabled() const { return d->disabled > 0; }

void MemTable::refreshCalcFields() {
    if (!d->open) return;
    if (d->namesDirty) d->rebuildNames();
    if (!d->hasCalc) return;
    // Every stored row is recomputed, including rows the filter hides, because a new value may
    // make them pass.
    for (Impl::Row& r : d->rows) d->calc(*this, r.v);
    if (d->editing()) d->calc(*this, d->buf.data());
    // The filter may read calculated fields, so it is evaluated again after they change.
    if (d->filtered()) {
        const qint64 keep = bookmark();
        d->refilter(*this);
        d->keepCurrentOrFirst(keep);
    }
    KV_NOTIFY(rowsReset());
}

} // namespace kv
