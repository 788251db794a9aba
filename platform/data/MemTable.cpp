#include "platform/data/MemTable.h"

#include "platform/data/SqlEngine.h"

#include <QHash>
#include <algorithm>
#include <sqlite3.h>
#include <stdexcept>
#include <unordered_map>

namespace kv {

using sqlengine::convertTo;

namespace {

// Evaluates a filter condition over rows of a table, in an SQLite copy of them.
class FilterEngine {
public:
    FilterEngine(const std::vector<FieldDef>& fields, const QString& condition) {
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
        if (tail && QByteArray(tail).trimmed().size() > 0) throw sqlengine::SqlError("Filtro non valido: " + std::string(tail));
    }

    // The stored rows (of `candidates`, in their order) that pass the condition.
    std::vector<int> evaluate(const MemTable& t, const std::vector<int>& candidates) {
        db_.exec("DELETE FROM DATASET");
        sqlengine::loadRows(db_, t, candidates);
        std::vector<int> out;
        sqlite3_stmt* s = sel_->get();
        sqlite3_reset(s);
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            qint64 rid = sqlite3_column_int64(s, 0);
            if (rid >= 1 && rid <= qint64(candidates.size())) out.push_back(candidates[size_t(rid - 1)]);
        }
        sqlite3_reset(s);
        if (rc != SQLITE_DONE) throw sqlengine::SqlError("Filtro: " + db_.lastError().toStdString());
        std::sort(out.begin(), out.end());
        return out;
    }

private:
    sqlengine::Db db_;
    std::unique_ptr<sqlengine::Stmt> sel_;
};

// The cells of the rows, taken in blocks so that a new row costs no allocation of its own.
// Cells of removed rows are nulled and reused.
class CellArena {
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

} // namespace

struct MemTable::Impl {
    struct Row {
        qint64 bm;
        QVariant* v; // fields.size() cells in the arena
    };
    CellArena arena;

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
    std::unique_ptr<FilterEngine> engine;
    std::vector<int> visible; // stored indices passing the filter, ascending (filter set only)

    int cur = -1; // visible row
    bool eof = true;
    bool bof = true;

    QVariantList buf;
    qint64 editBm = -1;

    const QVariant* calcRow = nullptr;
    QVariant* calcOut = nullptr;

    void clearRows() {
        rows.clear();
        arena.reset(int(fields.size()));
        posDirty = true;
    }
    void nullBuffer() {
        const int n = int(fields.size());
        if (buf.size() != n) {
            buf = QVariantList();
            buf.resize(n);
            return;
        }
        for (int i = 0; i < n; ++i) buf[i] = QVariant();
    }

    int disabled = 0;
    bool pendingStructure = false;

