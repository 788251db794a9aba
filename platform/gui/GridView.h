#pragma once
// The data grid: a table view over a grid model with columns found by field name, a banded
// header (a plain header while it has no bands), the focused row drawn in bold, row colours,
// check-box cells toggled once per click (a double-click does not toggle twice), a column
// chooser, header menus, an empty-grid text and a drag of text that starts only once the mouse
// has really moved past the drag distance.
//
// Opt-in per grid: a filter row under the headers and a group-by box above them (both need a
// model that filters and groups its rows, GridRowView: QueryGridModel). The filter and the
// grouping live in the model, so they stay when the model reads a new result.
#include "platform/gui/BandedHeader.h"
#include "platform/gui/GridFilter.h"
#include "platform/gui/GridModel.h"

#include <QPersistentModelIndex>
#include <QTableView>
#include <functional>

class QMenu;
class QMimeData;

namespace kv {

class GridDelegate;
class GridFilterRow;
class GridGroupBox;

class GridView : public QTableView {
    Q_OBJECT
public:
    explicit GridView(QWidget* parent = nullptr);
    ~GridView() override;

    void setGridModel(GridModelBase* model);
    GridModelBase* gridModel() const { return model_; }
    BandedHeader* bandedHeader() const { return header_; }

    // --- columns ---
    GridColumn* columnByFieldName(const QString& fieldName) const;
    GridColumn* createColumn(const QString& fieldName, const QString& caption = QString());
    void createAllColumns();
    void freeColumn(const QString& fieldName);
    void freeColumns();
    // Columns in display order (hidden ones included).
    std::vector<GridColumn*> columnsInOrder() const;
    // Moves a column to a display position (clamped).
    void moveColumn(GridColumn* column, int position);
    // Field name of the column of an index ("" when none).
    QString fieldNameAt(const QModelIndex& index) const;
    // Shown on screen: visible, and its band (if any) shown.
    bool columnShown(const GridColumn* column) const;
    // Makes a band's right edge come into view (a band just created, for example).
    void scrollToBand(int band);

    // --- look ---
    void setBoldFocusedRow(bool on);
    bool boldFocusedRow() const { return boldFocused_; }
    // Colours of even rows (0, 2, ...) and odd rows; invalid colours leave the style's.
    void setRowStyles(const QColor& evenBack, const QColor& evenText, const QColor& oddBack, const QColor& oddText);
    // Colours of the group rows of a grouped model.
    void setGroupRowStyle(const QColor& back, const QColor& text);
    void setEmptyText(const QString& text);
    const QString& emptyText() const { return emptyText_; }
    void setHeaderHeight(int h);
    void setRowHeight(int h);
    // Shows the row indicator column at a width (0 hides it).
    void setRowIndicatorWidth(int w);
    // The look the delegates give a cell: row colours, bold focused row, then customDrawCell.
    void styleCell(QStyleOptionViewItem& option, const QModelIndex& index) const;
    // Last word on a cell's look (colours of the option's palette and background, font).
    std::function<void(const QModelIndex&, QStyleOptionViewItem&)> customDrawCell;

    // --- sorting ---
    // A click on a column's caption orders the rows by it (again: the other way), where the
    // model can order them; off unless a grid asks for it.
    void setSortable(bool on);
    bool sortable() const { return sortable_; }
    // Orders by a column as the click does; false when the model cannot.
    bool sortByColumn(const QString& fieldName, bool descending);
    QString sortField() const { return sortField_; }
    bool sortDescending() const { return sortDescending_; }

    // --- menus ---
    // Menu of the columns (and bands) offered for customisation, with their visibility.
    QMenu* createColumnChooser(QWidget* parent = nullptr);
    void showColumnChooser(const QPoint& globalPos);
    // Lets the owner add items to the header's menu (called with the menu and the column).
    std::function<void(QMenu*, int logicalColumn)> headerMenuHook;
    // Context menu of the data area (right-click); not owned.
    void setPopupMenu(QMenu* menu);
    QMenu* popupMenu() const { return popup_; }

