#pragma once
// The filter of a grid's rows and the interface of models whose rows come in groups.
//
// GridFilter holds one value per column (by field name). A row passes when every value matches
// its cell: text "contains" ignoring case, or, when the value holds "%" or "_", the whole cell
// matched as a LIKE pattern ("%" any run of characters, "_" one character), ignoring case; a
// check-box column matches its checked or unchecked value ("S" / "N"). Cells are compared as the
// grid shows them (numbers and dates in the pinned Italian format).
//
// GridGroupedRows is what a view needs of a model that shows group rows over its data rows
// (GridGroupModel, and QueryGridModel while it is grouped); GridRowView is what a view needs of a
// model that filters and groups its own rows on request (QueryGridModel).
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace kv {

class GridModelBase;
class GridColumn;

class GridFilter {
public:
    bool isEmpty() const { return values_.isEmpty(); }
    int count() const { return int(values_.size()); }
    // The value of a field ("" when none); field names compare ignoring case.
    QString value(const QString& field) const;
    // Sets the value of a field; an empty value (blanks only included) removes it.
    void setValue(const QString& field, const QString& value);
    void clear() { values_.clear(); }
    // The fields with a value, in the order they were first given one.
    QStringList fields() const;
    const QList<QPair<QString, QString>>& values() const { return values_; }
    bool operator==(const GridFilter& o) const { return values_ == o.values_; }
    bool operator!=(const GridFilter& o) const { return !(*this == o); }

    // True when every value matches its cell at `row` (row as the model numbers its rows).
    bool matches(const GridModelBase& model, int row) const;
    // One cell: `text` as shown, against a value typed by the user.
    static bool matchesText(const QString& text, const QString& value);
    // SQL LIKE over the whole text, ignoring case: "%" any run, "_" one character.
    static bool likeMatch(const QString& text, const QString& pattern);
    // A check-box cell: `cell` against "S"/"N" (the column's checked and unchecked values).
    static bool matchesCheck(const GridColumn& column, const QString& cell, const QString& value);

private:
    QList<QPair<QString, QString>> values_; // field (upper case), value
};

// A model whose rows are group rows and data rows.
class GridGroupedRows {
public:
    virtual ~GridGroupedRows() = default;
    virtual bool isGroupRow(int row) const = 0;
    // The group value of a row (group row or data row).
    virtual QString groupKey(int row) const = 0;
    virtual int groupRowOf(const QString& key) const = 0;
    virtual bool isExpanded(const QString& key) const = 0;
    virtual void setExpanded(const QString& key, bool expanded) = 0;
    void toggleGroup(int row) {
        if (isGroupRow(row)) setExpanded(groupKey(row), !isExpanded(groupKey(row)));
    }
};

// A model that filters its rows and groups them by one field when asked. While neither is set it
// shows its rows as they come.
class GridRowView {
public:
    virtual ~GridRowView() = default;
    virtual void setRowFilter(const GridFilter& filter) = 0;
    virtual const GridFilter& rowFilter() const = 0;
    // Groups by a field ("" ungroups).
    virtual void setGroupField(const QString& field) = 0;
    virtual QString groupField() const = 0;
    // The view shows the rows from `first` to `last` (a model that reads rows as they are shown
    // reads the ones missing there).
    virtual void rowsVisible(int first, int last) {}
};

} // namespace kv
