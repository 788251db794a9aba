#pragma once
// The parameter-array writer: one DML statement with named parameters (":NAME") executed for
// many rows inside one transaction.
//
// Rows are sent in blocks through EXECUTE BLOCK (each row's values are parameters of the block,
// up to blockSize() rows per statement, fewer when the rows are wide, as a statement's input
// message is limited to 64 KB; see useBlocks() for when blocks are used). A block that fails is
// undone by the server as a whole and is sent again row by row. A row refused for its own values
// (a conversion, a value too long, a constraint it breaks: rowValueError() in WriteFaults.h) is
// then skipped and counted (skipFailedRows(), the default) or stops the writer. Any other error
// (input/output, a full disk, a lost connection, a lock conflict, ...) is never a bad row: the
// writer stops for good (begin() answers false from then on), writes nothing more, and finish()
// answers false with the error after rolling back the transaction begin() started (a caller's
// own transaction is the caller's to roll back). A row of more values than the statement has
// parameters stops the writer too (values go by position); fewer are completed with NULL.
// Write faults armed for tests (WriteFaults.h) fail a row here as the server would, counted over
// the rows given to writers on the statement's table. Texts go in as the WIN1252
// database can hold them (databaseValue: characters it has no place for become "?"). The statement text is kept
// as given for the row-by-row path.
//
//     BatchWriter w(db, "UPDATE OR INSERT INTO T (A, B) VALUES (:A, :B) MATCHING (A)");
//     w.setTypesFromTable("T");          // or setParamType("A", "VARCHAR(10)") ...
//     w.begin();
//     for (...) w.addRow({a, b});        // values in the order of paramNames()
//     bool ok = w.finish();              // flush and commit
//     w.written(); w.failed();
//
// The statements are prepared once through the client library (SqlDatabase::fbHandle()) and
// run with the writer's own buffers in the connection's transaction.
//
// Parameter types: given with setParamType() or setTypesFromTable() (columns of that name);
// a parameter without a type takes one from the values of each block (text as VARCHAR of a
// rounded-up length, integers BIGINT, numbers DOUBLE PRECISION, dates DATE, ...).
#include "platform/data/SqlDatabase.h"
#include "platform/data/WriteFaults.h"
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <map>
#include <memory>
#include <vector>


namespace kv {

class BatchWriter {
public:
    BatchWriter(SqlDatabase& db, const QString& sql);
    ~BatchWriter(); // an unfinished writer rolls back the transaction it started
    BatchWriter(const BatchWriter&) = delete;
    BatchWriter& operator=(const BatchWriter&) = delete;

    // Parameter names in order of first appearance in the statement (upper case, no colon).
    const QStringList& paramNames() const { return names_; }

    void setParamType(const QString& name, const QString& sqlType);
    // Types of the parameters named like columns of `table` (read from the database).
    bool setTypesFromTable(const QString& table);
    void setBlockSize(int rows) { blockSize_ = rows < 1 ? 1 : rows; }
    int blockSize() const { return blockSize_; }
    void setSkipFailedRows(bool skip) { skip_ = skip; }
    // Blocks or rows: by default blocks are used for statements of at most kBlockParamLimit
    // parameters a row; wider rows go row by row through the prepared statement, which was
    // measured faster here for them (Metel rows of 28 columns: about 12,700 rows/s row by row
    // against 4,800-8,300 rows/s in blocks of 50-20). setUseBlocks() forces either way.
    static constexpr int kBlockParamLimit = 10;
    void setUseBlocks(bool on) { useBlocks_ = on ? 1 : 0; }
    bool useBlocks() const {
        return useBlocks_ < 0 ? names_.size() <= kBlockParamLimit : useBlocks_ == 1;
    }

    // Starts a transaction unless the connection is already in one (then the caller commits).
    bool begin();
    // Queues one row (values in the order of paramNames()); sends a block when it is full.
    // False once the writer has stopped on an error.
    bool addRow(const QVariantList& values);
    bool flush();
    // Flushes and commits the transaction begin() started. False on any stopping error or a
    // failed commit (then everything of this transaction is rolled back).
    bool finish();
    void abort(); // rolls back the transaction begin() started
    void discardQueued(); // drops the rows not sent yet (finish() then commits the others)

    qint64 written() const { return written_; }
    qint64 failed() const { return failed_; }
    QString lastError() const { return lastError_; }
    // The writer stopped (an error not about a row, or a refused row without skipping).
    bool stopped() const { return stopped_; }
    // Statements sent: blocks, and rows sent on their own (fallback or setUseBlocks(false)).
    qint64 blocksSent() const { return blocks_; }
    qint64 rowsSentSingly() const { return singles_; }
    // The first failing rows' errors (at most 20), for reports.
    const QStringList& rowErrors() const { return rowErrors_; }

private:
    struct Param {
        QString type;   // SQL type text of the block parameter
        int bytes = 0;  // its size in the input message
    };
    bool sendBlock(int from, int count);
    bool sendRows(int from, int count);
    bool rowFailed(const QString& err, bool aboutRow);
    int injectedFault(int row); // the row's armed fault: 0 none, 1 row refused, -1 writer stopped
    void stop(const QString& err);
    QString typeFor(int param, int from, int count, int* bytes) const;
    QString blockText(int count, const QStringList& types) const;
    int rowsPerBlock() const;
    void release(); // frees the prepared statements, rolls back the transaction begin() started

    SqlDatabase& db_;
    QString sql_;        // as given
    QString table_;      // the table written, for write faults
    QString body_;       // the statement with ":NAME" turned into block variables
    QStringList names_;
    QHash<QString, Param> types_;
    std::vector<QVariantList> rows_;
    std::map<size_t, writefaults::Fault> faults_; // armed faults of queued rows, by index in rows_
    std::map<QString, std::unique_ptr<fb::Statement>> fbBlocks_;
    std::unique_ptr<fb::Statement> fbSingle_;
    std::vector<int> fbSingleMap_; // for each "?" of fbSingle_, its index in names_
    int blockSize_ = 50;
    bool skip_ = true;
    int useBlocks_ = -1; // -1: by the width of the rows
    bool ownTransaction_ = false;
    bool stopped_ = false;
    bool broken_ = false; // stopped by an error not about a row: for good
    qint64 written_ = 0;
    qint64 failed_ = 0;
    qint64 blocks_ = 0;
    qint64 singles_ = 0;
    QString lastError_;
    QStringList rowErrors_;
};

} // namespace kv