    // --- filter row and group-by box ---
    void setFilterRowVisible(bool on);
    bool filterRowVisible() const { return filterRow_ != nullptr; }
    GridFilterRow* filterRow() const { return filterRow_; }
    void setGroupByBoxVisible(bool on);
    bool groupByBoxVisible() const { return groupBox_ != nullptr; }
    GridGroupBox* groupByBox() const { return groupBox_; }
    // The filter and the grouping of the model (none when the model cannot filter or group).
    GridFilter filter() const;
    void setFilter(const GridFilter& filter);
    void setFilterValue(const QString& field, const QString& value);
    void clearFilter();
    QString groupField() const;
    // Groups the rows by a column ("" ungroups); false when the model cannot group.
    bool groupBy(const QString& field);
    // The header menu of a column: the chooser, the grouping items, the owner's items.
    QMenu* createHeaderMenu(int logicalColumn, QWidget* parent = nullptr);

    // --- input hooks ---
    // A key in the grid: return true when handled (the grid then ignores it).
    std::function<bool(QKeyEvent*)> keyHook;
    // Text to drag for the pressed cell, asked only when the drag really starts; empty: no drag.
    std::function<QString(const QModelIndex&)> dragText;
    // Runs the drag (the default starts a copy drag); tests replace it.
    std::function<void(QMimeData*)> dragExecutor;
    // Runs the drag of a column header to the group-by box, or of its button back (the default
    // starts a move drag); tests replace it.
    std::function<void(QMimeData*)> columnDragExecutor;

signals:
    // A single left click on a cell (not the second click of a double-click).
    void cellClicked(const QModelIndex& index);
    void cellDoubleClicked(const QModelIndex& index);
    // A check-box cell asks to be toggled: once per click, once per double-click.
    void toggleRequested(const QModelIndex& index);
    // The user changed the layout (width, order, visibility).
    void layoutEdited();
    // The filter or the grouping changed.
    void filterChanged();
    void groupingChanged();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void updateGeometries() override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void applyColumn(int logical);
    void applyAllColumns();
    void applyOrder();
    void syncPositions();
    void normaliseBands();
    bool isToggleCell(const QModelIndex& index) const;
    void toggleCell(const QModelIndex& index);
    void followModelRow(int row);
    void headerMenu(const QPoint& pos);
    bool isGroupRow(int row) const;
    // Whether a press at `pos` (viewport) is on the triangle of the group row `index`.
    bool onGroupIndicator(const QModelIndex& index, const QPoint& pos) const;
    // Opens or closes the group of a group row; the group row stays the current row.
    void toggleGroupAt(int row);
    GridGroupedRows* groupedRows() const;
    GridRowView* rowView() const;
    void applySpans();
    void refreshFilterWidgets();
    bool headerDragEvent(QEvent* e);
    // Tells a model that reads rows as they are shown which rows are on screen (once per turn
    // of the event loop, after a scroll, a resize or a change of rows).
    void askVisibleRows();

    GridModelBase* model_ = nullptr;
    BandedHeader* header_ = nullptr;
    GridDelegate* delegate_ = nullptr;
    QMenu* popup_ = nullptr;
    std::vector<QMetaObject::Connection> links_;
    bool syncing_ = false;
    bool rowSync_ = false;
    bool boldFocused_ = true;
    QColor evenBack_, evenText_, oddBack_, oddText_, groupBack_, groupText_;
    QString emptyText_;

    QPoint pressPos_;
    QPersistentModelIndex pressIndex_;
    QPersistentModelIndex lastToggle_;
    bool dragArmed_ = false;
    bool inDoubleClick_ = false;
    bool indicatorPress_ = false; // the left button went down on a group's triangle

    GridFilterRow* filterRow_ = nullptr;
    GridGroupBox* groupBox_ = nullptr;
    bool placing_ = false;
    bool visibleAsked_ = false;
    int headerPress_ = -1; // logical column pressed in the header, -1 when none
    bool sortable_ = false;
    QString sortField_;
    bool sortDescending_ = false;
    int headerPressVisual_ = -1;
    QPoint headerPressPos_;
};

} // namespace kv
