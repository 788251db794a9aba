#pragma once
// A query on a kv::SqlDatabase that is also a kv::DataSet.
//
// The SQL text names its values ":NAME"; they are always bound with bindValue() (never spliced
// into the text); a text is bound as the WIN1252 database can hold it (databaseValue:
// characters it has no place for become "?"). open() runs a statement with rows: rows are
// fetched on demand as the cursor moves forward (first() after the cursor moved runs the
// statement again); recordCount() counts the rows by reading the result once more without
// keeping them. exec() runs a statement without rows. Field definitions are taken from the result: sizes of text fields in characters,
// NUMERIC/DECIMAL with a scale as Money, BIGINT as LargeInt, DATE as Date, TIMESTAMP as DateTime,
// text blobs as Memo, other blobs as Blob.
//
// Without an explicit transaction of its connection every statement commits on its own (a plain
// select reads in a read-only transaction kept while the cursor is open); inside
// SqlDatabase::transaction() it runs in that transaction. The statement stays prepared while
// the text is the same: opening it again or exec() in a loop does not prepare it again; it
// then goes back to the connection's cache of prepared statements for the next query with the
// same text (see SqlDatabase).
//
// A failure is never the end of the rows: a statement that cannot be opened, a fetch that fails
// (a lost connection, an error of the server on a later row) or a blob that cannot be read ends
// the cursor with eof() and isError() set, the server's text in lastError() and errorText(),
// until the next open() or exec(). Every loop over the rows asks isError() when it ends.
#include "platform/data/DataSet.h"
#include "platform/data/SqlDatabase.h"
#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

namespace kv {

class SqlQuery : public DataSet {
public:
    explicit SqlQuery(SqlDatabase& db, const QString& sql = QString());
    ~SqlQuery() override;

    void setSql(const QString& sql); // closes the query and clears the bound values
    const QString& sql() const { return sql_; }
    SqlDatabase& database() const { return *db_; }

    // Binds a value to ":name" (the colon may be left out). A null QVariant binds NULL.
    void bindValue(const QString& name, const QVariant& value);
    QVariant boundValue(const QString& name) const;
    void clearBindings();

    bool open();  // a statement with rows
    bool exec();  // a statement without rows (INSERT, UPDATE, DELETE, ...)
    void close(); // an error stays reported (isError()) until the next open() or exec()
    // Rows changed by the last exec() (-1 when unknown).
    int rowsAffected() const { return rowsAffected_; }
    QString lastError() const { return lastError_; }
    // The last open() or exec() failed for the values bound (a value the columns cannot take, a
    // constraint the row breaks), not for anything else (see WriteFaults.h).
    bool lastErrorAboutRow() const { return rowValueError_; }

    int tag = 0;

    // DataSet
    int fieldCount() const override { return static_cast<int>(fields_.size()); }
    const FieldDef& field(int index) const override { return fields_.at(static_cast<size_t>(index)); }
    bool isOpen() const override { return open_; }
    bool first() override;
    bool next() override;
    bool eof() const override { return eof_; }
    bool isEmpty() override;
    // The number of rows; -1 when counting them failed (isError()).
    int recordCount() override;
    bool isError() const override { return failed_; }
    QString errorText() const override { return failed_ ? lastError_ : QString(); }
    QVariant value(int index) const override;
    using DataSet::value;
    // Number of the current row from 0 (-1 without one).
    int recNo() const { return eof_ ? -1 : pos_; }
    // Grows whenever the cursor is opened, closed or moves to another row, so what a dataset
    // built on this one computes for a row can be kept exactly as long as the row is current.
    quint64 cursorMoves() const { return moves_; }
    // Grows whenever the statement is opened or closed (a new pass over the rows).
    quint64 cursorOpenings() const { return openings_; }

    // Its connection is closing: the cursor and its transaction end and the statement is freed
    // (the query stays usable: the next open() prepares it again).
    void endOnAttachment();

protected:
    // Ends the rows with an error (isError()) from a value that could not be had: for datasets
    // that compute values from this one's rows.
    void failCursor(const QString& text) const;

private:
    bool openNative();
    bool execNative();
    bool prepareNative(fb::Handle* tr);
    bool executeNative(fb::Handle* tr);
    void releaseNative();
    void bindNative(fb::Statement& st) const;
    void takeFieldsNative();
    bool failNative(const QString& text);
    bool nativeOutcome(bool ok);
    QVariant normalise(const QVariant& v, int index) const;

    SqlDatabase* db_;
    QString sql_;
    std::vector<std::pair<QString, QVariant>> binds_;
    std::unique_ptr<fb::Statement> fb_;     // prepared statement of the client library
    std::unique_ptr<fb::Transaction> fbTr_; // the open cursor's own transaction
    fb::Handle fbDb_ = 0;                   // attachment fb_ was prepared on
    bool fbReused_ = false;                 // fb_ came from the cache and has not run since
    std::weak_ptr<StatementCache> cache_;
    std::vector<FieldDef> fields_;
    std::vector<bool> fixed_; // CHAR(n) fields
    bool open_ = false;
    bool eof_ = true;
    int pos_ = -1;
    int count_ = -1; // known row count (after the cursor reached the end)
    int rowsAffected_ = -1;
    bool rowValueError_ = false;
    quint64 moves_ = 0;
    quint64 openings_ = 0;
    mutable QString lastError_;
    mutable bool failed_ = false; // reading the rows failed (see isError())
};

// Texts of a QSqlError as one line.
QString sqlErrorText(const class QSqlError& e);

} // namespace kv
