// The inside of MemTable: the filter engine, the visible-row index kept by the Impl, and the
// computing of calculated fields.
#include "platform/data/MemTableImpl.h"

#include <sqlite3.h>
#include <stdexcept>

namespace kv {

// Copies the field layout into a private SQLite database as a table named DATASET and compiles one
// SELECT of rowids with the condition in parentheses; evaluate() reuses that statement for every
// call.
MemTableFilterEngine::MemTableFilterEngine(const std::vector<FieldDef>& fields, const QString& condition) {
    sqlengine::createDataset(db_, fields);
    const QString sql = QStringLiteral("SELECT rowid FROM DATASET WHERE (") + condition + ')';
    QByteArray u = sql.toUtf8();
    sqlite3_stmt* s = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db_.handle(), u.constData(), int(u.size()), &s, &tail) != SQLITE_OK) {
        std::string m = sqlite3_errmsg(db_.handle());
        if (s) sqlite3_finalize(s);
        throw sqlengine::SqlError("Filtro non valido: " + m);
    }
    sel_ = std::make_unique<sqlengine::Stmt>(s);
    // Text left after the first statement, such as a second statement after a semicolon, makes the
    // condition invalid.
    if (tail && QByteArray(tail).trimmed().size() > 0) throw sqlengine::SqlError("Filtro non valido: " + std::string(tail));
}

std::vector<int> MemTableFilterEngine::evaluate(const MemTable& t, const std::vector<int>& candidates) {
    // The private table holds only the rows of the current evaluation, so earlier candidates are
    // removed first.
    db_.exec("DELETE FROM DATASET");
    sqlengine::loadRows(db_, t, candidates);
    std::vector<int> out;
    sqlite3_stmt* s = sel_->get();
    sqlite3_reset(s);
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        qint64 rid = sqlite3_column_int64(s, 0);
        // Rowid r is taken as the r-th candidate (1-based); rowids outside 1..candidates.size()
        // are ignored.
        if (rid >= 1 && rid <= qint64(candidates.size())) out.push_back(candidates[size_t(rid - 1)]);
    }
    sqlite3_reset(s);
    if (rc != SQLITE_DONE) throw sqlengine::SqlError("Filtro: " + db_.lastError().toStdString());
    // Results are sorted because the visible index must be ascending by stored index.
    std::sort(out.begin(), out.end());
    return out;
}

void MemTable::Impl::nullBuffer() {
    const int n = int(fields.size());
    // After a change in the field count the buffer is rebuilt at the new width; otherwise each
    // cell is nulled in place.
    if (buf.size() != n) {
        buf = QVariantList();
        buf.resize(n);
        return;
    }
    for (int i = 0; i < n; ++i) buf[i] = QVariant();
}

void MemTable::Impl::rebuildNames() {
    nameIndex.clear();
    hasCalc = false;
    for (size_t i = 0; i < fields.size(); ++i) {
        // Keys are upper-case; setFields and addField reject names that differ only in case, so no
        // key is overwritten.
        nameIndex.insert(fields[i].name.toUpper(), int(i));
        hasCalc = hasCalc || fields[i].calculated;
    }
    namesDirty = false;
}

int MemTable::Impl::storedOfBookmark(qint64 bm) {
    // The map is rebuilt in one pass after rows moved or were removed, then each lookup is a hash
    // search.
    if (posDirty) {
        posOf.clear();
        posOf.reserve(rows.size());
        for (size_t i = 0; i < rows.size(); ++i) posOf[rows[i].bm] = int(i);
        posDirty = false;
    }
    auto it = posOf.find(bm);
    return it == posOf.end() ? -1 : it->second;
}

// --- the visible-row index ---

int MemTable::Impl::visibleAtOrAfter(int s) const {
    // Without a filter the stored index is clamped to the last row: s = 7 with 5 rows gives 4.
    if (!filtered()) return rows.empty() ? -1 : std::min<int>(s, int(rows.size()) - 1);
    if (visible.empty()) return -1;
    auto it = std::lower_bound(visible.begin(), visible.end(), s);
    // With visible {2, 5, 9}, s = 6 gives index 2 (stored 9); s = 10 is past every entry and also
    // gives the last one, index 2.
    if (it == visible.end()) return int(visible.size()) - 1;
    return int(it - visible.begin());
}

void MemTable::Impl::refilter(const MemTable& t) {
    visible.clear();
    if (filter.isEmpty() || !engine) return;
    std::vector<int> all(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) all[i] = int(i);
    try {
        visible = engine->evaluate(t, all);
    } catch (const std::exception&) {
        // A failed evaluation leaves no row visible rather than a partial set.
        visible.clear();
    }
}

int MemTable::Impl::placeStored(const MemTable& t, int stored) {
    if (!filtered()) return stored;
    bool passes = false;
    if (engine) {
        try {
            passes = !engine->evaluate(t, {stored}).empty();
        } catch (const std::exception&) {
            passes = false;
        }
    }
    auto it = std::lower_bound(visible.begin(), visible.end(), stored);
    const bool was = it != visible.end() && *it == stored;
    // With visible {2, 9}, a passing stored row 5 is inserted at position 1 and 1 is returned; a
    // row already filed and still passing keeps its place.
    if (passes && !was) it = visible.insert(it, stored);
    if (!passes && was) visible.erase(it);
    return passes ? int(it - visible.begin()) : -1;
}

void MemTable::Impl::eraseVisible(int vis) {
    const int stored = storedOf(vis);
    arena.give(rows[size_t(stored)].v);
    rows.erase(rows.begin() + stored);
    posDirty = true;
    if (filtered()) {
        visible.erase(visible.begin() + vis);
        // Stored indices above the removed row move down by one: visible {2, 5, 9} after removing
        // stored 5 becomes {2, 8}.
        for (int& s : visible)
            if (s > stored) --s;
    }
}

// --- calculated fields ---

namespace {
// The table in state CalcFields over one row's cells, for the length of the hook.
struct CalcScope {
    MemTable::State& state;
    MemTable::State saved;
    const QVariant*& row;
    QVariant*& out;
    // The members are references to the Impl's state, calcRow and calcOut, so the destructor
    // restores them even when the hook throws.
    CalcScope(MemTable::State& s, const QVariant*& r, QVariant*& o, QVariant* v) : state(s), saved(s), row(r), out(o) {
        state = MemTable::State::CalcFields;
        row = v;
        out = v;
    }
    ~CalcScope() {
        state = saved;
        row = nullptr;
        out = nullptr;
    }
};
} // namespace

void MemTable::Impl::calc(MemTable& t, QVariant* v) {
    if (namesDirty) rebuildNames();
    if (!hasCalc) return;
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i].calculated) v[i] = QVariant();
    if (!t.onCalcFields) return;
    // Reads and writes during the hook both go to the same cells v, so the hook sees its own
    // earlier writes.
    CalcScope scope(state, calcRow, calcOut, v);
    t.onCalcFields(t);
}

} // namespace kv
