#pragma once
// One column of a data grid: bound to a field by name, with its caption, width, visibility,
// position, kind of cell (text, number, check box, colour swatch, spin box, picture) and the
// band it sits in. Columns belong to a grid model; every setter tells the model, so a view
// showing the model follows at once.
#include <QColor>
#include <QString>

namespace kv {

class GridModelBase;

enum class GridColumnKind {
    Text,     // the value as text (numbers and dates in the pinned Italian format)
    Number,   // a number, right-aligned, in the column's display format
    CheckBox, // ticked when the value equals checkedValue ("S"), else unticked ("N")
    Colour,   // a swatch of the colour held by the value
    SpinBox,  // a number edited with a spin box
    Picture   // an image held as bytes (shown scaled into the cell)
};

class GridColumn {
public:
    const QString& fieldName() const { return fieldName_; }
    const QString& caption() const { return caption_; }
    int width() const { return width_; }
    bool visible() const { return visible_; }
    // Position among the view's columns (0 = leftmost), kept by the view.
    int index() const { return index_; }
    int tag() const { return tag_; }
    // Cell alignment; 0 picks one from the field type (numbers right, others left).
    Qt::Alignment alignment() const { return alignment_; }
    Qt::Alignment headerAlignment() const { return headerAlignment_; }
    bool editable() const { return editable_; }
    GridColumnKind kind() const { return kind_; }
    // Overrides the field's display format ("#,##0.00", "#,##0", "dd/mm/yy"); empty: the field's.
    const QString& displayFormat() const { return displayFormat_; }
    // Index of the band of a banded view; -1 when the column sits in no band.
    int band() const { return band_; }
    // Offered in the column chooser.
    bool customizable() const { return customizable_; }
    const QString& checkedValue() const { return checkedValue_; }
    const QString& uncheckedValue() const { return uncheckedValue_; }
    double spinMinimum() const { return spinMin_; }
    double spinMaximum() const { return spinMax_; }
    int spinDecimals() const { return spinDecimals_; }
    // Content style of the column: cell colours that replace the row colours (invalid: none).
    QColor background() const { return background_; }
    QColor foreground() const { return foreground_; }
    // Options kept for the owner's use (the grid itself does not filter or group by them).
    bool groupable() const { return groupable_; }
    bool filterable() const { return filterable_; }

    void setCaption(const QString& v);
    void setWidth(int v);
    void setVisible(bool v);
    // Moves the column to a position in the view.
    void setIndex(int v);
    void setTag(int v) { tag_ = v; }
    void setAlignment(Qt::Alignment v);
    void setHeaderAlignment(Qt::Alignment v);
    void setEditable(bool v);
    void setKind(GridColumnKind v);
    void setDisplayFormat(const QString& v);
    void setBand(int v);
    void setCustomizable(bool v) { customizable_ = v; }
    void setCheckValues(const QString& checked, const QString& unchecked);
    void setSpinRange(double minimum, double maximum, int decimals = 0);
    void setContentStyle(const QColor& background, const QColor& foreground);
    void setGroupable(bool v) { groupable_ = v; }
    void setFilterable(bool v) { filterable_ = v; }

    GridModelBase* model() const { return model_; }
    // Index of the bound field in the model's source, -1 when the source lacks it.
    int fieldIndex() const { return fieldIndex_; }
    // True when the column shows a value computed per row rather than a stored field.
    bool calculated() const { return calcIndex_ >= 0; }

private:
    friend class GridModelBase;
    friend class GridView;
    GridColumn(GridModelBase* model, QString fieldName) : fieldName_(std::move(fieldName)), model_(model) {}
    void changed(bool layout);

    QString fieldName_;
    QString caption_;
    int width_ = 64;
    bool visible_ = true;
    int index_ = 0;
    int tag_ = 0;
    Qt::Alignment alignment_ = {};
    Qt::Alignment headerAlignment_ = {};
    bool editable_ = false;
    GridColumnKind kind_ = GridColumnKind::Text;
    QString displayFormat_;
    int band_ = -1;
    bool customizable_ = true;
    QString checkedValue_ = QStringLiteral("S");
    QString uncheckedValue_ = QStringLiteral("N");
    double spinMin_ = 0;
    double spinMax_ = 999999;
    int spinDecimals_ = 0;
    QColor background_, foreground_;
    bool groupable_ = false;
    bool filterable_ = false;

    GridModelBase* model_;
    int fieldIndex_ = -1; // resolved by the model: index among its fields, -1 when missing
    int calcIndex_ = -1;  // index of a calculated value, -1 when none
};

} // namespace kv
