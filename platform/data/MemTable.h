#pragma once
// In-memory table: fields defined at run time, rows held in memory, a current row, browse /
// edit / insert states with post and cancel, bookmarks, locate, a filter written as an SQL
// condition, calculated fields, and before/after hooks. SQL over a table runs through
// TxQuery (the table is seen as "DATASET" there).
//
// Structure changes (addField, removeField, setFields, copyStructure) need the table closed.
// close() keeps the field definitions and drops the rows; open() opens it empty when it was
// closed. Views (grid models) follow the table through its Qt signals; while controls are
// disabled no signal is sent and enableControls() sends one reset.
#include "platform/data/DataSet.h"

#include <QObject>
#include <functional>
#include <memory>

namespace kv {

class MemTable : public QObject, public DataSet {
    Q_OBJECT
public:
    enum class State { Inactive, Browse, Edit, Insert, CalcFields };
    using Hook = std::function<void(MemTable&)>;

    explicit MemTable(const QString& name = QString(), QObject* parent = nullptr);
    ~MemTable() override;

    QString name() const { return objectName(); }

    // --- structure (table closed) ---
    void clearFields();
    void addField(const FieldDef& def);
    // Removes a field by name (no-op when missing).
    void removeField(const QString& name);
    void setFields(const std::vector<FieldDef>& defs);
    // Takes the field definitions of another dataset.
    void copyStructure(const DataSet& source);
    const std::vector<FieldDef>& fields() const;
    FieldDef& fieldDef(int index);

    // --- life ---
    void open();
    void close();
    // Removes every row (the table stays open).
    void emptyTable();

    // --- DataSet ---
    int fieldCount() const override;
    const FieldDef& field(int index) const override;
    int fieldIndex(const QString& name) const override; // through a name index
    bool isOpen() const override;
    bool first() override;
    bool next() override;
    bool eof() const override;
    bool isEmpty() override;
    int recordCount() override; // rows that pass the filter
    QVariant value(int index) const override;
    using DataSet::value;

    // --- navigation over the rows that pass the filter (0-based) ---
    bool last();
    bool prior();
    bool bof() const;
    int recNo() const;          // -1 when there is no current row
    bool setRecNo(int row);
    // A bookmark names a row for as long as it exists, across filters and row changes.
    qint64 bookmark() const;    // -1 when no current row
    bool gotoBookmark(qint64 bookmark);
    bool bookmarkValid(qint64 bookmark) const;
    // Finds the first row (from the top) whose field equals the value; makes it current.
    bool locate(const QString& field, const QVariant& value, bool caseInsensitive = false);
    bool locate(const QStringList& fields, const QVariantList& values, bool caseInsensitive = false);

    // --- editing ---
    State state() const;
    void append();      // new row at the end, Insert state (values null)
    void insert();      // same as append (row order is insertion order)
    void edit();        // Edit state on the current row
    void setValue(int index, const QVariant& value);
    void setValue(const QString& field, const QVariant& value);
    // Writes the edited/inserted row: beforePost, store, calc fields, afterPost. Throws
    // std::runtime_error when a required field is null (the row stays in editing).
    void post();
    void cancel();
    // Deletes the current row: beforeDelete, remove, afterDelete.
    void deleteRecord();

    // --- raw row access, for views and fast copies (all rows, filter ignored) ---
    int storedRowCount() const;
    QVariant storedValue(int storedRow, int field) const;
    qint64 storedBookmark(int storedRow) const;
    // Stored index of a row that passes the filter; -1 when there is no such row.
    int storedRowOf(int row) const;
    // Row index (among the rows that pass the filter) of a bookmark; -1 when hidden or gone.
    int rowOfBookmark(qint64 bookmark) const;
    // Value at a visible row without moving the cursor.
    QVariant valueAt(int row, int field) const;
    // Appends a whole row without hooks (values in field order; calculated fields computed).
    void appendRowRaw(const QVariantList& values);
    // Replaces every row at once without hooks (used by the SQL engine).
    void replaceRowsRaw(std::vector<QVariantList> rows);
    QVariantList rowValues(int row) const;
    // Used by the SQL engine to write a statement's effect back, without hooks: rows named by
    // bookmark take new values of their data fields, rows are removed, rows are appended.
    // Calculated fields are recomputed and the filter evaluated again; one rowsReset.
    void applyChangesRaw(const std::vector<std::pair<qint64, QVariantList>>& updated,
                         const std::vector<qint64>& removed, const std::vector<QVariantList>& added);

    // --- filter: an SQL condition over the table's fields, evaluated by the SQL engine ---
    // Empty removes it. A condition the SQL engine rejects throws std::runtime_error and leaves
    // the previous filter in place.
    void setFilter(const QString& condition);
    QString filter() const;
    bool filtered() const;
    void clearFilter();

    // --- order ---
    // Sorts the stored rows by fields (each "NAME" or "NAME DESC").
    void sortBy(const QStringList& fields);

    // --- views ---
    // Nested. enableControls() of the outermost level sends structureChanged when the fields
    // changed meanwhile, then one rowsReset.
    void disableControls();
    void enableControls();
    bool controlsDisabled() const;

    // --- hooks (any may be empty) ---
    Hook beforePost, afterPost, beforeDelete, afterDelete, afterOpen, beforeClose, afterScroll;
    // Sets the calculated fields of the current row (state CalcFields; setValue allowed on them).
    Hook onCalcFields;
    // Recomputes the calculated fields of every row (after a change of the rules they depend on).
    void refreshCalcFields();

signals:
    void structureChanged();      // fields changed or table opened/closed
    void rowsReset();             // many rows changed
    void rowChanged(int row);     // one visible row changed
    void rowInserted(int row);
    void rowRemoved(int row);
    void currentRowChanged(int row);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace kv
