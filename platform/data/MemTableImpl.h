#pragma once
// The inside of MemTable, shared by its source files (not for other users): the cell store,
// the filter engine, and the Impl that owns the rows, the visible-row index (the stored rows
// that pass the filter) and the current row. Every change of the visible rows or of the
// current row goes through the Impl's functions here.
#include "platform/data/MemTable.h"

#include "platform/data/SqlEngine.h"

#include <QHash>
#include <algorithm>
#include <memory>
#include <stdexcept>
#include <unordered_map>
#include <vector>

namespace kv {

namespace memtable {
// Throws std::logic_error naming the table.
[[noreturn]] inline void fail(const MemTable& t, const QString& what) {
    throw std::logic_error((t.name().isEmpty() ? what : t.name() + ": " + what).toStdString());
}
} // namespace memtable

// Sends a signal of the table to its views, unless their notices are disabled.
#define KV_NOTIFY(sig) \
    do { \
        if (d->disabled == 0) emit sig; \
    } while (0)

// Evaluates a filter condition over rows of a table, in an SQLite copy of them.
class MemTableFilterEngine {
public:
    // Throws sqlengine::SqlError when the condition does not compile.
    MemTableFilterEngine(const std::vector<FieldDef>& fields, const QString& condition);
    // The stored rows (of `candidates`, in their order) that pass the condition.
    std::vector<int> evaluate(const MemTable& t, const std::vector<int>& candidates);

private:
    sqlengine::Db db_;
    std::unique_ptr<sqlengine::Stmt> sel_;
};

// The cells of the rows, taken in blocks so that a new row costs no allocation of its own.
// Cells of removed rows are nulled and reused.
class MemTableCellArena {
public:
    void reset(int width) {
        blocks_.clear();
        free_.clear();
        used_ = kRows;
        width_ = std::max(1, width);
    }
    QVariant* take() {
        if (!free_.empty()) {
            QVariant* p = free_.back();
            free_.pop_back();
            return p;
        }
        if (used_ == kRows) {
            blocks_.push_back(std::make_unique<QVariant[]>(size_t(kRows) * size_t(width_)));
            used_ = 0;
        }
        return blocks_.back().get() + size_t(used_++) * size_t(width_);
    }
    void give(QVariant* p) {
        for (int i = 0; i < width_; ++i) p[i] = QVariant();
        free_.push_back(p);
    }

private:
    static constexpr int kRows = 512;
    std::vector<std::unique_ptr<QVariant[]>> blocks_;
    std::vector<QVariant*> free_;
    int used_ = kRows;
    int width_ = 1;
};

struct MemTable::Impl {
    struct Row {
        qint64 bm;
        QVariant* v; // fields.size() cells in the arena
    };
    MemTableCellArena arena;

    std::vector<FieldDef> fields;
    QHash<QString, int> nameIndex; // upper-case name -> index
    bool namesDirty = true;
    bool hasCalc = false;

    bool open = false;
    State state = State::Inactive;
    std::vector<Row> rows;
    qint64 nextBm = 1;
    std::unordered_map<qint64, int> posOf; // bookmark -> stored index
    bool posDirty = true;

    QString filter;
    std::unique_ptr<MemTableFilterEngine> engine;
    std::vector<int> visible; // stored indices passing the filter, ascending (filter set only)

    int cur = -1; // visible row
    bool eof = true;
    bool bof = true;

    QVariantList buf;
    qint64 editBm = -1;

    const QVariant* calcRow = nullptr;
    QVariant* calcOut = nullptr;

    int disabled = 0;
    bool pendingStructure = false;

    void clearRows() {
        rows.clear();
        arena.reset(int(fields.size()));
        posDirty = true;
    }
    void nullBuffer();
    void rebuildNames();
    int storedOfBookmark(qint64 bm);
    bool editing() const { return state == State::Edit || state == State::Insert; }

    // --- the visible-row index ---
    bool filtered() const { return !filter.isEmpty(); }
    int visibleCount() const { return filtered() ? int(visible.size()) : int(rows.size()); }
    int storedOf(int vis) const { return filtered() ? visible[size_t(vis)] : vis; }
    int visibleOfStored(int s) const {
        if (!filtered()) return s;
        auto it = std::lower_bound(visible.begin(), visible.end(), s);
        return (it != visible.end() && *it == s) ? int(it - visible.begin()) : -1;
    }
    // First visible row at or after a stored index (or the last one); -1 when none.
    int visibleAtOrAfter(int s) const;
    // Visible row of a bookmark; -1 when hidden or gone (the table is open).
    int visibleOfBookmark(qint64 bm) {
        const int s = storedOfBookmark(bm);
        return s < 0 ? -1 : visibleOfStored(s);
    }
    // Evaluates the filter over every stored row again (without an engine no row passes).
    void refilter(const MemTable& t);
    // Evaluates the filter for one stored row just written or appended and files it in or
    // out of the index; its visible row, -1 when it does not pass.
    int placeStored(const MemTable& t, int stored);
    // Removes the stored row at visible row `vis`, with its cells.
    void eraseVisible(int vis);

    // --- the current row ---
    // Makes a visible row current (-1: none); bof and eof follow from it.
    void setCurrent(int vis) {
        cur = vis;
        eof = vis < 0;
        bof = vis <= 0;
    }
    // After a refilter: the row of the bookmark kept stays current, else the first one.
    void keepCurrentOrFirst(qint64 keep) {
        int vis = keep >= 0 ? visibleOfBookmark(keep) : -1;
        if (vis < 0 && visibleCount() > 0) vis = 0;
        setCurrent(vis);
    }
    // Tells the views that many rows changed and which row is current (not while disabled).
    void announceReset(MemTable& t) {
        if (disabled == 0) emit t.rowsReset();
        if (disabled == 0) emit t.currentRowChanged(cur);
    }

    // Sets the calculated fields of the cells `v` through the table's hook.
    void calc(MemTable& t, QVariant* v);
};

} // namespace kv
