#pragma once
// The dataset layer: a row cursor over named, typed fields. Database queries (SqlQuery) and
// in-memory tables (MemTable) both are datasets, so copying, exporting and writing to files
// work the same over either.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <stdexcept>
#include <vector>

namespace kv {

enum class FieldType {
    String,   // variable text of `size` characters
    Integer,  // 32-bit
    LargeInt, // 64-bit
    Float,    // double
    Money,    // exact decimal 18,5 held as double
    Date,
    DateTime,
    Boolean,
    Memo,     // text blob
    Blob      // bytes
};

struct FieldDef {
    QString name;                  // upper case by convention; compared without regard to case
    FieldType type = FieldType::String;
    int size = 0;                  // characters, for String
    QString label;                 // display label (empty: the name)
    bool required = false;
    bool calculated = false;       // computed by the table's calc handler, never stored by post
    int tag = 0;
    QString displayFormat;         // e.g. "#,##0.00"

    static FieldDef str(const QString& n, int size, const QString& label = {}) {
        FieldDef f;
        f.name = n;
        f.size = size;
        f.label = label;
        return f;
    }
    static FieldDef of(const QString& n, FieldType t, const QString& label = {}) {
        FieldDef f;
        f.name = n;
        f.type = t;
        f.label = label;
        return f;
    }
};

bool isNumeric(FieldType t);
bool isTextual(FieldType t);

class DataSet {
public:
    virtual ~DataSet() = default;

    virtual int fieldCount() const = 0;
    virtual const FieldDef& field(int index) const = 0;
    // Index of a field by name, compared without regard to case; -1 when missing.
    virtual int fieldIndex(const QString& name) const;
    bool hasField(const QString& name) const { return fieldIndex(name) >= 0; }
    std::vector<FieldDef> fieldDefs() const;

    virtual bool isOpen() const = 0;
    // Cursor. first() answers false on an empty dataset; next() past the last row sets eof().
    // A dataset whose rows could not be read (a statement that failed to open, a fetch or a
    // value that failed on the way) also ends with eof(), and then says isError(): a loop over
    // the rows asks isError() when it ends, so that a failure never reads as the last row.
    virtual bool first() = 0;
    virtual bool next() = 0;
    virtual bool eof() const = 0;
    // True once reading the rows failed (kept until the dataset is opened again), with the
    // reason in errorText(). Datasets in memory never fail.
    virtual bool isError() const { return false; }
    virtual QString errorText() const { return {}; }
    virtual bool isEmpty() = 0;
    // Number of rows (a query fetches all of them to answer).
    virtual int recordCount() = 0;

    // Value of a field of the current row; a null QVariant for NULL or no current row.
    virtual QVariant value(int index) const = 0;
    // By name; a null QVariant when the field is missing.
    QVariant value(const QString& name) const;
    QString text(const QString& name) const;      // as stored; NULL is empty
    double number(const QString& name) const;     // NULL and non-numbers are 0
    int integer(const QString& name) const;
    QDate date(const QString& name) const;
    bool isNull(const QString& name) const;
};

// Raised by throwIfError(): the rows of a dataset could not be read.
struct DataError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Raises DataError when reading the rows of `ds` failed (isError()): "<what>: <errorText>", or
// the error text alone. For the end of a loop over the rows of work that fails by raising.
void throwIfError(const DataSet& ds, const QString& what = QString());

} // namespace kv
