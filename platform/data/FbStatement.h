#pragma once
// Statements straight through the Firebird client library, on the attachment that Qt's QIBASE
// driver opened (kv::SqlDatabase hands out its handle). A statement is prepared once and run
// many times with buffers of our own: no per-execution conversion through QSqlQuery, no
// re-preparing, rows fetched one at a time as asked.
//
// Values are bound by position (the "?" that ":NAME" became); a value is sent in the form of its
// own type (text, BIGINT, DOUBLE PRECISION, DATE, ...) and the server converts it to the
// parameter's type, so a value that does not fit is refused by the server rather than cut here.
// Every parameter accepts NULL: a NULL for a NOT NULL column reaches the column's own check.
#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstdint>
#include <memory>
#include <vector>

namespace kv::fb {

using Handle = std::uint32_t; // isc_db_handle, isc_tr_handle, isc_stmt_handle

// One transaction on an attachment.
class Transaction {
public:
    explicit Transaction(Handle db) : db_(db) {}
    ~Transaction(); // rolls back a transaction still running
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // readOnly: a read-only read-committed transaction (for plain reads); otherwise the
    // client's default (snapshot, read-write, waiting on locks).
    bool start(bool readOnly = false);
    bool commit();
    bool rollback();
    bool active() const { return tr_ != 0; }
    Handle* handle() { return &tr_; }
    const QString& lastError() const { return error_; }

private:
    Handle db_;
    Handle tr_ = 0;
    QString error_;
};

// Runs one statement without values and without rows (DDL, PSQL blocks) as written.
bool executeImmediate(Handle db, Handle* tr, const QString& sql, QString* error);

// Asks the engine to stop the statement running on the attachment (from another thread): the
// statement then fails with a cancellation error. False when the request was refused.
bool cancelOperation(Handle db);

struct Column {
    QString name;   // alias as the statement names it
    int type = 0;   // SQL type without the null flag
    int scale = 0;
    int subType = 0;
    int length = 0; // bytes
    bool nullable = true;
};

class Statement {
public:
    explicit Statement(Handle db);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // ":NAME" outside quotes and comments becomes "?"; paramNames() then has one entry per
    // "?" in order (a name used twice appears twice, upper case, no colon).
    bool prepare(Handle* tr, const QString& sql);
    bool prepared() const { return stmt_ != 0; }
    const QStringList& paramNames() const { return paramNames_; }
    int paramCount() const { return static_cast<int>(in_.size()); }
    void setValue(int index, const QVariant& value);
    void clearValues(); // all NULL

    // Runs the statement in `tr`; a statement with rows opens its cursor.
    bool execute(Handle* tr);
    // 1: a row is ready, 0: no more rows, -1: error (lastError(); the cursor is closed). An
    // error is never the end of the rows.
    int fetch();
    void closeCursor();
    // Statement with rows (a select, or a procedure call returning one row).
    bool hasRows() const { return select_ || (!out_.empty() && procedure_); }
    bool isPlainSelect() const { return select_; }
    // Rows inserted, updated and deleted by the last execution (-1 when unknown).
    int rowsAffected();
    const std::vector<Column>& columns() const { return columns_; }
    // A column of the current row. A blob that cannot be read whole (opening it or reading a
    // segment failed) gives a null value and sets valueError(): never a part of the blob.
    QVariant value(int index) const;
    const QString& lastError() const { return error_; }
    // Set by value() when a blob could not be read; cleared by the next fetch or execution.
    bool valueError() const { return valueError_; }
    const QString& valueErrorText() const { return valueErrorText_; }
    // The status codes of the last failure (empty when the last call did not fail in the client).
    const std::vector<long>& errorCodes() const { return errorCodes_; }

private:
    struct InVar {
        int type = 0, scale = 0, subType = 0, length = 0; // as described by the server
        std::vector<char> data;
        short ind = -1;
        QByteArray blob; // a blob value, written at execution
        bool isBlob = false;
    };
    struct OutVar {
        std::vector<char> data;
        short ind = -1;
    };
    bool fail(const intptr_t* status);
    void encode(int index, const QVariant& v);
    bool writeBlobs(Handle* tr);
    bool readBlob(const void* quad, QByteArray* out) const;

    Handle db_;
    Handle stmt_ = 0;
    Handle* tr_ = nullptr; // of the last execution (blobs are read in it)
    struct Sqlda;
    std::unique_ptr<Sqlda> inDa_, outDa_;
    std::vector<InVar> in_;
    std::vector<OutVar> out_;
    std::vector<Column> columns_;
    QStringList paramNames_;
    bool select_ = false, procedure_ = false;
    bool cursorOpen_ = false;
    bool singletonPending_ = false; // a procedure's row fetched by the execution itself
    QString error_;
    QString sql_;                   // as prepared (faults made for tests choose by it)
    int fetched_ = 0;               // rows fetched since the execution
    int faultRow_ = 0, faultSegment_ = 0; // faults made for tests (FetchFaults.h); 0: none
    mutable bool valueError_ = false;
    mutable QString valueErrorText_;
    std::vector<long> errorCodes_;
};

} // namespace kv::fb
