/*
 * Builds a flat row list over a source model. rebuild walks the source once and starts a new group
 * whenever a row's key differs from the row before. Each group then gets a group row followed by
 * its data rows, unless its key is in collapsed_. groups_ holds key, first source row and count,
 * rows_ holds one Entry per shown row, and rowOfSource_ maps each source row to its shown row or
 * -1. Structural source changes and every expand or collapse reset the model through rebuild;
 * value changes are forwarded row by row unless a row changes group.
 */
#include "platform/gui/GridGroupModel.h"

namespace kv {

GridGroupModel::GridGroupModel(GridModelBase* source, const QString& groupField, QObject* parent)
    : GridModelBase(parent), source_(source), groupField_(groupField) {
    auto reb = [this] { rebuild(); };
    connect(source, &QAbstractItemModel::modelReset, this, reb);
    connect(source, &QAbstractItemModel::rowsInserted, this, reb);
    connect(source, &QAbstractItemModel::rowsRemoved, this, reb);
    // First pass: a changed row outside rowOfSource_, or a shown row whose key no longer matches
    // its group, triggers a full rebuild. Rows in collapsed groups are not checked. Second pass:
    // the change is forwarded across all of this model's own columns.
    connect(source, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& tl, const QModelIndex& br) {
        for (int r = tl.row(); r <= br.row(); ++r) {
            const int at = rowOfSource(r);
            if (r >= int(rowOfSource_.size()) || (at >= 0 && groups_[size_t(rows_[size_t(at)].group)].key != sourceKey(r)))
                return rebuild(); // a row changed group
        }
        for (int r = tl.row(); r <= br.row(); ++r) {
            const int at = rowOfSource(r);
            if (at >= 0 && columnCount() > 0) emit dataChanged(index(at, 0), index(at, columnCount() - 1));
        }
    });
    // Maps to -1 when the current row's group is collapsed.
    connect(source, &GridModelBase::currentRowChanged, this, [this](int row) { emit currentRowChanged(rowOfSource(row)); });
    rebuild();
}

GridGroupModel::~GridGroupModel() = default;

QString GridGroupModel::sourceKey(int sourceRow) const { return source_->value(sourceRow, groupField_).toString(); }

void GridGroupModel::rebuild() {
    beginResetModel();
    resolveColumns();
    groups_.clear();
    rows_.clear();
    const int n = source_->rowCount();
    // Every source row stays at -1 until it is placed in an expanded group.
    rowOfSource_.assign(size_t(n), -1);
    for (int r = 0; r < n; ++r) {
        const QString key = sourceKey(r);
        // Groups are runs of consecutive rows: keys A,A,B,A give three groups, A(0,2), B(2,1) and
        // A(3,1).
        if (groups_.empty() || groups_.back().key != key) groups_.push_back({key, r, 0});
        ++groups_.back().count;
    }
    for (int g = 0; g < int(groups_.size()); ++g) {
        rows_.push_back({-1, g});
        if (collapsed_.contains(groups_[size_t(g)].key)) continue;
        for (int k = 0; k < groups_[size_t(g)].count; ++k) {
            const int s = groups_[size_t(g)].firstSource + k;
            // With groups A(0,2) and B(2,1) both expanded, rows_ is [A, 0, 1, B, 2] and
            // rowOfSource_ is [1, 2, 4].
            rowOfSource_[size_t(s)] = int(rows_.size());
            rows_.push_back({s, g});
        }
    }
    endResetModel();
}

bool GridGroupModel::isGroupRow(int row) const { return row >= 0 && row < int(rows_.size()) && rows_[size_t(row)].sourceRow < 0; }

QString GridGroupModel::groupKey(int row) const {
    return row >= 0 && row < int(rows_.size()) ? groups_[size_t(rows_[size_t(row)].group)].key : QString();
}

int GridGroupModel::groupSize(int row) const {
    return row >= 0 && row < int(rows_.size()) ? groups_[size_t(rows_[size_t(row)].group)].count : 0;
}