    bool filtered() const { return !filter.isEmpty(); }
    int visibleCount() const { return filtered() ? int(visible.size()) : int(rows.size()); }
    int storedOf(int vis) const { return filtered() ? visible[size_t(vis)] : vis; }
    int visibleOfStored(int s) const {
        if (!filtered()) return s;
        auto it = std::lower_bound(visible.begin(), visible.end(), s);
        return (it != visible.end() && *it == s) ? int(it - visible.begin()) : -1;
    }
    // First visible row at or after a stored index (or the last one); -1 when none.
    int visibleAtOrAfter(int s) const {
        if (!filtered()) return rows.empty() ? -1 : std::min<int>(s, int(rows.size()) - 1);
        if (visible.empty()) return -1;
        auto it = std::lower_bound(visible.begin(), visible.end(), s);
        if (it == visible.end()) return int(visible.size()) - 1;
        return int(it - visible.begin());
    }
    int storedOfBookmark(qint64 bm) {
        if (posDirty) {
            posOf.clear();
            posOf.reserve(rows.size());
            for (size_t i = 0; i < rows.size(); ++i) posOf[rows[i].bm] = int(i);
            posDirty = false;
        }
        auto it = posOf.find(bm);
        return it == posOf.end() ? -1 : it->second;
    }
    void rebuildNames() {
        nameIndex.clear();
        hasCalc = false;
        for (size_t i = 0; i < fields.size(); ++i) {
            nameIndex.insert(fields[i].name.toUpper(), int(i));
            hasCalc = hasCalc || fields[i].calculated;
        }
        namesDirty = false;
    }
};

MemTable::MemTable(const QString& name, QObject* parent) : QObject(parent), d(std::make_unique<Impl>()) {
    setObjectName(name);
}

MemTable::~MemTable() = default;

// --- helpers ---

namespace {
[[noreturn]] void fail(const MemTable& t, const QString& what) {
    throw std::logic_error((t.name().isEmpty() ? what : t.name() + ": " + what).toStdString());
}
} // namespace

#define KV_NOTIFY(sig) \
    do { \
        if (d->disabled == 0) emit sig; \
    } while (0)

static void requireClosed(const MemTable& t, bool open) {
    if (open) fail(t, QStringLiteral("la struttura si cambia a tabella chiusa"));
}

// --- structure ---

void MemTable::clearFields() {
    requireClosed(*this, d->open);
    d->fields.clear();
    d->namesDirty = true;
    d->engine.reset();
    if (d->disabled) d->pendingStructure = true;
    KV_NOTIFY(structureChanged());
}

void MemTable::addField(const FieldDef& def) {
    requireClosed(*this, d->open);
    if (def.name.trimmed().isEmpty()) fail(*this, QStringLiteral("campo senza nome"));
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
    if (!d->open) d->engine.reset();
    return d->fields.at(size_t(index));
}

int MemTable::fieldIndex(const QString& name) const {
    if (d->namesDirty) d->rebuildNames();
    auto it = d->nameIndex.constFind(name);
    if (it != d->nameIndex.constEnd()) return it.value();
    it = d->nameIndex.constFind(name.toUpper());
    return it == d->nameIndex.constEnd() ? -1 : it.value();
}

// --- life ---

void MemTable::open() {
    if (d->open) return;
    if (d->namesDirty) d->rebuildNames();
    d->open = true;
    d->state = State::Browse;
    d->clearRows();
    d->visible.clear();
    d->cur = -1;
    d->eof = d->bof = true;
    if (d->filtered() && !d->engine) {
        try {
            d->engine = std::make_unique<FilterEngine>(d->fields, d->filter);
        } catch (const std::exception&) {
            d->filter.clear(); // fields changed under a filter that no longer compiles
        }
    }
    if (d->disabled) d->pendingStructure = true;
    KV_NOTIFY(structureChanged());
    if (afterOpen) afterOpen(*this);
}

void MemTable::close() {
    if (!d->open) return;
    if (beforeClose) beforeClose(*this);
    if (d->state == State::Edit || d->state == State::Insert) cancel();
    d->clearRows();
    d->rows.shrink_to_fit();
    d->visible.clear();
    d->posOf.clear();
    d->open = false;
    d->state = State::Inactive;
    d->cur = -1;
    d->eof = d->bof = true;
    if (d->disabled) d->pendingStructure = true;
    KV_NOTIFY(structureChanged());
}

void MemTable::emptyTable() {
    if (!d->open) return;
    if (d->state == State::Edit || d->state == State::Insert) cancel();
    d->clearRows();
    d->visible.clear();
    d->cur = -1;
    d->eof = d->bof = true;
    KV_NOTIFY(rowsReset());
    KV_NOTIFY(currentRowChanged(-1));
}

// --- DataSet ---

int MemTable::fieldCount() const { return int(d->fields.size()); }
const FieldDef& MemTable::field(int index) const { return d->fields.at(size_t(index)); }
bool MemTable::isOpen() const { return d->open; }

bool MemTable::first() {
    if (!d->open) return false;
    if (d->state == State::Edit || d->state == State::Insert) post();
    const int n = d->visibleCount();
    d->bof = true;
    if (n == 0) {
        d->cur = -1;
        d->eof = true;
        return false;
    }
    d->eof = false;
    d->cur = 0;
    KV_NOTIFY(currentRowChanged(0));
    if (afterScroll) afterScroll(*this);
    return true;
}

bool MemTable::next() {
    if (!d->open) return false;
    if (d->state == State::Edit || d->state == State::Insert) post();
    const int n = d->visibleCount();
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
    if (d->state == State::Edit || d->state == State::Insert) post();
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
    if (d->state == State::Edit || d->state == State::Insert) post();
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
    if (d->state == State::Edit || d->state == State::Insert) post();
    if (row < 0 || row >= d->visibleCount()) return false;
    d->cur = row;
    d->eof = false;
    d->bof = row == 0;
    KV_NOTIFY(currentRowChanged(row));
    if (afterScroll) afterScroll(*this);
    return true;
}

QVariant MemTable::value(int index) const {
    if (index < 0 || index >= int(d->fields.size())) return {};
    if (d->calcRow) return d->calcRow[index];
    if (d->state == State::Edit || d->state == State::Insert) return d->buf.at(index);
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
    if (d->state == State::Edit || d->state == State::Insert) post();
    int vis = rowOfBookmark(bm);
    if (vis < 0) return false;
    d->cur = vis;
    d->eof = false;
    d->bof = vis == 0;
    KV_NOTIFY(currentRowChanged(vis));
    if (afterScroll) afterScroll(*this);
    return true;
}

bool MemTable::bookmarkValid(qint64 bm) const { return d->open && d->storedOfBookmark(bm) >= 0; }

int MemTable::rowOfBookmark(qint64 bm) const {
    if (!d->open) return -1;
    int s = d->storedOfBookmark(bm);
    return s < 0 ? -1 : d->visibleOfStored(s);
}

bool MemTable::locate(const QString& field, const QVariant& value, bool caseInsensitive) {
    return locate(QStringList{field}, QVariantList{value}, caseInsensitive);
}

bool MemTable::locate(const QStringList& names, const QVariantList& values, bool caseInsensitive) {
    if (!d->open || names.isEmpty() || names.size() != values.size()) return false;
    if (d->state == State::Edit || d->state == State::Insert) post();
    std::vector<int> idx;
    for (const QString& n : names) {
        int i = fieldIndex(n);
        if (i < 0) return false;
        idx.push_back(i);
    }
    const int n = d->visibleCount();
    for (int r = 0; r < n; ++r) {
        const QVariant* v = d->rows[size_t(d->storedOf(r))].v;
        bool all = true;
        for (size_t k = 0; k < idx.size() && all; ++k)
            all = sqlengine::sameValue(d->fields[size_t(idx[k])], v[idx[k]], values.at(int(k)), caseInsensitive);
        if (all) return setRecNo(r);
    }
    return false;
}

// --- editing ---

MemTable::State MemTable::state() const { return d->state; }

void MemTable::append() {
    if (!d->open) fail(*this, QStringLiteral("tabella chiusa"));
    if (d->state == State::Edit || d->state == State::Insert) post();
    d->nullBuffer();
    d->editBm = -1;
    d->state = State::Insert;
}

void MemTable::insert() { append(); }

void MemTable::edit() {
    if (!d->open) fail(*this, QStringLiteral("tabella chiusa"));
    if (d->state == State::Edit || d->state == State::Insert) return;
    if (d->cur < 0 || d->cur >= d->visibleCount()) {
        append(); // editing an empty table adds a row
        return;
    }
    const Impl::Row& r = d->rows[size_t(d->storedOf(d->cur))];
    d->nullBuffer();
    for (int i = 0; i < int(d->fields.size()); ++i) d->buf[i] = r.v[i];
    d->editBm = r.bm;
    d->state = State::Edit;
}

void MemTable::setValue(int index, const QVariant& value) {
    if (index < 0 || index >= int(d->fields.size())) fail(*this, QStringLiteral("campo inesistente"));
    const FieldDef& f = d->fields[size_t(index)];
    if (d->state == State::CalcFields) {
        if (!f.calculated) fail(*this, QStringLiteral("solo i campi calcolati si scrivono nel calcolo: ") + f.name);
        d->calcOut[index] = convertTo(f, value);
        return;
    }
    if (d->state != State::Edit && d->state != State::Insert)
        fail(*this, QStringLiteral("la tabella non è in modifica"));
    d->buf[index] = convertTo(f, value);
}

void MemTable::setValue(const QString& name, const QVariant& value) {
    int i = fieldIndex(name);
    if (i < 0) fail(*this, QStringLiteral("campo inesistente: ") + name);
    setValue(i, value);
}

namespace {
struct CalcScope {
    MemTable::State& state;
    MemTable::State saved;
    const QVariant*& row;
    QVariant*& out;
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

static void computeCalc(MemTable& t, const std::vector<FieldDef>& fields, bool hasCalc, const MemTable::Hook& hook,
                        MemTable::State& state, const QVariant*& row, QVariant*& out, QVariant* v) {
    if (!hasCalc) return;
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i].calculated) v[i] = QVariant();
    if (!hook) return;
    CalcScope scope(state, row, out, v);
    hook(t);
}

#define KV_CALC(v) \
    do { \
        if (d->namesDirty) d->rebuildNames(); \
        computeCalc(*this, d->fields, d->hasCalc, onCalcFields, d->state, d->calcRow, d->calcOut, v); \
    } while (0)

void MemTable::post() {
    if (d->state != State::Edit && d->state != State::Insert) return;
    if (beforePost) beforePost(*this);
    if (d->state != State::Edit && d->state != State::Insert) return; // the hook cancelled
    if (d->namesDirty) d->rebuildNames();
    for (size_t i = 0; i < d->fields.size(); ++i) {
        const FieldDef& f = d->fields[i];
        if (!f.required || f.calculated) continue;
        const QVariant& v = d->buf.at(int(i));
        if (v.isNull() || (isTextual(f.type) && v.toString().isEmpty()))
            throw std::runtime_error(QStringLiteral("Il campo %1 deve avere un valore").arg(f.name).toStdString());
    }
    KV_CALC(d->buf.data());

    const bool inserting = d->state == State::Insert;
    int stored;
    int oldVisible = -1;
    if (inserting) {
        stored = int(d->rows.size());
        const qint64 bm = d->nextBm++;
        QVariant* cells = d->arena.take();
        for (int i = 0; i < int(d->fields.size()); ++i) cells[i] = std::move(d->buf[i]); // leaves buf null
        d->rows.push_back({bm, cells});
        if (!d->posDirty) d->posOf[bm] = stored;
    } else {
        stored = d->storedOfBookmark(d->editBm);
        if (stored < 0) { // the row went away meanwhile
            d->state = State::Browse;
            d->nullBuffer();
            return;
        }
        oldVisible = d->visibleOfStored(stored);
        QVariant* cells = d->rows[size_t(stored)].v;
        for (int i = 0; i < int(d->fields.size()); ++i) cells[i] = std::move(d->buf[i]);
    }
    d->state = State::Browse;
    d->editBm = -1;

    int vis = stored;
    if (d->filtered()) {
        bool passes = false;
        if (d->engine) {
            try {
                passes = !d->engine->evaluate(*this, {stored}).empty();
            } catch (const std::exception&) {
                passes = false;
            }
        }
        auto it = std::lower_bound(d->visible.begin(), d->visible.end(), stored);
        const bool was = it != d->visible.end() && *it == stored;
        if (passes && !was) it = d->visible.insert(it, stored);
        if (!passes && was) d->visible.erase(it);
        vis = passes ? d->visibleOfStored(stored) : -1;
    }

    if (vis >= 0) {
        d->cur = vis;
        d->eof = false;
        d->bof = vis == 0;
        if (inserting || oldVisible < 0) KV_NOTIFY(rowInserted(vis));
        else KV_NOTIFY(rowChanged(vis));
    } else {
        if (oldVisible >= 0) KV_NOTIFY(rowRemoved(oldVisible));
        d->cur = d->visibleAtOrAfter(stored);
        d->eof = d->cur < 0;
        d->bof = d->cur <= 0;
    }
    KV_NOTIFY(currentRowChanged(d->cur));
    if (afterPost) afterPost(*this);
}

void MemTable::cancel() {
    if (d->state != State::Edit && d->state != State::Insert) return;
    d->nullBuffer();
    d->editBm = -1;
    d->state = State::Browse;
}

void MemTable::deleteRecord() {
    if (!d->open) fail(*this, QStringLiteral("tabella chiusa"));
    if (d->state == State::Insert) {
        cancel();
        return;
    }
    if (d->state == State::Edit) cancel();
    if (d->cur < 0 || d->cur >= d->visibleCount()) fail(*this, QStringLiteral("nessuna riga da cancellare"));
    if (beforeDelete) beforeDelete(*this);
    if (d->cur < 0 || d->cur >= d->visibleCount()) return;
    const int vis = d->cur;
    const int stored = d->storedOf(vis);
    d->arena.give(d->rows[size_t(stored)].v);
    d->rows.erase(d->rows.begin() + stored);
    d->posDirty = true;
    if (d->filtered()) {
        d->visible.erase(d->visible.begin() + vis);
        for (int& s : d->visible)
            if (s > stored) --s;
    }
    const int n = d->visibleCount();
    d->cur = n == 0 ? -1 : std::min(vis, n - 1);
    d->eof = n == 0;
    d->bof = d->cur <= 0;
    KV_NOTIFY(rowRemoved(vis));
    KV_NOTIFY(currentRowChanged(d->cur));
    if (afterDelete) afterDelete(*this);
}

// --- raw access ---

int MemTable::storedRowCount() const { return int(d->rows.size()); }

QVariant MemTable::storedValue(int storedRow, int field) const {
    if (storedRow < 0 || storedRow >= int(d->rows.size())) return {};
    return field >= 0 && field < int(d->fields.size()) ? d->rows[size_t(storedRow)].v[field] : QVariant();
}

qint64 MemTable::storedBookmark(int storedRow) const {
    if (storedRow < 0 || storedRow >= int(d->rows.size())) return -1;
    return d->rows[size_t(storedRow)].bm;
}

int MemTable::storedRowOf(int row) const {
    if (!d->open || row < 0 || row >= d->visibleCount()) return -1;
    return d->storedOf(row);
}

QVariant MemTable::valueAt(int row, int field) const {
    if (!d->open || row < 0 || row >= d->visibleCount()) return {};
    return storedValue(d->storedOf(row), field);
}

QVariantList MemTable::rowValues(int row) const {
    if (!d->open || row < 0 || row >= d->visibleCount()) return {};
    const QVariant* v = d->rows[size_t(d->storedOf(row))].v;
    QVariantList out;
    out.reserve(int(d->fields.size()));
    for (int i = 0; i < int(d->fields.size()); ++i) out.append(v[i]);
    return out;
}

// Cells for a row, filled with values converted to the field types; given back on an error.
static QVariant* convertRow(CellArena& arena, const std::vector<FieldDef>& fields, const QVariantList& values) {
    QVariant* out = arena.take();
    const int n = std::min<int>(int(fields.size()), int(values.size()));
    try {
        for (int i = 0; i < n; ++i) out[i] = convertTo(fields[size_t(i)], values.at(i));
    } catch (...) {
        arena.give(out);
        throw;
    }
    return out;
}

void MemTable::appendRowRaw(const QVariantList& values) {
    if (!d->open) fail(*this, QStringLiteral("tabella chiusa"));
    if (d->state == State::Edit || d->state == State::Insert) post();
    QVariant* v = convertRow(d->arena, d->fields, values);
    KV_CALC(v);
    const int stored = int(d->rows.size());
    const qint64 bm = d->nextBm++;
    d->rows.push_back({bm, v});
    if (!d->posDirty) d->posOf[bm] = stored;
    int vis = stored;
    if (d->filtered()) {
        bool passes = false;
        if (d->engine) {
            try {
                passes = !d->engine->evaluate(*this, {stored}).empty();
            } catch (const std::exception&) {
            }
        }
        if (passes) d->visible.push_back(stored);
        vis = passes ? int(d->visible.size()) - 1 : -1;
    }
    if (vis >= 0) KV_NOTIFY(rowInserted(vis));
    if (d->cur < 0 && d->visibleCount() > 0) {
        d->cur = 0;
        d->eof = false;
        d->bof = true;
    }
}

static void refilter(MemTable& t, std::unique_ptr<FilterEngine>& engine, const QString& filter,
                     std::vector<int>& visible, size_t rowCount) {
    visible.clear();
    if (filter.isEmpty() || !engine) return;
    std::vector<int> all(rowCount);
    for (size_t i = 0; i < rowCount; ++i) all[i] = int(i);
    try {
        visible = engine->evaluate(t, all);
    } catch (const std::exception&) {
        visible.clear();
    }
}

void MemTable::replaceRowsRaw(std::vector<QVariantList> rows) {
    if (!d->open) fail(*this, QStringLiteral("tabella chiusa"));
    cancel();
    if (d->namesDirty) d->rebuildNames();
    d->clearRows();
    d->rows.reserve(rows.size());
    for (QVariantList& r : rows) {
        QVariant* v = convertRow(d->arena, d->fields, r);
        r = QVariantList();
        KV_CALC(v);
        d->rows.push_back({d->nextBm++, v});
    }
    d->posDirty = true;
    refilter(*this, d->engine, d->filter, d->visible, d->rows.size());
    d->cur = d->visibleCount() > 0 ? 0 : -1;
    d->eof = d->cur < 0;
    d->bof = true;
    KV_NOTIFY(rowsReset());
    KV_NOTIFY(currentRowChanged(d->cur));
}

void MemTable::applyChangesRaw(const std::vector<std::pair<qint64, QVariantList>>& updated,
                               const std::vector<qint64>& removed, const std::vector<QVariantList>& added) {
    if (!d->open) fail(*this, QStringLiteral("tabella chiusa"));
    cancel();
    if (d->namesDirty) d->rebuildNames();
    const qint64 keep = bookmark();
    const int keepStored = keep >= 0 ? d->storedOfBookmark(keep) : -1;
    for (const auto& [bm, values] : updated) {
        int s = d->storedOfBookmark(bm);
        if (s < 0) continue;
        QVariant* v = d->rows[size_t(s)].v;
        for (int i = 0; i < int(d->fields.size()) && i < values.size(); ++i)
            if (!d->fields[size_t(i)].calculated) v[i] = convertTo(d->fields[size_t(i)], values.at(i));
        KV_CALC(v);
    }
    if (!removed.empty()) {
        std::unordered_map<qint64, int> gone;
        for (qint64 bm : removed) gone[bm] = 1;
        d->rows.erase(std::remove_if(d->rows.begin(), d->rows.end(),
                                     [&](const Impl::Row& r) {
                                         if (gone.count(r.bm) == 0) return false;
                                         d->arena.give(r.v);
                                         return true;
                                     }),
                      d->rows.end());
        d->posDirty = true;
    }
    for (const QVariantList& a : added) {
        QVariant* v = convertRow(d->arena, d->fields, a);
        KV_CALC(v);
        d->rows.push_back({d->nextBm++, v});
        d->posDirty = true;
    }
    refilter(*this, d->engine, d->filter, d->visible, d->rows.size());
    // The current row stays current when it is still there and visible; otherwise its neighbour.
    int vis = keep >= 0 ? rowOfBookmark(keep) : -1;
    if (vis < 0) vis = d->visibleAtOrAfter(std::max(0, keepStored));
    d->cur = vis;
    d->eof = vis < 0;
    d->bof = vis <= 0;
    KV_NOTIFY(rowsReset());
    KV_NOTIFY(currentRowChanged(d->cur));
}

// --- filter ---

void MemTable::setFilter(const QString& condition) {
    const QString c = condition.trimmed();
    if (c.isEmpty()) {
        clearFilter();
        return;
    }
    if (d->namesDirty) d->rebuildNames();
    std::unique_ptr<FilterEngine> engine;
    try {
        engine = std::make_unique<FilterEngine>(d->fields, c);
    } catch (const std::exception& e) {
        throw std::runtime_error(e.what());
    }
    if (d->state == State::Edit || d->state == State::Insert) post();
    const qint64 keep = bookmark();
    d->engine = std::move(engine);
    d->filter = c;
    if (d->open) {
        refilter(*this, d->engine, d->filter, d->visible, d->rows.size());
        int vis = keep >= 0 ? rowOfBookmark(keep) : -1;
        if (vis < 0 && d->visibleCount() > 0) vis = 0;
        d->cur = vis;
        d->eof = vis < 0;
        d->bof = vis <= 0;
        KV_NOTIFY(rowsReset());
        KV_NOTIFY(currentRowChanged(d->cur));
    }
}

QString MemTable::filter() const { return d->filter; }
bool MemTable::filtered() const { return d->filtered(); }

void MemTable::clearFilter() {
    if (!d->filtered()) return;
    if (d->state == State::Edit || d->state == State::Insert) post();
    const qint64 keep = bookmark();
    d->filter.clear();
    d->engine.reset();
    d->visible.clear();
    if (d->open) {
        d->cur = keep >= 0 ? rowOfBookmark(keep) : (d->rows.empty() ? -1 : 0);
        d->eof = d->cur < 0;
        d->bof = d->cur <= 0;
        KV_NOTIFY(rowsReset());
        KV_NOTIFY(currentRowChanged(d->cur));
    }
}

// --- order ---

void MemTable::sortBy(const QStringList& spec) {
    if (!d->open) return;
    if (d->state == State::Edit || d->state == State::Insert) post();
    std::vector<std::pair<int, bool>> keys; // field, descending
    for (const QString& s : spec) {
        QStringList parts = s.simplified().split(' ');
        if (parts.isEmpty() || parts[0].isEmpty()) continue;
        int i = fieldIndex(parts[0]);
        if (i < 0) fail(*this, QStringLiteral("campo inesistente: ") + parts[0]);
        keys.push_back({i, parts.size() > 1 && parts[1].compare("DESC", Qt::CaseInsensitive) == 0});
    }
    if (keys.empty()) return;
    const qint64 keep = bookmark();
    std::vector<qint64> shown;
    if (d->filtered())
        for (int s : d->visible) shown.push_back(d->rows[size_t(s)].bm);
    std::stable_sort(d->rows.begin(), d->rows.end(), [&](const Impl::Row& a, const Impl::Row& b) {
        for (auto [i, desc] : keys) {
            int c = sqlengine::compareValues(d->fields[size_t(i)], a.v[i], b.v[i]);
            if (c != 0) return desc ? c > 0 : c < 0;
        }
        return false;
    });
    d->posDirty = true;
    if (d->filtered()) {
        d->visible.clear();
        for (qint64 bm : shown) d->visible.push_back(d->storedOfBookmark(bm));
        std::sort(d->visible.begin(), d->visible.end());
    }
    d->cur = keep >= 0 ? rowOfBookmark(keep) : -1;
    d->eof = d->cur < 0;
    d->bof = d->cur <= 0;
    KV_NOTIFY(rowsReset());
    KV_NOTIFY(currentRowChanged(d->cur));
}

// --- views ---

void MemTable::disableControls() { ++d->disabled; }

void MemTable::enableControls() {
    if (d->disabled == 0) return;
    if (--d->disabled > 0) return;
    if (d->pendingStructure) {
        d->pendingStructure = false;
        emit structureChanged();
    }
    emit rowsReset();
}

bool MemTable::controlsDisabled() const { return d->disabled > 0; }

void MemTable::refreshCalcFields() {
    if (!d->open) return;
    if (d->namesDirty) d->rebuildNames();
    if (!d->hasCalc) return;
    for (Impl::Row& r : d->rows) KV_CALC(r.v);
    if (d->state == State::Edit || d->state == State::Insert) KV_CALC(d->buf.data());
    if (d->filtered()) {
        const qint64 keep = bookmark();
        refilter(*this, d->engine, d->filter, d->visible, d->rows.size());
        int vis = keep >= 0 ? rowOfBookmark(keep) : -1;
        if (vis < 0 && d->visibleCount() > 0) vis = 0;
        d->cur = vis;
        d->eof = vis < 0;
        d->bof = vis <= 0;
    }
    KV_NOTIFY(rowsReset());
}

} // namespace kv
