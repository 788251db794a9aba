/*
 * Keeps the rows read from a database cursor, with their calculated values, and serves them as a
 * flat Qt model. With no filter or grouping, model rows are indexes into rows_, and fetchMore
 * appends one page at a time. With a filter or grouping, applyView reads the rest of the cursor
 * inside one model reset. computeView then builds shown_ (entries that are a row read or a group
 * header) and shownOfSource_ (its reverse map). Grouped by the source, rows_ holds only group rows
 * read through loadGroup, and computeSourceView lists every group plus the read rows of the open
 * ones. While a StoredRows lives, row numbers passed to rawValue and calcValue are indexes into
 * rows_, not shown rows.
 */
#include "platform/gui/GridQueryModel.h"

#include <QApplication>
#include <QCursor>
#include <QDateTime>
#include <QHash>
#include <algorithm>
#include <exception>
#include <limits>

namespace kv {

namespace {
// Sets the override cursor only when the application object is a QApplication, so a console
// QCoreApplication is left alone. The destructor restores the cursor on every exit path. Copying
// is deleted so the cursor is restored exactly once.
struct WaitCursor {
    explicit WaitCursor(bool on) : on_(on && qobject_cast<QApplication*>(QCoreApplication::instance())) {
        if (on_) QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~WaitCursor() {
        if (on_) QApplication::restoreOverrideCursor();
    }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
    bool on_;
};
// Order of the group field's values: empty first, numbers by value, dates by time, text
// ignoring case (then by case, so that equal keys always end up side by side).
int compareValues(const QVariant& a, const QVariant& b) {
    // Null or invalid values sort before everything else, and two of them compare equal.
    const bool an = a.isNull() || !a.isValid(), bn = b.isNull() || !b.isValid();
    if (an || bn) return an == bn ? 0 : (an ? -1 : 1);
    auto numeric = [](const QVariant& v) {
        const int id = v.metaType().id();
        return id == QMetaType::Int || id == QMetaType::LongLong || id == QMetaType::Double ||
               id == QMetaType::Float || id == QMetaType::UInt || id == QMetaType::ULongLong;
    };
    // Mixed numeric types compare as doubles: an Int 3 against a Double 2.5 gives 1.
    if (numeric(a) && numeric(b)) {
        const double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    auto temporal = [](const QVariant& v) {
        const int id = v.metaType().id();
        return id == QMetaType::QDate || id == QMetaType::QDateTime;
    };
    // A QDate becomes a QDateTime at the start of its day, so dates and date-times compare with
    // each other.
    if (temporal(a) && temporal(b)) {
        const QDateTime x = a.toDateTime(), y = b.toDateTime();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    const QString x = a.toString(), y = b.toString();
    const int c = x.compare(y, Qt::CaseInsensitive);
    return c != 0 ? c : x.compare(y);
}

} // namespace

// Row numbers given to rawValue / calcValue are rows read while one of these lives.
struct QueryGridModel::StoredRows {
    const QueryGridModel* m;
    // The counter is mutable so const readers can enter stored mode, and it nests: toStored sees
    // stored mode while any instance lives.
    explicit StoredRows(const QueryGridModel* model) : m(model) { ++m->storedMode_; }
    ~StoredRows() { --m->storedMode_; }
    StoredRows(const StoredRows&) = delete;
    StoredRows& operator=(const StoredRows&) = delete;
};

QueryGridModel::QueryGridModel(DataSet* dataSet, QObject* parent) : GridModelBase(parent) { setDataSet(dataSet); }

QueryGridModel::~QueryGridModel() = default;

void QueryGridModel::setDataSet(DataSet* dataSet) {
    ds_ = dataSet;
    reload();
}

// Keeps fields_, the filter and the group field; only the rows, the current row and the open
// groups go.
void QueryGridModel::clear() {
    beginResetModel();
    rows_.clear();
    current_ = -1;
    atEnd_ = true;
    atSource_ = false;
    expanded_.clear();
    computeView();
    endResetModel();
}

// The reset spans the whole rebuild, so views never see fields_ and rows_ out of step.
void QueryGridModel::reload() {
    beginResetModel();
    rows_.clear();
    current_ = -1;
    fields_.clear();
    atEnd_ = true;
    atSource_ = false;
    expanded_.clear();
    computeView();
    if (ds_ && ds_->isOpen()) {
        fields_ = ds_->fieldDefs();
        resolveColumns();
        // A grouping the source can work out: its groups, closed; the cursor is not read.
        if (wantsSourceGroups() && groupAtSource()) {
            endResetModel();
            emit rowsFetched(0);
            emit shownRowsChanged(shownCount());
            return;
        }
        try {
            // An empty cursor, or one whose first() fails, counts as read to its end, so
            // canFetchMore returns false.
            atEnd_ = !ds_->first() || ds_->eof();
        } catch (const std::exception& e) {
            atEnd_ = true;
            // The reset begun above is ended even on failure, so views stay consistent with an
            // empty model.
            endResetModel();
            emit fetchFailed(QString::fromUtf8(e.what()));
            return;
        }
    } else {
        resolveColumns();
    }
    endResetModel();
    // A filter or a grouping applies to the new rows as well: they are all read at once.
    if (viewActive()) applyView();
    else if (!atEnd_) fetchRows(pageSize_);
    if (rows_.empty()) emit rowsFetched(0);
}

// Copies one value per field in fields_ order, then advances the cursor. It stops at `count` rows
// or at eof. On an exception the rows already copied are still returned.
std::vector<QueryGridModel::Row> QueryGridModel::readRows(int count) {
    std::vector<Row> out;
    const int n = int(fields_.size());
    try {
        while (int(out.size()) < count && !ds_->eof()) {
            Row r;
            r.values.reserve(n);
            for (int f = 0; f < n; ++f) r.values.push_back(ds_->value(f));
            out.push_back(std::move(r));
            ds_->next();
        }
        atEnd_ = ds_->eof();
        // Rows that could not be read end the grid's rows with the error, said once.
        if (ds_->isError()) emit fetchFailed(ds_->errorText());
    } catch (const std::exception& e) {
        atEnd_ = true;
        emit fetchFailed(QString::fromUtf8(e.what()));
    }
    return out;
}

// `row` is an index into rows_; StoredRows makes the base class read this row and not a shown one.
// The list is cleared first, so its length tells calcValue which values are already computed.
void QueryGridModel::computeCalc(int row) {
    StoredRows stored(this);
    Row& r = rows_[size_t(row)];
    r.calc.clear();
    // Values computed so far are visible to the later callbacks of the same row.
    for (size_t c = 0; c < calcs_.size(); ++c) r.calc.push_back(GridModelBase::calcValue(row, int(c)));
}

// A missing, closed or finished cursor marks the model as at its end, so later fetchMore calls
// stop.
void QueryGridModel::fetchRows(int count) {
    if (!ds_ || atEnd_ || !ds_->isOpen()) {
        atEnd_ = true;
        return;
    }
    WaitCursor wait(waitCursor_);
    if (beforeFetch) beforeFetch();
    std::vector<Row> page = readRows(count);
    if (!page.empty() && viewActive()) {
        // Not reached in practice (a filter or a grouping reads every row at once); kept sound.
        beginResetModel();
        const int from = int(rows_.size());
        for (Row& r : page) rows_.push_back(std::move(r));
        for (int i = from; i < int(rows_.size()); ++i) computeCalc(i);
        computeView();
        endResetModel();
    } else if (!page.empty()) {
        const int from = int(rows_.size());
        // The new rows go after the rows held: with 200 rows held and a page of 150, rows 200 to
        // 349 are inserted.
        beginInsertRows(QModelIndex(), from, from + int(page.size()) - 1);
        for (Row& r : page) rows_.push_back(std::move(r));
        for (int i = from; i < int(rows_.size()); ++i) computeCalc(i);
        endInsertRows();
    }
    if (afterFetch) afterFetch();
    emit rowsFetched(int(rows_.size()));
}

// With a view active, applyView reads everything at once; otherwise the loop reads pages of at
// least 1000 rows. Each page is appended and announced through rowsFetched.
void QueryGridModel::fetchAll() {
    if (viewActive()) {
        if (!atEnd_ && ds_ && ds_->isOpen()) applyView();
        return;
    }
    while (!atEnd_ && ds_ && ds_->isOpen()) fetchRows(std::max(pageSize_, 1000));
}

// Sends no row signals, so it is only called inside a model reset (applyView). The empty-page
// break ends the loop even if atEnd_ has not been set.
void QueryGridModel::readToEnd() {
    if (!ds_ || atEnd_ || !ds_->isOpen()) {
        atEnd_ = true;
        return;
    }
    WaitCursor wait(waitCursor_);
    if (beforeFetch) beforeFetch();
    while (!atEnd_) {
        std::vector<Row> page = readRows(std::max(pageSize_, 1000));
        const int from = int(rows_.size());
        for (Row& r : page) rows_.push_back(std::move(r));
        for (int i = from; i < int(rows_.size()); ++i) computeCalc(i);
        if (page.empty()) break;
    }
}

// Grouped by the source, nothing is read here; the shown rows are rebuilt from the groups already
// loaded.
void QueryGridModel::applyView() {
    if (atSource_) {
        beginResetModel();
        computeView();
        endResetModel();
        emit shownRowsChanged(shownCount());
        return;
    }
    const size_t before = rows_.size();
    beginResetModel();
    if (viewActive()) readToEnd();
    computeView();
    endResetModel();
    // afterFetch and rowsFetched fire only when rows were actually read.
    if (rows_.size() != before) {
        if (afterFetch) afterFetch();
        emit rowsFetched(int(rows_.size()));
    }
    emit shownRowsChanged(shownCount());
}

// The filter runs in stored mode, so matches() and value() see indexes into rows_. Rows filtered
// out keep -1 in shownOfSource_.
void QueryGridModel::computeView() {
    if (atSource_) return computeSourceView();
    shown_.clear();
    groups_.clear();
    shownOfSource_.clear();
    shownData_ = 0;
    if (!viewActive()) return;
    StoredRows stored(this);
    const int n = int(rows_.size());
    std::vector<int> pass;
    pass.reserve(size_t(n));
    for (int i = 0; i < n; ++i)
        if (filter_.isEmpty() || filter_.matches(*this, i)) pass.push_back(i);
    shownData_ = int(pass.size());
    shownOfSource_.assign(size_t(n), -1);
    if (groupField_.isEmpty()) {
        shown_.reserve(pass.size());
        for (int i : pass) {
            shownOfSource_[size_t(i)] = int(shown_.size());
            shown_.push_back({i, -1});
        }
        return;
    }
    std::vector<QVariant> keys(static_cast<size_t>(n));
    for (int i : pass) keys[size_t(i)] = value(i, groupField_);
    // The sort is stable, so rows within one group keep the order they were read in.
    std::stable_sort(pass.begin(), pass.end(),
                     [&](int a, int b) { return compareValues(keys[size_t(a)], keys[size_t(b)]) < 0; });
    const int logical = columnOf(groupField_);
    const GridColumn* c = column(logical);
    QString title = c ? c->caption().trimmed() : QString();
    if (title.isEmpty()) title = groupField_;
    size_t at = 0;
    while (at < pass.size()) {
        const int first = pass[at];
        const QString key = keys[size_t(first)].toString();
        size_t end = at;
        while (end < pass.size() && keys[size_t(pass[end])].toString() == key) ++end;
        const int g = int(groups_.size());
        const QString shownValue = c ? displayText(first, logical) : key;
        Group grp;
        grp.key = key;
        // For example "City: Rome (3)". The title is the column caption, or the field name when no
        // column shows it or the caption is blank. The value is shown as its column formats it.
        grp.caption = QStringLiteral("%1: %2 (%3)").arg(title, shownValue).arg(end - at);
        grp.count = int(end - at);
        groups_.push_back(std::move(grp));
        shown_.push_back({-1, g});
        // A collapsed group keeps its header row; its rows stay at -1 in shownOfSource_.
        if (!collapsed_.contains(key))
            for (size_t k = at; k < end; ++k) {
                shownOfSource_[size_t(pass[k])] = int(shown_.size());
                shown_.push_back({pass[k], g});
            }
        at = end;
    }
}

// Tells refreshRow and refreshCalculated whether recomputed values can change which rows are
// shown.
bool QueryGridModel::viewUsesCalculated() const {
    if (!groupField_.isEmpty() && isCalculated(groupField_)) return true;
    for (const QString& f : filter_.fields())
        if (isCalculated(f)) return true;
    return false;
}

void QueryGridModel::setRowFilter(const GridFilter& filter) {
    if (filter == filter_) return;
    const bool was = viewActive();
    filter_ = filter;
    // Between grouping by the source and grouping the rows read the cursor is read again.
    if (atSource_ != wantsSourceGroups()) return reload();
    if (was || viewActive()) applyView();
}

void QueryGridModel::setGroupField(const QString& field) {
    // Names are trimmed and upper-cased, so "name " and "NAME" are the same field and change
    // nothing.
    const QString f = field.trimmed().toUpper();
    if (f == groupField_) return;
    const bool was = viewActive();
    groupField_ = f;
    collapsed_.clear();
    // Leaving source mode, entering it, or changing the field within it all need new rows, so each
    // reloads.
    if (atSource_ || wantsSourceGroups()) return reload();
    if (was || viewActive()) applyView();
}

void QueryGridModel::setGroupSource(GroupSource* source) {
    if (source == source_) return;
    source_ = source;
    if (atSource_ || wantsSourceGroups()) reload();
}

bool QueryGridModel::wantsSourceGroups() const {
    return source_ && !groupField_.isEmpty() && filter_.isEmpty() && !isCalculated(groupField_) && ds_ &&
           ds_->isOpen() && fieldIndex(groupField_) >= 0;
}

// When the source cannot group the field, this returns false before touching anything, and reload
// reads the cursor instead.
bool QueryGridModel::groupAtSource() {
    std::vector<GroupSource::Group> found;
    if (!source_->groups(groupField_, found)) return false;
    WaitCursor wait(waitCursor_);
    rows_.clear();
    current_ = -1;
    atSource_ = true;
    expanded_.clear();
    groups_.clear();
    // One group per key as the rows read would give it (null and empty values together).
    QHash<QString, size_t> byKey;
    // Keys are merged by their text: a null group of 4 and an empty group of 2 become one "" group
    // of 6. Its value is null, so it sorts first.
    for (const GroupSource::Group& f : found) {
        const QString key = f.value.toString();
        const auto it = byKey.constFind(key);
        if (it != byKey.constEnd()) {
            groups_[*it].count += f.count;
            continue;
        }
        byKey.insert(key, groups_.size());
        Group g;
        g.key = key;
        g.count = f.count;
        g.value = key.isEmpty() ? QVariant() : f.value;
        groups_.push_back(std::move(g));
    }
    std::stable_sort(groups_.begin(), groups_.end(),
                     [](const Group& a, const Group& b) { return compareValues(a.value, b.value) < 0; });
    const int logical = columnOf(groupField_);
    const GridColumn* c = column(logical);
    QString title = c ? c->caption().trimmed() : QString();
    if (title.isEmpty()) title = groupField_;
    for (Group& g : groups_) {
        const QString shownValue = c ? displayValue(g.value, logical) : g.key;
        g.caption = QStringLiteral("%1: %2 (%3)").arg(title, shownValue).arg(g.count);
    }
    computeSourceView();
    return true;
}

// Rows of all groups share rows_ in the order they were read, and each group lists its own in
// g.rows. Returns false only when the group's cursor cannot be obtained.
bool QueryGridModel::loadGroup(size_t group, int count) {
    Group& g = groups_[group];
    if (g.complete) return true;
    if (!g.cursor) {
        std::unique_ptr<DataSet> d = source_->groupRows(groupField_, g.value);
        if (!d) {
            emit fetchFailed(QStringLiteral("The rows of the group cannot be read"));
            return false;
        }
        // The group's cursor by field name, in the fields of the model.
        g.map.clear();
        // A field missing from the group's cursor maps to -1 and is read as a null value.
        for (const FieldDef& f : fields_) g.map.push_back(d->fieldIndex(f.name));
        g.cursor = std::move(d);
        try {
            if (!g.cursor->first()) g.complete = true;
        } catch (const std::exception& e) {
            g.complete = true;
            emit fetchFailed(QString::fromUtf8(e.what()));
        }
    }
    WaitCursor wait(waitCursor_);
    if (beforeFetch) beforeFetch();
    const size_t from = rows_.size();
    try {
        DataSet& d = *g.cursor;
        for (int n = 0; n < count && !g.complete; ++n) {
            if (d.eof()) {
                g.complete = true;
                break;
            }
            Row r;
            r.values.reserve(int(g.map.size()));
            for (int k : g.map) r.values.push_back(k >= 0 ? d.value(k) : QVariant());
            g.rows.push_back(int(rows_.size()));
            rows_.push_back(std::move(r));
            d.next();
        }
        if (d.eof()) g.complete = true;
        if (d.isError()) emit fetchFailed(d.errorText());
    } catch (const std::exception& e) {
        g.complete = true;
        emit fetchFailed(QString::fromUtf8(e.what()));
    }
    // The cursor is dropped once the group is complete, so later calls return at once.
    if (g.complete) g.cursor.reset();
    for (size_t i = from; i < rows_.size(); ++i) computeCalc(int(i));
    if (afterFetch) afterFetch();
    emit rowsFetched(int(rows_.size()));
    return true;
}

// Loads at most one page per call, for the first open, incomplete group whose last read row is on
// screen. If that row is shown row 40 and the view shows rows 0 to 50, the new rows are inserted
// from 41.
void QueryGridModel::rowsVisible(int first, int last) {
    if (!atSource_) return;
    for (int r = std::max(0, first); r <= last && r < int(shown_.size()); ++r) {
        const int gi = shown_[size_t(r)].group;
        if (gi < 0) continue;
        Group& g = groups_[size_t(gi)];
        if (g.complete || g.rows.empty() || !expanded_.contains(g.key)) continue;
        const int ultimo = shownOfSource_[size_t(g.rows.back())];
        // The group's last read row is below the visible range, so there is no need to read
        // further yet.
        if (ultimo > last) continue;
        // The next page of this group goes in under its last row.
        const size_t prima = rows_.size();
        if (!loadGroup(size_t(gi), pageSize_) || rows_.size() == prima) continue;
        // rows_ has already grown, but shown_ is rebuilt only between begin and end, so the view's
        // rows change inside the insert.
        beginInsertRows(QModelIndex(), ultimo + 1, ultimo + int(rows_.size() - prima));
        computeSourceView();
        endInsertRows();
        emit shownRowsChanged(shownCount());
        return;
    }
}

void QueryGridModel::computeSourceView() {
    shown_.clear();
    shownOfSource_.assign(rows_.size(), -1);
    // Every row of the groups is in the grid, read or not yet: the count of the groups.
    shownData_ = 0;
    for (const Group& g : groups_) shownData_ += g.count;
    for (size_t g = 0; g < groups_.size(); ++g) {
        shown_.push_back({-1, int(g)});
        if (!expanded_.contains(groups_[g].key)) continue;
        for (int r : groups_[g].rows) {
            shownOfSource_[size_t(r)] = int(shown_.size());
            shown_.push_back({r, int(g)});
        }
    }
}

// Without a view, shown rows and rows read coincide. A group row maps to -1.
int QueryGridModel::toStored(int row) const {
    if (storedMode_ > 0 || !viewActive()) return row;
    return row >= 0 && row < int(shown_.size()) ? shown_[size_t(row)].source : -1;
}

int QueryGridModel::sourceRow(int row) const {
    if (!viewActive()) return row >= 0 && row < int(rows_.size()) ? row : -1;
    return row >= 0 && row < int(shown_.size()) ? shown_[size_t(row)].source : -1;
}

int QueryGridModel::rowOfSource(int sourceRow) const {
    if (sourceRow < 0 || sourceRow >= int(rows_.size())) return -1;
    if (!viewActive()) return sourceRow;
    // The map can be shorter than rows_ until the view is rebuilt; rows past its end count as
    // hidden.
    return sourceRow < int(shownOfSource_.size()) ? shownOfSource_[size_t(sourceRow)] : -1;
}

bool QueryGridModel::isGroupRow(int row) const {
    return viewActive() && row >= 0 && row < int(shown_.size()) && shown_[size_t(row)].source < 0;
}

QString QueryGridModel::groupKey(int row) const {
    if (!viewActive() || row < 0 || row >= int(shown_.size()) || shown_[size_t(row)].group < 0) return {};
    return groups_[size_t(shown_[size_t(row)].group)].key;
}

int QueryGridModel::groupSize(int row) const {
    if (!viewActive() || row < 0 || row >= int(shown_.size()) || shown_[size_t(row)].group < 0) return 0;
    return groups_[size_t(shown_[size_t(row)].group)].count;
}

// Linear scan of the shown rows; -1 when no group has the key.
int QueryGridModel::groupRowOf(const QString& key) const {
    for (int r = 0; r < int(shown_.size()); ++r)
        if (shown_[size_t(r)].source < 0 && groups_[size_t(shown_[size_t(r)].group)].key == key) return r;
    return -1;
}

void QueryGridModel::setExpanded(const QString& key, bool expanded) {
    if (groupField_.isEmpty() || expanded == isExpanded(key)) return;
    if (atSource_) {
        // Opening a group with no rows read loads its first page; if that fails, the group stays
        // closed and nothing changes.
        if (expanded) {
            for (size_t g = 0; g < groups_.size(); ++g)
                if (groups_[g].key == key && groups_[g].rows.empty() && !loadGroup(g, pageSize_)) return;
            expanded_.insert(key);
        } else {
            expanded_.remove(key);
        }
        return applyView();
    }
    if (expanded) collapsed_.remove(key);
    else collapsed_.insert(key);
    applyView();
}

void QueryGridModel::expandAll() {
    if (atSource_) {
        for (size_t g = 0; g < groups_.size(); ++g) {
            // Reads every row of every group; a group whose cursor cannot be obtained stays
            // closed.
            if (!loadGroup(g, std::numeric_limits<int>::max())) continue;
            expanded_.insert(groups_[g].key);
        }
        return applyView();
    }
    if (collapsed_.isEmpty()) return;
    collapsed_.clear();
    applyView();
}

void QueryGridModel::collapseAll() {
    if (groupField_.isEmpty()) return;
    if (atSource_) {
        expanded_.clear();
        return applyView();
    }
    // Only the groups present now are collapsed; groups formed later start open.
    for (const Group& g : groups_) collapsed_.insert(g.key);
    applyView();
}

QVariant QueryGridModel::rawValue(int row, int fieldIndex) const {
    row = toStored(row);
    if (row < 0 || row >= int(rows_.size())) return {};
    const Row& r = rows_[size_t(row)];
    return fieldIndex >= 0 && fieldIndex < r.values.size() ? r.values[fieldIndex] : QVariant();
}

// Returns the stored value when computeCalc already produced it. Otherwise the value is computed
// now, in stored mode, as during computeCalc for calcs not yet reached.
QVariant QueryGridModel::calcValue(int row, int calc) const {
    const int s = toStored(row);
    if (s >= 0 && s < int(rows_.size())) {
        const Row& r = rows_[size_t(s)];
        if (calc < r.calc.size()) return r.calc[calc];
    } else if (s < 0 && row >= 0 && storedMode_ == 0) {
        return {}; // a group row
    }
    StoredRows stored(this);
    return GridModelBase::calcValue(s, calc);
}

// `row` is a shown row; a group row or an out-of-range row does nothing.
void QueryGridModel::refreshRow(int row) {
    const int s = sourceRow(row);
    if (s < 0) return;
    computeCalc(s);
    // A filter or a grouping on a computed value may move or hide the row.
    if (viewActive() && viewUsesCalculated()) return applyView();
    if (columnCount() > 0) emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void QueryGridModel::refreshCalculated() {
    for (int i = 0; i < int(rows_.size()); ++i) computeCalc(i);
    if (viewActive() && viewUsesCalculated()) return applyView();
    if (rowCount() > 0 && columnCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

// current_ is a row read, so the current record survives filtering and grouping. It returns -1
// while that record is hidden.
int QueryGridModel::currentRow() const { return current_ < 0 ? -1 : rowOfSource(current_); }

void QueryGridModel::setCurrentRow(int row) {
    if (row < -1 || row >= rowCount()) return;
    const int s = row < 0 ? -1 : sourceRow(row);
    // Group rows cannot become current; setting the same record again emits nothing.
    if (row >= 0 && s < 0) return; // a group row is no article
    if (s == current_) return;
    current_ = s;
    emit currentRowChanged(row);
}

// A flat model: no item has children.
int QueryGridModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    return viewActive() ? int(shown_.size()) : int(rows_.size());
}

QVariant QueryGridModel::data(const QModelIndex& index, int role) const {
    // Invalid indexes and data rows go to the base class; for them, GroupRowRole is false.
    if (!index.isValid() || !isGroupRow(index.row())) {
        if (role == GroupRowRole) return false;
        return GridModelBase::data(index, role);
    }
    const Group& g = groups_[size_t(shown_[size_t(index.row())].group)];
    return groupRowData(index, role, isExpanded(g.key), g.caption);
}

Qt::ItemFlags QueryGridModel::flags(const QModelIndex& index) const {
    // Group rows can be selected but not edited.
    if (isGroupRow(index.row())) return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    return GridModelBase::flags(index);
}

// While a view is active every row has been read already, so the view asks for no more pages.
bool QueryGridModel::canFetchMore(const QModelIndex& parent) const {
    // A filter or a grouping has read every row already.
    return !parent.isValid() && ds_ && !atEnd_ && ds_->isOpen() && !viewActive();
}

void QueryGridModel::fetchMore(const QModelIndex& parent) {
    if (!parent.isValid()) fetchRows(pageSize_);
}

} // namespace kv
