#pragma once
// Inside the in-memory table layer: the conversion of values to a field's type, and the
// SQLite side shared by table filters and TxQuery (a table loaded as "DATASET", values bound
// and read back). Not for use outside platform/data.
#include "platform/data/DataSet.h"

#include <QVariant>
#include <stdexcept>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace kv {

class MemTable;

namespace sqlengine {

// Converts a value to the stored form of a field's type (QString, int, qlonglong, double,
// QDate, QDateTime, bool, QByteArray). Null stays null; an empty text becomes null for a
// field that is not textual. Throws std::invalid_argument when the value has no such form.
QVariant convertTo(const FieldDef& field, const QVariant& value);

// Equality used by locate: text with or without case, numbers as numbers, dates as dates.
bool sameValue(const FieldDef& field, const QVariant& stored, const QVariant& wanted, bool caseInsensitive);
// Ordering used by sorts: nulls first.
int compareValues(const FieldDef& field, const QVariant& a, const QVariant& b);

struct SqlError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// One in-memory SQLite database.
class Db {
public:
    Db();
    ~Db();
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;
    sqlite3* handle() const { return db_; }
    void exec(const char* sql);
    QString lastError() const;

private:
    sqlite3* db_ = nullptr;
};

// A prepared statement, finalized on destruction.
class Stmt {
public:
    Stmt(Db& db, const QString& sql); // throws SqlError
    Stmt(sqlite3_stmt* s) : s_(s) {}
    ~Stmt();
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    sqlite3_stmt* get() const { return s_; }

private:
    sqlite3_stmt* s_ = nullptr;
};

QString quoteIdent(const QString& name);
// Creates the table DATASET with one column per field (calculated fields too).
void createDataset(Db& db, const std::vector<FieldDef>& fields);
// Loads the given stored rows of a table; the SQLite rowid of the k-th of them is k + 1.
void loadRows(Db& db, const MemTable& table, const std::vector<int>& storedRows);
// Binds a value (numbers at full precision, dates as ISO text, booleans as 0/1).
void bindValue(sqlite3_stmt* stmt, int index, const QVariant& value);
// The raw value of a result column (qlonglong, double, QString, QByteArray or null).
QVariant columnValue(sqlite3_stmt* stmt, int column);

} // namespace sqlengine
} // namespace kv
