#pragma once
// The group-by box of a grid: a strip above the column headers. Empty, it shows a hint; a column
// header dragged into it groups the rows by that column, whose button then sits in the box.
// Dragging the button back to the headers, or its menu "Rimuovi raggruppamento", ungroups.
#include <QFrame>
#include <QString>

class QLabel;
class QMenu;
class QMimeData;
class QToolButton;

namespace kv {

class GridView;

class GridGroupBox : public QFrame {
    Q_OBJECT
public:
    // The type of the drag data of a column header (the text is the column's field name).
    static const QString kColumnMime;
    // The same, for the button of the box dragged out of it.
    static const QString kGroupedMime;
    // The drag data of a column of `view` (kColumnMime or kGroupedMime).
    static QMimeData* columnMime(const GridView* view, const QString& field, bool fromBox);
    // The field of drag data of `view`; empty when the data is not one of its columns.
    static QString fieldOf(const GridView* view, const QMimeData* mime, bool fromBox);

    explicit GridGroupBox(GridView* view);

    void setHint(const QString& text);
    QString hint() const;
    void setBoxStyle(const QColor& back, const QColor& text);
    // Shows the grouping of the view (the button of the grouped column, or the hint).
    void refresh();
    QToolButton* groupButton() const { return button_; }
    // The menu of the group button ("Rimuovi raggruppamento"); the caller owns it.
    QMenu* createButtonMenu(QWidget* parent = nullptr);
    int preferredHeight() const;

protected:
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    GridView* view_;
    QLabel* hint_;
    QToolButton* button_;
    QPoint pressPos_;
    bool pressed_ = false;
};

} // namespace kv
