#pragma once
// Cell drawing and editing of the grid: check boxes ("S"/"N"), colour swatches, pictures, spin
// boxes for quantities, and the look the grid gives a cell (row colours, the focused row in
// bold, the owner's custom drawing), all applied through the view.
#include <QStyledItemDelegate>

namespace kv {

class GridView;

// Where a group row draws its open/closed triangle: at the left edge of the part of the row
// that is shown (`riga`: the row's rectangle, `visibile`: the view's viewport). The grid's
// drawing and its mouse both use it.
QRect groupIndicatorRect(const QRect& riga, const QRect& visibile);

class GridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit GridDelegate(GridView* view);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    // The cell itself: text, check box, colour or picture.
    void paintCell(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    GridView* view_;
};

} // namespace kv
