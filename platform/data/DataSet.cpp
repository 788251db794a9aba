/*
 * Shared helpers built on the abstract DataSet interface. Each lookup by name scans the fields
 * with fieldIndex() and then reads value(int), so subclasses only supply fields and values. The
 * typed readers turn NULL, a missing field or a failed conversion into an empty or zero result,
 * and throwIfError() turns a read failure into an exception.
 */
#include "platform/data/DataSet.h"

namespace kv {

bool isNumeric(FieldType t) {
    return t == FieldType::Integer || t == FieldType::LargeInt || t == FieldType::Float || t == FieldType::Money;
}

bool isTextual(FieldType t) { return t == FieldType::String || t == FieldType::Memo; }

// A linear scan of field(i) in order: with two fields whose names differ only in case, the first
// one wins.
int DataSet::fieldIndex(const QString& name) const {
    const int n = fieldCount();
    for (int i = 0; i < n; ++i)
        if (field(i).name.compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

std::vector<FieldDef> DataSet::fieldDefs() const {
    std::vector<FieldDef> r;
    r.reserve(fieldCount());
    for (int i = 0; i < fieldCount(); ++i) r.push_back(field(i));
    return r;
}

QVariant DataSet::value(const QString& name) const {
    int i = fieldIndex(name);
    return i < 0 ? QVariant() : value(i);
}

QString DataSet::text(const QString& name) const {
    QVariant v = value(name);
    if (v.isNull()) return {};
    return v.toString();
}

// A value that does not convert (for example the text "abc") reads as 0.0, the same as NULL, so
// callers cannot tell the two apart.
double DataSet::number(const QString& name) const {
    QVariant v = value(name);
    if (v.isNull()) return 0.0;
    bool ok = false;
    double d = v.toDouble(&ok);
    return ok ? d : 0.0;
}

int DataSet::integer(const QString& name) const {
    QVariant v = value(name);
    if (v.isNull()) return 0;
    bool ok = false;
    int i = v.toInt(&ok);
    return ok ? i : 0;
}

// A date-time value keeps only its date part; any other type goes through QVariant's own toDate().
QDate DataSet::date(const QString& name) const {
    QVariant v = value(name);
    if (v.isNull()) return {};
    if (v.typeId() == QMetaType::QDateTime) return v.toDateTime().date();
    return v.toDate();
}

bool DataSet::isNull(const QString& name) const { return value(name).isNull(); }

// The message is "<what>: <errorText>", or errorText() alone when what is empty; nothing is raised
// while isError() is false.
void throwIfError(const DataSet& ds, const QString& what) {
    if (!ds.isError()) return;
    const QString text = what.isEmpty() ? ds.errorText() : what + QStringLiteral(": ") + ds.errorText();
    throw DataError(text.toStdString());
}

} // namespace kv
