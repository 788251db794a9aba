#pragma once
// Grid models: the columns of a grid (created and found by field name) over a source of rows.
// GridModelBase holds the columns, formats the cells and answers the roles the grid delegates
// use; GridModel shows a MemTable and follows its signals, editing through the table;
// QueryGridModel (GridQueryModel.h) shows a forward cursor fetched page by page.
#include "platform/data/DataSet.h"
#include "platform/data/MemTable.h"
#include "platform/gui/GridColumn.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

namespace kv {


// Display text of a value for a field type and a display format ("#,##0.00", "0.000", "#,##0",
// "dd/mm/yy", "dd/mm/yyyy"), always in the pinned Italian format.
QString formatGridValue(const QVariant& value, FieldType type, const QString& displayFormat);

class GridModelBase : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Roles {
        RawValueRole = Qt::UserRole + 1, // the stored value
        FieldNameRole,                   // the column's field name
        KindRole,                        // int(GridColumnKind)
        CheckedRole,                     // bool, for check-box columns
        ColourRole,                      // QColor, for colour columns
        GroupRowRole,                    // bool: a group row of a grouped model
        GroupExpandedRole                // bool: the group row is expanded
    };
    // Value of a calculated column for a row (the callback may read the row's other values).
    using CalcFn = std::function<QVariant(const GridModelBase& model, int row)>;

    explicit GridModelBase(QObject* parent = nullptr);
    ~GridModelBase() override;

    // --- fields of the source ---
    virtual int fieldCount() const = 0;
    virtual const FieldDef& field(int index) const = 0;
    int fieldIndex(const QString& name) const; // -1 when missing (case-insensitive)
    // Stored value of a field at a row (no calculated columns).
    virtual QVariant rawValue(int row, int fieldIndex) const = 0;
    // Writes a stored value of a row (false when the source cannot, or the write failed).
    virtual bool setFieldValue(int row, int fieldIndex, const QVariant& value) { return false; }
    // Value by field name at a row; calculated columns included. Null when missing.
    QVariant value(int row, const QString& fieldName) const;

    // Orders the rows by a stored field where they live (false when the source cannot).
    virtual bool sortByField(const QString& fieldName, bool descending) { return false; }

    // --- current row (the source's cursor, where it has one) ---
    virtual int currentRow() const { return -1; }
    virtual void setCurrentRow(int row) {}

    // --- columns ---
    int columnTotal() const { return int(columns_.size()); }
    GridColumn* column(int logical) const;
    GridColumn* columnByFieldName(const QString& fieldName) const;
    int columnOf(const QString& fieldName) const; // logical index, -1 when missing
    int columnOf(const GridColumn* column) const;
    // Adds a column at the end (caption: the field's label, else its name). An existing column
    // for the field is returned as it is.
    GridColumn* createColumn(const QString& fieldName, const QString& caption = QString());
    // One column per field of the source, in field order, captions from the fields' labels.
    void createAllColumns();
    void freeColumn(const QString& fieldName);
    void freeColumn(GridColumn* column);
    void freeColumns();

    // Registers a value computed per row for a field name (it takes precedence over a stored
    // field of the same name). A column for the name shows it.
    void setCalculated(const QString& fieldName, CalcFn fn);
    bool isCalculated(const QString& fieldName) const;
    // The stored field a calculated column sorts by (it shows that field's values, or a choice
    // among fields made when asked); without one the column does not sort.
    void setSortFieldOf(const QString& calculated, std::function<QString()> field);
    // The stored field that sorting by `fieldName` orders: itself, or a calculated column's own.
    QString sortFieldFor(const QString& fieldName) const;

    // Text shown for a cell.
    QString displayText(int row, int logical) const;
    // Text a column shows for a value.
    QString displayValue(const QVariant& value, int logical) const;

    // QAbstractTableModel
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Flips a check-box cell between its checked and unchecked values; false when not editable.
    bool toggleCheck(const QModelIndex& index);

signals:
    // A property of a column changed; `layout` when width, visibility, position or band did.
    void columnChanged(int logical, bool layout);
    void columnMoveRequested(int logical, int position);
    void currentRowChanged(int row);
    // An edit written through the model failed (the row was given back).
    void editFailed(const QString& message);

protected:
    // What a group row of a grouped model shows for a role: its caption as text, left-aligned.
    QVariant groupRowData(const QModelIndex& index, int role, bool expanded, const QString& caption) const;
    // Value of the calculated entry `calc` at a row; GridModel computes it on demand,
    // QueryGridModel keeps it with the fetched row.
    virtual QVariant calcValue(int row, int calc) const;
    QVariant cellValue(int row, const GridColumn& c) const;
    // Binds every column to its field (after the source's fields changed).
    void resolveColumns();
    void resolveColumn(GridColumn& c) const;
    struct Calc {
        QString field;
        CalcFn fn;
        std::function<QString()> sortField;
    };
    std::vector<Calc> calcs_;

private:
    friend class GridColumn;
    void columnPropertyChanged(GridColumn* c, bool layout);
    std::vector<std::unique_ptr<GridColumn>> columns_;
};

// A MemTable shown in a grid. Rows are the table's visible rows (its filter applied); the model
// follows every change the table signals and writes edits through the table (edit, setValue,
// post; a failed post is cancelled and reported through editFailed).
class GridModel : public GridModelBase {
    Q_OBJECT
public:
    explicit GridModel(MemTable* table = nullptr, QObject* parent = nullptr);
    ~GridModel() override;

    void setTable(MemTable* table);
    MemTable* table() const { return table_; }

    int fieldCount() const override;
    const FieldDef& field(int index) const override;
    QVariant rawValue(int row, int fieldIndex) const override;
    int currentRow() const override;
    void setCurrentRow(int row) override;
    bool setFieldValue(int row, int fieldIndex, const QVariant& value) override;
    // The table's rows sorted on the field (the current row stays current).
    bool sortByField(const QString& fieldName, bool descending) override;
    // Sorted on `first` ascending (none when empty), then on `fieldName` (the order within each
    // run of `first`).
    bool sortByFieldWithin(const QString& first, const QString& fieldName, bool descending);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

private:
    void reload();
    QPointer<MemTable> table_;
    std::vector<QMetaObject::Connection> links_;
    int rows_ = 0;
};

} // namespace kv
