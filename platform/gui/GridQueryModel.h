#pragma once
// A forward cursor (a database query) shown in a grid. The rows read so far are kept; more are
// read a page at a time when the view asks for them (canFetchMore / fetchMore), so a search with
// a million hits shows its first rows at once and reads the rest only as the user scrolls.
// Calculated columns are computed when a row is read and kept with it; refreshRow() and
// refreshCalculated() compute them again without running the query again.
//
// A filter or a grouping (GridRowView) makes the model read the cursor to its end and then show
// only the rows that pass the filter, sorted on the group field with a group row over each run
// (GridGroupedRows). Row numbers of the model are always the rows shown; while neither is set
// they are the rows read, page by page, exactly as without them.
//
// With a group source (kv::GroupSource, the database the cursor reads) a grouping without a
// filter, on a stored field, is worked out by the source instead: the groups and their counts
// come from it and show closed, and the rows of a group are read from it when the group is
// opened, a page at a time as the view shows them; the cursor itself is not read. The rows of
// the groups are then the rows read.
#include "platform/data/GroupSource.h"
#include "platform/gui/GridFilter.h"
#include "platform/gui/GridModel.h"

#include <QSet>

namespace kv {

class QueryGridModel : public GridModelBase, public GridGroupedRows, public GridRowView {
    Q_OBJECT
public:
    explicit QueryGridModel(DataSet* dataSet = nullptr, QObject* parent = nullptr);
    ~QueryGridModel() override;

    // Sets the cursor and reads its first page (see reload()).
    void setDataSet(DataSet* dataSet);
    DataSet* dataSet() const { return ds_; }
    void setPageSize(int rows) { pageSize_ = std::max(1, rows); }
    int pageSize() const { return pageSize_; }

    // Drops the rows read so far and reads the first page again from the top of the cursor
    // (call after the query was opened again). A closed cursor shows no rows.
    void reload();
    // Drops every row (the cursor is left as it is).
    void clear();
    // Reads every remaining row.
    void fetchAll();
    int fetchedCount() const { return int(rows_.size()); }
    // True when the rows read are all the rows of the cursor (it was read to its end, and the
    // rows are not those of groups read from the group source).
    bool cursorReadToEnd() const { return !atSource_ && atEnd_ && ds_ && ds_->isOpen(); }

    // The source that groups the cursor's rows where they live (not owned; nullptr: none).
    void setGroupSource(GroupSource* source);
    GroupSource* groupSource() const { return source_; }
    // True while the groups shown come from the group source.
    bool groupedAtSource() const { return atSource_; }
    // Data rows shown (group rows not counted): the rows read that pass the filter; grouped by
    // the source, the rows of every group (open or closed, read or not).
    int shownCount() const { return viewActive() ? shownData_ : int(rows_.size()); }
    // True when the cursor has been read to its end.
    bool atEnd() const { return atEnd_; }

    // --- filter and grouping (the rows read stay; what is shown follows) ---
    void setRowFilter(const GridFilter& filter) override;
    const GridFilter& rowFilter() const override { return filter_; }
    void setGroupField(const QString& field) override;
    QString groupField() const override { return groupField_; }
    // Grouped by the source: an open group whose last row read is shown reads its next page.
    void rowsVisible(int first, int last) override;
    // True while a filter or a grouping is set.
    bool viewActive() const { return !filter_.isEmpty() || !groupField_.isEmpty(); }
    // Row read (0 = first row of the cursor) of a shown row; -1 for a group row.
    int sourceRow(int row) const;
    // Shown row of a row read; -1 when filtered out or in a collapsed group.
    int rowOfSource(int sourceRow) const;

    // GridGroupedRows
    bool isGroupRow(int row) const override;
    QString groupKey(int row) const override;
    int groupRowOf(const QString& key) const override;
    bool isExpanded(const QString& key) const override {
        return atSource_ ? expanded_.contains(key) : !collapsed_.contains(key);
    }
    void setExpanded(const QString& key, bool expanded) override;
    int groupSize(int row) const;
    void expandAll();
    void collapseAll();

