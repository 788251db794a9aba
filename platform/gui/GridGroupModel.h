#pragma once
// Rows of a grid model grouped by one field: each run of rows with the same value of the group
// field (the source is kept sorted on it) gets a group row above it, and a collapsed group shows
// only its group row. The model has columns of its own, found by field name like any grid model;
// a GridView shows group rows across the whole width and expands or collapses them on a
// double-click or with the arrow keys.
#include "platform/gui/GridFilter.h"
#include "platform/gui/GridModel.h"

#include <QSet>

namespace kv {

class GridGroupModel : public GridModelBase, public GridGroupedRows {
    Q_OBJECT
public:
    GridGroupModel(GridModelBase* source, const QString& groupField, QObject* parent = nullptr);
    ~GridGroupModel() override;

    GridModelBase* source() const { return source_; }
    const QString& groupField() const { return groupField_; }

    bool isGroupRow(int row) const override;
    // The group value of a row (group row or data row).
    QString groupKey(int row) const override;
    // Number of source rows in the group of a row.
    int groupSize(int row) const;
    int sourceRow(int row) const;       // -1 for a group row
    int rowOfSource(int sourceRow) const; // -1 when its group is collapsed
    int groupRowOf(const QString& key) const override;

    bool isExpanded(const QString& key) const override { return !collapsed_.contains(key); }
    void setExpanded(const QString& key, bool expanded) override;
    void toggleGroup(int row);
    void expandAll();
    void collapseAll();
    // Groups that always stay open: collapsing (a double-click, the arrow keys, code) does nothing.
    void setAlwaysExpanded(bool on);
    bool alwaysExpanded() const { return alwaysExpanded_; }
    // Text of a group row ("" when the row is not one); the default is the value and the count.
    std::function<QString(const QString& key, int count)> groupCaption;

    int fieldCount() const override { return source_->fieldCount(); }
    const FieldDef& field(int index) const override { return source_->field(index); }
    QVariant rawValue(int row, int fieldIndex) const override;
    int currentRow() const override;
    void setCurrentRow(int row) override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    // Sorts the rows within their groups (the groups keep their order): the source, a memory
    // table's model, is sorted on the group field and then on `fieldName`.
    bool sortByField(const QString& fieldName, bool descending) override;

private:
    struct Entry {
        int sourceRow;  // -1 for a group row
        int group;      // index into groups_
    };
    struct Group {
        QString key;
        int firstSource;
        int count;
    };
    void rebuild();
    QString sourceKey(int sourceRow) const;

    GridModelBase* source_;
    QString groupField_;
    QSet<QString> collapsed_;
    bool alwaysExpanded_ = false;
    std::vector<Group> groups_;
    std::vector<Entry> rows_;
    std::vector<int> rowOfSource_;
};

} // namespace kv