int GridGroupModel::sourceRow(int row) const { return row >= 0 && row < int(rows_.size()) ? rows_[size_t(row)].sourceRow : -1; }

int GridGroupModel::rowOfSource(int sourceRow) const {
    return sourceRow >= 0 && sourceRow < int(rowOfSource_.size()) ? rowOfSource_[size_t(sourceRow)] : -1;
}

int GridGroupModel::groupRowOf(const QString& key) const {
    for (int r = 0; r < int(rows_.size()); ++r)
        if (rows_[size_t(r)].sourceRow < 0 && groups_[size_t(rows_[size_t(r)].group)].key == key) return r;
    return -1;
}

void GridGroupModel::setExpanded(const QString& key, bool expanded) {
    // Does nothing when the state is already as asked, or when asked to collapse while
    // alwaysExpanded_ is set.
    if (expanded == isExpanded(key) || (!expanded && alwaysExpanded_)) return;
    if (expanded) collapsed_.remove(key);
    else collapsed_.insert(key);
    rebuild();
}

void GridGroupModel::toggleGroup(int row) {
    if (isGroupRow(row)) setExpanded(groupKey(row), !isExpanded(groupKey(row)));
}

void GridGroupModel::expandAll() {
    collapsed_.clear();
    rebuild();
}

void GridGroupModel::setAlwaysExpanded(bool on) {
    alwaysExpanded_ = on;
    // Turning this on reopens the groups that were collapsed.
    if (on && !collapsed_.isEmpty()) expandAll();
}

void GridGroupModel::collapseAll() {
    if (alwaysExpanded_) return;
    // collapsed_ keeps keys, not rows, so a key that leaves the source and later returns comes
    // back collapsed.
    for (const Group& g : groups_) collapsed_.insert(g.key);
    rebuild();
}

QVariant GridGroupModel::rawValue(int row, int fieldIndex) const {
    const int s = sourceRow(row);
    // Group rows have no field values.
    return s < 0 ? QVariant() : source_->rawValue(s, fieldIndex);
}

int GridGroupModel::currentRow() const { return rowOfSource(source_->currentRow()); }

void GridGroupModel::setCurrentRow(int row) {
    const int s = sourceRow(row);
    // Making a group row current leaves the source's current row unchanged.
    if (s >= 0) source_->setCurrentRow(s);
}

int GridGroupModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QVariant GridGroupModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !isGroupRow(index.row())) {
        // Data rows and invalid indexes answer false for GroupRowRole; every other role goes to
        // the base class.
        if (role == GroupRowRole) return false;
        return GridModelBase::data(index, role);
    }
    const QString key = groupKey(index.row());
    if (role != Qt::DisplayRole) return groupRowData(index, role, isExpanded(key), QString());
    // The default caption is the key and the size of its group, such as "X (3)".
    return groupCaption ? groupCaption(key, groupSize(index.row()))
                        : QStringLiteral("%1 (%2)").arg(key).arg(groupSize(index.row()));
}

Qt::ItemFlags GridGroupModel::flags(const QModelIndex& index) const {
    // Group rows can be selected but not edited.
    if (isGroupRow(index.row())) return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    return GridModelBase::flags(index);
}

bool GridGroupModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    const int s = sourceRow(index.row());
    const GridColumn* c = column(index.column());
    // Writes go to the source by field index; group rows, non-editable columns and calculated
    // columns refuse.
    if (s < 0 || role != Qt::EditRole || !c || !c->editable() || c->calculated()) return false;
    return source_->setFieldValue(s, c->fieldIndex(), value);
}

bool GridGroupModel::sortByField(const QString& fieldName, bool descending) {
    auto* m = qobject_cast<GridModel*>(source_);
    const QString campo = sortFieldFor(fieldName);
    // Returns false when the source is not a GridModel or sortFieldFor gives no field.
    return m && !campo.isEmpty() && m->sortByFieldWithin(groupField_, campo, descending);
}

} // namespace kv