    // Computes the calculated values of one row again and repaints it.
    void refreshRow(int row);
    // Computes the calculated values of every row read so far again.
    void refreshCalculated();

    // Orders the rows where they live: the owner runs the cursor again ordered by the field
    // (false when it cannot); nothing is sorted in memory.
    std::function<bool(const QString& fieldName, bool descending)> sortAtSource;
    bool sortByField(const QString& fieldName, bool descending) override {
        return sortAtSource && fieldIndex(fieldName) >= 0 && !isCalculated(fieldName) && sortAtSource(fieldName, descending);
    }

    // Called around each read of rows (a status line, for instance).
    std::function<void()> beforeFetch, afterFetch;
    // Shows the wait cursor while rows are read (the normal cursor comes back on every path).
    void setWaitCursor(bool on) { waitCursor_ = on; }

    int fieldCount() const override { return int(fields_.size()); }
    const FieldDef& field(int index) const override { return fields_.at(size_t(index)); }
    QVariant rawValue(int row, int fieldIndex) const override;
    int currentRow() const override;
    void setCurrentRow(int row) override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

signals:
    // After each read: the number of rows read so far.
    void rowsFetched(int count);
    // Reading the cursor failed; the rows read so far stay.
    void fetchFailed(const QString& message);
    // The rows shown changed because the filter or the grouping did (or were applied again).
    void shownRowsChanged(int dataRows);

protected:
    QVariant calcValue(int row, int calc) const override;

private:
    struct Row {
        QVariantList values;
        QVariantList calc;
    };
    // Reads up to `count` rows from the cursor's current position.
    std::vector<Row> readRows(int count);
    void computeCalc(int row);
    void fetchRows(int count);
    // Reads every remaining row without telling the views row by row.
    void readToEnd();
    // Builds the shown rows from the rows read, reading the rest first while a filter or a
    // grouping is set (one model reset).
    void applyView();
    void computeView();
    bool viewUsesCalculated() const;
    // Grouping by the source: whether it applies now, the groups taken from it, a group's rows
    // read from it, the rows shown.
    bool wantsSourceGroups() const;
    bool groupAtSource();
    // Reads up to `count` more rows of a group from the source (its cursor opened at the first
    // call, dropped at its end); false when they cannot be read.
    bool loadGroup(size_t group, int count);
    void computeSourceView();
    // While set, row numbers given to rawValue / calcValue are rows read, not rows shown
    // (filtering, grouping and calculated values work on the rows read).
    struct StoredRows;
    mutable int storedMode_ = 0;
    int toStored(int row) const;

    DataSet* ds_ = nullptr;
    std::vector<FieldDef> fields_;
    std::vector<Row> rows_;
    int pageSize_ = 200;
    bool waitCursor_ = false;
    bool atEnd_ = true;
    int current_ = -1; // row read of the current row

    struct Entry {
        int source; // -1 for a group row
        int group;  // index into groups_, -1 when not grouped
    };
    struct Group {
        QString key;
        QString caption;
        int count;
        QVariant value;        // grouped by the source: the value asked for its rows
        bool complete = false; // every row of the group was read from the source
        std::vector<int> rows; // rows read of the group (grouped by the source)
        std::shared_ptr<DataSet> cursor; // the rest of the group's rows, while some are unread
        std::vector<int> map;            // its fields by the model's field index
    };
    GridFilter filter_;
    QString groupField_;
    QSet<QString> collapsed_;
    QSet<QString> expanded_; // grouped by the source: groups start closed
    GroupSource* source_ = nullptr;
    bool atSource_ = false;
    std::vector<Entry> shown_;
    std::vector<Group> groups_;
    std::vector<int> shownOfSource_;
    int shownData_ = 0;
};

} // namespace kv
