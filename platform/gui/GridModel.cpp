/*
 * Implements grid columns, the formatting of cell values and the two grid models. A column setter
 * stores its value and, through changed(), has the owning model emit header, cell and
 * columnChanged signals, so views refresh or re-lay out. A cell is read through data(): column()
 * finds the GridColumn, cellValue() takes the calculated entry or the stored field the column is
 * bound to, and displayValue() formats it with formatGridValue. The binding (fieldIndex_,
 * calcIndex_) is set by resolveColumn and must be refreshed by resolveColumns whenever the fields
 * or the calculated entries change. GridModel keeps rows_ in step with the MemTable's signals and
 * writes edits through the table's cursor.
 */
#include "platform/gui/GridModel.h"

#include "platform/data/MemTable.h"
#include "platform/text/ItFormat.h"

#include <QImage>
#include <QPixmap>
#include <exception>

namespace kv {

// ---------------------------------------------------------------- GridColumn

void GridColumn::changed(bool layout) {
    // A column with no model stores its value silently; otherwise the model emits the header, cell
    // and columnChanged signals.
    if (model_) model_->columnPropertyChanged(this, layout);
}
void GridColumn::setCaption(const QString& v) {
    if (caption_ == v) return;
    caption_ = v;
    changed(false);
}
void GridColumn::setWidth(int v) {
    // The value is clamped before the equality check, so setWidth(-5) on a width of 0 emits
    // nothing.
    v = std::max(0, v);
    if (width_ == v) return;
    width_ = v;
    changed(true);
}
void GridColumn::setVisible(bool v) {
    if (visible_ == v) return;
    visible_ = v;
    changed(true);
}
void GridColumn::setIndex(int v) {
    // There is no equality check: every call emits columnMoveRequested with the column's logical
    // index and the requested position.
    index_ = v; // a view showing the model moves the column and keeps the index
    if (model_) emit model_->columnMoveRequested(model_->columnOf(this), v);
}
void GridColumn::setAlignment(Qt::Alignment v) {
    // This setter and the ones after it have no equality check, so each call refreshes every cell
    // of the column (layout false).
    alignment_ = v;
    changed(false);
}
void GridColumn::setHeaderAlignment(Qt::Alignment v) {
    headerAlignment_ = v;
    changed(false);
}
void GridColumn::setEditable(bool v) {
    editable_ = v;
    changed(false);
}
void GridColumn::setKind(GridColumnKind v) {
    kind_ = v;
    changed(false);
}
void GridColumn::setDisplayFormat(const QString& v) {
    displayFormat_ = v;
    changed(false);
}
void GridColumn::setBand(int v) {
    if (band_ == v) return;
    band_ = v;
    changed(true);
}
void GridColumn::setCheckValues(const QString& checked, const QString& unchecked) {
    checkedValue_ = checked;
    uncheckedValue_ = unchecked;
    changed(false);
}
void GridColumn::setSpinRange(double minimum, double maximum, int decimals) {
    spinMin_ = minimum;
    spinMax_ = maximum;
    spinDecimals_ = decimals;
}
void GridColumn::setContentStyle(const QColor& background, const QColor& foreground) {
    background_ = background;
    foreground_ = foreground;
    changed(false);
}

// ---------------------------------------------------------------- formatting

namespace {

// Decimals and grouping of a numeric display format such as "#,##0.00" or "0.000".
void parseNumberFormat(const QString& fmt, int& decimals, bool& thousands) {
    // The digits counted are the 0 and # characters right after the first dot: "#,##0.00" gives 2
    // decimals with grouping, and "0.000" gives 3 without.
    thousands = fmt.contains(',');
    decimals = 0;
    int dot = fmt.indexOf('.');
    if (dot >= 0)
        for (int i = dot + 1; i < fmt.size() && (fmt[i] == '0' || fmt[i] == '#'); ++i) ++decimals;
}

// "dd/mm/yy" and friends: minutes never appear in these date formats, so m is the month.
QString toQtDateFormat(QString fmt) {
    // The order matters: "dd/mm/yy" becomes "dd/MM/yy", and a single "m" becomes "M", so no
    // lowercase m (minutes in Qt) is left.
    fmt.replace(QStringLiteral("mm"), QStringLiteral("MM"));
    fmt.replace(QStringLiteral("m"), QStringLiteral("M"));
    // Four M's would give Qt's full month name; they are reduced to the two-digit month.
    fmt.replace(QStringLiteral("MMMM"), QStringLiteral("MM"));
    return fmt;
}

QString plainNumber(double d) {
    // 15 significant digits; an exponent form is replaced by 6 fixed decimals, so 1e-7 becomes
    // "0.000000", then "0." and finally "0". Trailing zeros are stripped only after a decimal
    // point, so "100" keeps its zeros, and 2.50 ends as "2,5".
    QString s = QString::number(d, 'g', 15);
    if (s.contains('e') || s.contains('E')) s = QString::number(d, 'f', 6);
    if (s.contains('.')) {
        while (s.endsWith('0')) s.chop(1);
        if (s.endsWith('.')) s.chop(1);
    }
    s.replace('.', ',');
    return s;
}

QColor colourOf(const QVariant& v) {
    // A null value gives an invalid colour, which the colour roles treat as none.
    if (v.isNull()) return {};
    if (v.metaType().id() == QMetaType::QColor) return v.value<QColor>();
    bool ok = false;
    qlonglong n = v.toLongLong(&ok);
    // toLongLong also succeeds on a numeric string, so strings are kept out of the BGR decoding
    // and parsed as colour names instead; 0x0000FF decodes as red 255.
    if (ok && v.metaType().id() != QMetaType::QString) {
        // Stored colours are 0x00BBGGRR values.
        return QColor(int(n & 0xFF), int((n >> 8) & 0xFF), int((n >> 16) & 0xFF));
    }
    // A string QColor cannot parse gives an invalid colour.
    QColor c(v.toString().trimmed());
    return c;
}

} // namespace

QString formatGridValue(const QVariant& value, FieldType type, const QString& displayFormat) {
    // Null and invalid values show as empty text.
    if (value.isNull() || !value.isValid()) return {};
    const int id = value.metaType().id();
    // A date type on either the value or the field chooses this branch, so a string held in a date
    // field also lands here.
    if (id == QMetaType::QDate || id == QMetaType::QDateTime || type == FieldType::Date ||
        type == FieldType::DateTime) {
        QDateTime dt = id == QMetaType::QDate ? QDateTime(value.toDate(), QTime()) : value.toDateTime();
        // For strings, the first ten characters are parsed as an ISO yyyy-MM-dd date and any time
        // part is dropped; an unparseable string is shown as it is.
        if (id == QMetaType::QString) {
            QDate d = QDate::fromString(value.toString().left(10), Qt::ISODate);
            if (!d.isValid()) return value.toString();
            dt = QDateTime(d, QTime());
        }
        if (!dt.isValid()) return value.toString();
        // The display format is translated first, so "dd/mm/yy" is applied as "dd/MM/yy".
        if (!displayFormat.isEmpty()) return dt.toString(toQtDateFormat(displayFormat));
        // Without a format, only a DateTime field whose time is not midnight shows its time.
        if (type == FieldType::DateTime && dt.time() != QTime(0, 0)) return it::formatDateTime(dt);
        return it::formatDate(dt.date());
    }
    // A string value is not formatted as a number even in a numeric field; it reaches the final
    // toString unchanged.
    const bool numeric = isNumeric(type) || id == QMetaType::Double || id == QMetaType::Int ||
                         id == QMetaType::LongLong || id == QMetaType::Float;
    if (numeric && id != QMetaType::QString) {
        bool ok = false;
        double d = value.toDouble(&ok);
        if (!ok) return value.toString();
        if (!displayFormat.isEmpty()) {
            int decimals;
            bool thousands;
            // "#,##0.00" gives formatNumber(d, 2, true).
            parseNumberFormat(displayFormat, decimals, thousands);
            return it::formatNumber(d, decimals, thousands);
        }
        // Integer fields without a format go through toLongLong rather than the double, so large
        // values are not rounded.
        if (type == FieldType::Integer || type == FieldType::LargeInt) return QString::number(value.toLongLong());
        return plainNumber(d);
    }
    // Blob values show no text; picture columns draw them through DecorationRole.
    if (type == FieldType::Blob) return {};
    return value.toString();
}

// ---------------------------------------------------------------- GridModelBase

GridModelBase::GridModelBase(QObject* parent) : QAbstractTableModel(parent) {}
GridModelBase::~GridModelBase() = default;

int GridModelBase::fieldIndex(const QString& name) const {
    const int n = fieldCount();
    for (int i = 0; i < n; ++i)
        if (field(i).name.compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

QVariant GridModelBase::value(int row, const QString& fieldName) const {
    // Calculated entries are searched first, so one shadows a stored field of the same name
    // (compared case-insensitively).
    for (size_t c = 0; c < calcs_.size(); ++c)
        if (calcs_[c].field.compare(fieldName, Qt::CaseInsensitive) == 0) return calcValue(row, int(c));
    int f = fieldIndex(fieldName);
    return f < 0 ? QVariant() : rawValue(row, f);
}

QVariant GridModelBase::calcValue(int row, int calc) const {
    const Calc& c = calcs_.at(size_t(calc));
    // A missing callback, or one that throws a std::exception, yields a null value instead of
    // breaking the paint.
    if (!c.fn) return {};
    try {
        return c.fn(*this, row);
    } catch (const std::exception&) {
        return {};
    }
}

GridColumn* GridModelBase::column(int logical) const {
    // Out-of-range indexes give nullptr, and every caller here checks for it.
    if (logical < 0 || logical >= int(columns_.size())) return nullptr;
    return columns_[size_t(logical)].get();
}

int GridModelBase::columnOf(const QString& fieldName) const {
    for (size_t i = 0; i < columns_.size(); ++i)
        if (columns_[i]->fieldName().compare(fieldName, Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

int GridModelBase::columnOf(const GridColumn* column) const {
    for (size_t i = 0; i < columns_.size(); ++i)
        if (columns_[i].get() == column) return int(i);
    return -1;
}

GridColumn* GridModelBase::columnByFieldName(const QString& fieldName) const { return column(columnOf(fieldName)); }

void GridModelBase::resolveColumn(GridColumn& c) const {
    // fieldIndex_ is -1 when the source lacks the field. The calc loop does not break, so the last
    // matching entry wins; cellValue prefers it over the stored field.
    c.fieldIndex_ = fieldIndex(c.fieldName());
    c.calcIndex_ = -1;
    for (size_t k = 0; k < calcs_.size(); ++k)
        if (calcs_[k].field.compare(c.fieldName(), Qt::CaseInsensitive) == 0) c.calcIndex_ = int(k);
}

void GridModelBase::resolveColumns() {
    for (auto& c : columns_) resolveColumn(*c);
}

GridColumn* GridModelBase::createColumn(const QString& fieldName, const QString& caption) {
    // An existing column is returned without applying the new caption.
    if (GridColumn* existing = columnByFieldName(fieldName)) return existing;
    auto col = std::unique_ptr<GridColumn>(new GridColumn(this, fieldName));
    resolveColumn(*col);
    QString cap = caption;
    // Caption fallback: the given caption, then the field's label, then the field name itself.
    if (cap.isEmpty() && col->fieldIndex_ >= 0) cap = field(col->fieldIndex_).label;
    if (cap.isEmpty()) cap = fieldName;
    col->caption_ = cap;
    // Kind defaults: a numeric field with a display format becomes Number, and a Blob field
    // becomes Picture. Any other field keeps the column's initial kind.
    if (col->fieldIndex_ >= 0) {
        const FieldDef& f = field(col->fieldIndex_);
        if (!f.displayFormat.isEmpty() && isNumeric(f.type)) col->kind_ = GridColumnKind::Number;
        if (f.type == FieldType::Blob) col->kind_ = GridColumnKind::Picture;
    }
    col->index_ = int(columns_.size());
    const int at = int(columns_.size());
    // Wrapping the push in begin/endInsertColumns tells attached views about the new last column.
    beginInsertColumns(QModelIndex(), at, at);
    columns_.push_back(std::move(col));
    endInsertColumns();
    return columns_.back().get();
}

void GridModelBase::createAllColumns() {
    // Stored fields come first, then calculated ones. createColumn skips names that already have a
    // column, so a calculated entry named like a stored field gets one column, which shows the
    // calculated value.
    for (int i = 0; i < fieldCount(); ++i) createColumn(field(i).name);
    for (const Calc& c : calcs_) createColumn(c.field);
}

void GridModelBase::freeColumn(const QString& fieldName) { freeColumn(columnByFieldName(fieldName)); }

void GridModelBase::freeColumn(GridColumn* column) {
    const int at = columnOf(column);
    // A null column, or one owned by another model, is ignored.
    if (at < 0) return;
    beginRemoveColumns(QModelIndex(), at, at);
    // The erase destroys the GridColumn, so any pointer kept to it is left dangling.
    columns_.erase(columns_.begin() + at);
    endRemoveColumns();
}

void GridModelBase::freeColumns() {
    // The empty check avoids beginRemoveColumns(0, -1).
    if (columns_.empty()) return;
    beginRemoveColumns(QModelIndex(), 0, int(columns_.size()) - 1);
    columns_.clear();
    endRemoveColumns();
}

void GridModelBase::setCalculated(const QString& fieldName, CalcFn fn) {
    bool found = false;
    // Replacing the callback of an existing entry keeps its sortField.
    for (Calc& c : calcs_)
        if (c.field.compare(fieldName, Qt::CaseInsensitive) == 0) {
            c.fn = std::move(fn);
            found = true;
        }
    // New names are stored uppercased, with no sort field.
    if (!found) calcs_.push_back({fieldName.toUpper(), std::move(fn), {}});
    // Rebinding lets existing columns pick up the entry; the whole table is then marked changed
    // because any row's value may differ.
    resolveColumns();
    if (rowCount() > 0 && columnCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

bool GridModelBase::isCalculated(const QString& fieldName) const {
    for (const Calc& c : calcs_)
        if (c.field.compare(fieldName, Qt::CaseInsensitive) == 0) return true;
    return false;
}

void GridModelBase::setSortFieldOf(const QString& calculated, std::function<QString()> field) {
    // This does nothing for a name that setCalculated has not registered.
    for (Calc& c : calcs_)
        if (c.field.compare(calculated, Qt::CaseInsensitive) == 0) c.sortField = std::move(field);
}

QString GridModelBase::sortFieldFor(const QString& fieldName) const {
    // The callback runs on each call, so the choice can change between sorts. An empty result
    // means the calculated column does not sort; names that are not calculated come back
    // unchanged.
    for (const Calc& c : calcs_)
        if (c.field.compare(fieldName, Qt::CaseInsensitive) == 0) return c.sortField ? c.sortField() : QString();
    return fieldName;
}

QVariant GridModelBase::cellValue(int row, const GridColumn& c) const {
    if (c.calcIndex_ >= 0) return calcValue(row, c.calcIndex_);
    // An unbound column (neither field nor calc) shows null.
    if (c.fieldIndex_ < 0) return {};
    return rawValue(row, c.fieldIndex_);
}

QString GridModelBase::displayText(int row, int logical) const {
    const GridColumn* c = column(logical);
    if (!c) return {};
    return displayValue(cellValue(row, *c), logical);
}

QString GridModelBase::displayValue(const QVariant& value, int logical) const {
    const GridColumn* c = column(logical);
    if (!c) return value.toString();
    // Calculated values are formatted as String, yet a numeric or date variant is still formatted
    // by its own type inside formatGridValue.
    FieldType type = c->fieldIndex_ >= 0 && c->calcIndex_ < 0 ? field(c->fieldIndex_).type : FieldType::String;
    QString fmt = c->displayFormat();
    // The column's own format wins; otherwise the bound field's format is used, even for a
    // calculated column bound to a field.
    if (fmt.isEmpty() && c->fieldIndex_ >= 0) fmt = field(c->fieldIndex_).displayFormat;
    return formatGridValue(value, type, fmt);
}

int GridModelBase::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(columns_.size());
}

QVariant GridModelBase::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const GridColumn* c = column(index.column());
    if (!c || index.row() < 0 || index.row() >= rowCount()) return {};
    switch (role) {
    case Qt::DisplayRole:
        // These kinds are drawn by their delegates from CheckedRole, ColourRole and
        // DecorationRole, so they carry no text.
        if (c->kind() == GridColumnKind::CheckBox || c->kind() == GridColumnKind::Colour ||
            c->kind() == GridColumnKind::Picture)
            return {};
        return displayText(index.row(), index.column());
    case Qt::EditRole:
    case RawValueRole:
        return cellValue(index.row(), *c);
    case FieldNameRole:
        return c->fieldName();
    case KindRole:
        return int(c->kind());
    case CheckedRole:
        // The cell is checked only when its text equals checkedValue; any other value counts as
        // unchecked.
        return cellValue(index.row(), *c).toString() == c->checkedValue();
    case ColourRole:
        return colourOf(cellValue(index.row(), *c));
    case Qt::DecorationRole:
        if (c->kind() == GridColumnKind::Picture) {
            QImage img;
            // Bytes that do not decode as an image give no decoration.
            if (img.loadFromData(cellValue(index.row(), *c).toByteArray())) return QPixmap::fromImage(img);
        }
        return {};
    case Qt::TextAlignmentRole: {
        // An explicit alignment wins. Otherwise numeric kinds and numeric stored fields align
        // right, and calculated columns align left unless their kind is numeric.
        if (c->alignment()) return int(c->alignment());
        bool numeric = c->kind() == GridColumnKind::Number || c->kind() == GridColumnKind::SpinBox;
        if (!numeric && c->fieldIndex_ >= 0 && c->calcIndex_ < 0) numeric = isNumeric(field(c->fieldIndex_).type);
        return int((numeric ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    }
    case Qt::BackgroundRole:
        // Invalid colours return no value, so the view's default colours apply.
        return c->background().isValid() ? QVariant(c->background()) : QVariant();
    case Qt::ForegroundRole:
        return c->foreground().isValid() ? QVariant(c->foreground()) : QVariant();
    default:
        return {};
    }
}

QVariant GridModelBase::headerData(int section, Qt::Orientation orientation, int role) const {
    // The row indicator carries no row numbers (a narrow indicator would cut them).
    if (orientation != Qt::Horizontal)
        return role == Qt::DisplayRole ? QVariant(QString())
                                       : QAbstractTableModel::headerData(section, orientation, role);
    // Horizontal header: the caption, the header alignment (centred vertically) and the field
    // name.
    const GridColumn* c = column(section);
    if (!c) return {};
    if (role == Qt::DisplayRole) return c->caption();
    if (role == Qt::TextAlignmentRole && c->headerAlignment()) return int(c->headerAlignment() | Qt::AlignVCenter);
    if (role == FieldNameRole) return c->fieldName();
    return {};
}

QVariant GridModelBase::groupRowData(const QModelIndex& index, int role, bool expanded, const QString& caption) const {
    switch (role) {
    // Group rows answer only these roles; check, colour and picture roles are null, so delegates
    // draw them as plain text.
    case GroupRowRole:
        return true;
    case GroupExpandedRole:
        return expanded;
    case Qt::DisplayRole:
        return caption;
    case KindRole:
        return int(GridColumnKind::Text);
    case FieldNameRole:
        // Returns the column's field name, as a normal cell would.
        return GridModelBase::data(index, role);
    case Qt::TextAlignmentRole:
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}

Qt::ItemFlags GridModelBase::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const GridColumn* c = column(index.column());
    // Check-box columns get no editor; they change through toggleCheck. Calculated columns are
    // never editable.
    if (c && c->editable() && c->calcIndex_ < 0 && c->kind() != GridColumnKind::CheckBox) f |= Qt::ItemIsEditable;
    return f;
}

bool GridModelBase::toggleCheck(const QModelIndex& index) {
    const GridColumn* c = column(index.column());
    // Like flags(), this rejects calculated and non-editable columns.
    if (!c || !c->editable() || c->kind() != GridColumnKind::CheckBox || c->calcIndex_ >= 0) return false;
    const bool checked = cellValue(index.row(), *c).toString() == c->checkedValue();
    // Any value other than checkedValue is switched to checkedValue.
    return setData(index, checked ? c->uncheckedValue() : c->checkedValue(), Qt::EditRole);
}

void GridModelBase::columnPropertyChanged(GridColumn* c, bool layout) {
    const int at = columnOf(c);
    if (at < 0) return;
    // The header is refreshed on every change, but cells only when the change is not a layout one.
    // columnChanged carries the flag so views can re-lay out.
    emit headerDataChanged(Qt::Horizontal, at, at);
    if (!layout && rowCount() > 0) emit dataChanged(index(0, at), index(rowCount() - 1, at));
    emit columnChanged(at, layout);
}

// ---------------------------------------------------------------- GridModel

GridModel::GridModel(MemTable* table, QObject* parent) : GridModelBase(parent) { setTable(table); }

GridModel::~GridModel() {
    for (auto& l : links_) disconnect(l);
}

void GridModel::setTable(MemTable* table) {
    // Old connections are dropped first so the previous table's signals no longer reach this
    // model.
    for (auto& l : links_) disconnect(l);
    links_.clear();
    table_ = table;
    if (table) {
        links_.push_back(connect(table, &MemTable::structureChanged, this, [this] { reload(); }));
        links_.push_back(connect(table, &MemTable::rowsReset, this, [this] { reload(); }));
        links_.push_back(connect(table, &MemTable::rowChanged, this, [this](int row) {
            // Changes to rows outside the known count are ignored.
            if (row >= 0 && row < rows_ && columnCount() > 0)
                emit dataChanged(index(row, 0), index(row, columnCount() - 1));
        }));
        links_.push_back(connect(table, &MemTable::rowInserted, this, [this](int row) {
            // The position is clamped, so with rows_ 3 a signal for row 10 inserts at 3.
            row = std::clamp(row, 0, rows_);
            beginInsertRows(QModelIndex(), row, row);
            ++rows_;
            endInsertRows();
        }));
        links_.push_back(connect(table, &MemTable::rowRemoved, this, [this](int row) {
            // An out-of-range removal triggers a full reload rather than a guessed removal.
            if (row < 0 || row >= rows_) return reload();
            beginRemoveRows(QModelIndex(), row, row);
            --rows_;
            endRemoveRows();
        }));
        links_.push_back(connect(table, &MemTable::currentRowChanged, this, &GridModelBase::currentRowChanged));
        links_.push_back(connect(table, &QObject::destroyed, this, [this] {
            // The QPointer table_ is already null here, so resetting to zero rows keeps every
            // later read empty.
            links_.clear();
            beginResetModel();
            rows_ = 0;
            endResetModel();
        }));
    }
    // The reload also runs without a table, leaving zero rows.
    reload();
}

void GridModel::reload() {
    beginResetModel();
    // Columns are rebound inside the reset because the table's fields may have changed; a closed
    // table shows no rows.
    resolveColumns();
    rows_ = table_ && table_->isOpen() ? table_->recordCount() : 0;
    endResetModel();
}

int GridModel::fieldCount() const { return table_ ? table_->fieldCount() : 0; }

// Expects a table and an index below fieldCount(); unlike fieldCount, it does not check table_.
const FieldDef& GridModel::field(int index) const { return table_->field(index); }

QVariant GridModel::rawValue(int row, int fieldIndex) const {
    if (!table_ || !table_->isOpen() || row < 0 || row >= rows_) return {};
    return table_->valueAt(row, fieldIndex);
}

int GridModel::currentRow() const { return table_ && table_->isOpen() ? table_->recNo() : -1; }

void GridModel::setCurrentRow(int row) {
    // The table cursor moves only for a non-negative row that differs from the current one.
    if (table_ && table_->isOpen() && row >= 0 && row != table_->recNo()) table_->setRecNo(row);
}

int GridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

bool GridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::EditRole) return false;
    const GridColumn* c = column(index.column());
    // Calculated and non-editable columns are refused here too, whatever flags() said.
    if (!c || !c->editable() || c->calculated()) return false;
    return setFieldValue(index.row(), c->fieldIndex(), value);
}

bool GridModel::setFieldValue(int row, int fieldIndex, const QVariant& value) {
    if (!table_ || !table_->isOpen() || row < 0 || row >= rows_ || fieldIndex < 0) return false;
    try {
        // Editing moves the table's cursor to the row, so the current row changes as a side
        // effect. A failed move returns false without editFailed.
        if (table_->recNo() != row && !table_->setRecNo(row)) return false;
        // edit() is entered only from Browse, so a record already being edited or inserted is
        // written as it is.
        if (table_->state() == MemTable::State::Browse) table_->edit();
        table_->setValue(fieldIndex, value);
        table_->post();
    } catch (const std::exception& e) {
        try {
            // Any exception from cancel() is swallowed, so the original message is the one
            // reported.
            table_->cancel();
        } catch (...) {
        }
        emit editFailed(QString::fromUtf8(e.what()));
        return false;
    }
    // The table signals the changed row itself; this covers a table that does not.
    if (columnCount() > 0) emit dataChanged(this->index(row, 0), this->index(row, columnCount() - 1));
    return true;
}

bool GridModel::sortByFieldWithin(const QString& first, const QString& fieldName, bool descending) {
    // Unknown and calculated fields are refused; use sortFieldFor to map a calculated column
    // first.
    if (!table_ || !table_->isOpen() || table_->fieldIndex(fieldName) < 0 || isCalculated(fieldName)) return false;
    if (!first.isEmpty() && table_->fieldIndex(first) < 0) return false;
    QStringList order;
    // The table's own spelling of each name is used. ("Group", "name", true) orders by {"Group",
    // "Name DESC"}, with only the second key descending.
    if (!first.isEmpty()) order << table_->field(table_->fieldIndex(first)).name;
    order << table_->field(table_->fieldIndex(fieldName)).name + (descending ? QStringLiteral(" DESC") : QString());
    const qint64 bm = table_->bookmark();
    table_->sortBy(order);
    // The bookmark keeps the same record current after sorting; without one (negative), the cursor
    // is left where the sort puts it.
    if (bm >= 0) table_->gotoBookmark(bm);
    return true;
}

bool GridModel::sortByField(const QString& fieldName, bool descending) {
    return sortByFieldWithin(QString(), fieldName, descending);
}

} // namespace kv
