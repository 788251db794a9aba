#pragma once
// A forward cursor (a database query) shown in a grid. The rows read so far are kept; more are
// read a page at a time when the view asks for them (canFetchMore / fetchMore), so a search with
// a million hits shows its first rows at once and reads the rest only as the user scrolls.
// Calculated columns are computed when a row is read and kept with it; refreshRow() and
// refreshCalculated() compute them again without running the query again.
#include "platform/gui/GridModel.h"

namespace kv {

class QueryGridModel : public GridModelBase {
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
    // True when the cursor has been read to its end.
    bool atEnd() const { return atEnd_; }

    // Computes the calculated values of one row again and repaints it.
    void refreshRow(int row);
    // Computes the calculated values of every row read so far again.
    void refreshCalculated();

    // Called around each read of rows (a status line, for instance).
    std::function<void()> beforeFetch, afterFetch;
    // Shows the wait cursor while rows are read (the normal cursor comes back on every path).
    void setWaitCursor(bool on) { waitCursor_ = on; }

    int fieldCount() const override { return int(fields_.size()); }
    const FieldDef& field(int index) const override { return fields_.at(size_t(index)); }
    QVariant rawValue(int row, int fieldIndex) const override;
    int currentRow() const override { return current_; }
    void setCurrentRow(int row) override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

signals:
    // After each read: the number of rows read so far.
    void rowsFetched(int count);
    // Reading the cursor failed; the rows read so far stay.
    void fetchFailed(const QString& message);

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

    DataSet* ds_ = nullptr;
    std::vector<FieldDef> fields_;
    std::vector<Row> rows_;
    int pageSize_ = 200;
    bool waitCursor_ = false;
    bool atEnd_ = true;
    int current_ = -1;
};

} // namespace kv
