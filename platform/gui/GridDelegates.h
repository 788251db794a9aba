#pragma once
// Cell drawing and editing of the grid: check boxes ("S"/"N"), colour swatches, pictures, spin
// boxes for quantities, and the look the grid gives a cell (row colours, the focused row in
// bold, the owner's custom drawing), all applied through the view.
#include <QStyledItemDelegate>

namespace kv {

class GridView;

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
