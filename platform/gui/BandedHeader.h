#pragma once
// The column header of a grid with a band row over the columns: each band has a caption, a
// visible flag, a colour and an optional parent band (a parent band sits over its child bands);
// columns are placed in bands through GridColumn::band(). A band's extent is that of its
// columns, which the grid keeps side by side in band order. Without bands it is a plain header.
#include <QColor>
#include <QHeaderView>
#include <QString>
#include <vector>

namespace kv {

class GridModelBase;

struct GridBand {
    QString caption;
    bool visible = true;
    QColor colour;          // header colour; invalid: the style's
    int parent = -1;        // index of the parent band, -1 for a top-level band
    int width = 0;          // the width the owner asked for (kept in layouts)
    bool customizable = true; // offered in the chooser
};

class BandedHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit BandedHeader(QWidget* parent = nullptr);

    int bandCount() const { return int(bands_.size()); }
    const GridBand& band(int index) const { return bands_.at(size_t(index)); }
    // Adds a band at the end; returns its index.
    int addBand(const QString& caption, int parent = -1);
    // The first band, in band order, whose caption equals the text exactly (case included); -1.
    int bandByCaption(const QString& caption) const;
    // The band with the caption; created (under `parent`) when missing. `existed` tells which.
    int findOrCreateBand(const QString& caption, int parent = -1, bool* existed = nullptr);
    // Frees a band, its child bands and every column placed in them; later bands move down
    // one index (and their columns with them).
    void freeBand(int index);
    void clearBands();

    void setBandCaption(int index, const QString& caption);
    void setBandVisible(int index, bool visible);
    void setBandColour(int index, const QColor& colour);
    void setBandParent(int index, int parent);
    void setBandWidth(int index, int width);
    void setBandCustomizable(int index, bool customizable);

    // True when the band and every band above it are visible.
    bool bandShown(int index) const;
    // Nesting level of a band (0 for a top-level band).
    int bandDepth(int index) const;
    // Number of band rows over the column captions (0 without bands).
    int bandRows() const;
    // Bands in display order: each band followed by its child bands.
    std::vector<int> bandOrder() const;
    // True when `band` is `ancestor` or below it.
    bool bandWithin(int band, int ancestor) const;
    // Area of a band in the header's viewport; empty when none of its columns is shown.
    QRect bandRect(int index) const;
    // Sum of the widths of the band's shown columns.
    int bandExtent(int index) const;
    // Band under a point of the viewport (the band row), -1 when none.
    int bandAt(const QPoint& pos) const;

    // A menu asked at a point of the viewport: true when it falls on a band and the band menu
    // is wanted (bandContextMenuRequested has a receiver), which is then sent.
    bool requestBandMenu(const QPoint& pos);

    void setBandRowHeight(int h);
    int bandRowHeight() const { return bandRowHeight_; }
    // Height of the column-caption row (0: from the style).
    void setColumnRowHeight(int h);

    QSize sizeHint() const override;

signals:
    void bandsChanged();
    void bandContextMenuRequested(int band, const QPoint& globalPos);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    GridModelBase* gridModel() const;
    int bandAreaHeight() const { return bandRows() * bandRowHeight_; }
    void changed();

    std::vector<GridBand> bands_;
    int bandRowHeight_ = 0;
    int columnRowHeight_ = 0;
    bool pressInBands_ = false;
};

} // namespace kv
