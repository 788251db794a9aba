#include "platform/gui/GridQueryModel.h"

#include <QApplication>
#include <QCursor>
#include <exception>

namespace kv {

namespace {
struct WaitCursor {
    explicit WaitCursor(bool on) : on_(on && qobject_cast<QApplication*>(QCoreApplication::instance())) {
        if (on_) QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~WaitCursor() {
        if (on_) QApplication::restoreOverrideCursor();
    }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
    bool on_;
};
} // namespace

QueryGridModel::QueryGridModel(DataSet* dataSet, QObject* parent) : GridModelBase(parent) { setDataSet(dataSet); }

QueryGridModel::~QueryGridModel() = default;

void QueryGridModel::setDataSet(DataSet* dataSet) {
    ds_ = dataSet;
    reload();
}

void QueryGridModel::clear() {
    beginResetModel();
    rows_.clear();
    current_ = -1;
    atEnd_ = true;
    endResetModel();
}

void QueryGridModel::reload() {
    beginResetModel();
    rows_.clear();
    current_ = -1;
    fields_.clear();
    atEnd_ = true;
    if (ds_ && ds_->isOpen()) {
        fields_ = ds_->fieldDefs();
        resolveColumns();
        try {
            atEnd_ = !ds_->first() || ds_->eof();
        } catch (const std::exception& e) {
            atEnd_ = true;
            endResetModel();
            emit fetchFailed(QString::fromUtf8(e.what()));
            return;
        }
    } else {
        resolveColumns();
    }
    endResetModel();
    if (!atEnd_) fetchRows(pageSize_);
    else emit rowsFetched(0);
}

std::vector<QueryGridModel::Row> QueryGridModel::readRows(int count) {
    std::vector<Row> out;
    const int n = int(fields_.size());
    try {
        while (int(out.size()) < count && !ds_->eof()) {
            Row r;
            r.values.reserve(n);
            for (int f = 0; f < n; ++f) r.values.push_back(ds_->value(f));
            out.push_back(std::move(r));
            ds_->next();
        }
        atEnd_ = ds_->eof();
    } catch (const std::exception& e) {
        atEnd_ = true;
        emit fetchFailed(QString::fromUtf8(e.what()));
    }
    return out;
}

void QueryGridModel::computeCalc(int row) {
    Row& r = rows_[size_t(row)];
    r.calc.clear();
    // Values computed so far are visible to the later callbacks of the same row.
    for (size_t c = 0; c < calcs_.size(); ++c) r.calc.push_back(GridModelBase::calcValue(row, int(c)));
}

void QueryGridModel::fetchRows(int count) {
    if (!ds_ || atEnd_ || !ds_->isOpen()) {
        atEnd_ = true;
        return;
    }
    WaitCursor wait(waitCursor_);
    if (beforeFetch) beforeFetch();
    std::vector<Row> page = readRows(count);
    if (!page.empty()) {
        const int from = int(rows_.size());
        beginInsertRows(QModelIndex(), from, from + int(page.size()) - 1);
        for (Row& r : page) rows_.push_back(std::move(r));
        for (int i = from; i < int(rows_.size()); ++i) computeCalc(i);
        endInsertRows();
    }
    if (afterFetch) afterFetch();
    emit rowsFetched(int(rows_.size()));
}

void QueryGridModel::fetchAll() {
    while (!atEnd_ && ds_ && ds_->isOpen()) fetchRows(std::max(pageSize_, 1000));
}

QVariant QueryGridModel::rawValue(int row, int fieldIndex) const {
    if (row < 0 || row >= int(rows_.size())) return {};
    const Row& r = rows_[size_t(row)];
    return fieldIndex >= 0 && fieldIndex < r.values.size() ? r.values[fieldIndex] : QVariant();
}

QVariant QueryGridModel::calcValue(int row, int calc) const {
    if (row >= 0 && row < int(rows_.size())) {
        const Row& r = rows_[size_t(row)];
        if (calc < r.calc.size()) return r.calc[calc];
    }
    return GridModelBase::calcValue(row, calc);
}

void QueryGridModel::refreshRow(int row) {
    if (row < 0 || row >= int(rows_.size())) return;
    computeCalc(row);
    if (columnCount() > 0) emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void QueryGridModel::refreshCalculated() {
    for (int i = 0; i < int(rows_.size()); ++i) computeCalc(i);
    if (!rows_.empty() && columnCount() > 0)
        emit dataChanged(index(0, 0), index(int(rows_.size()) - 1, columnCount() - 1));
}

void QueryGridModel::setCurrentRow(int row) {
    if (row == current_ || row < -1 || row >= int(rows_.size())) return;
    current_ = row;
    emit currentRowChanged(row);
}

int QueryGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

bool QueryGridModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && ds_ && !atEnd_ && ds_->isOpen();
}

void QueryGridModel::fetchMore(const QModelIndex& parent) {
    if (!parent.isValid()) fetchRows(pageSize_);
}

} // namespace kv
