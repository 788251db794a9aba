#pragma once
// One Firebird connection through Qt SQL's QIBASE driver (one named QSqlDatabase per object).
//
// Opened from an ordered list of name=value parameters, the same names the settings file
// CFGDB.txt uses ("Database", "User_Name", "Password", "Protocol", "Server", "Port",
// "InstanceName", "DriverID", ...; names compared without regard to case, unknown ones kept
// but unused):
//  - without a "Protocol" parameter the connection is embedded: "Database" is a file path and no
//    host is given, so the Firebird client library runs the engine inside this process;
//  - with a "Protocol" parameter (any value) it is client/server: the database is reached on
//    "Server" (default "localhost"; "host/port" and a separate "Port" are understood).
// The connection speaks UTF-8 to the server whatever the database's own character set.
// A server connection gives up when the server does not answer within "ConnectTimeout"
// seconds (default 5); a failed open() tells why (connectFailure()): the database is in use by
// another process, the server did not answer, the attach was interrupted by the client
// library's shutdown, or anything else. After every open() the program's handler of SIGTERM and
// SIGINT is put back over the client library's (TerminationSignals::reclaim).
//
// DDL and PSQL go through exec(): the text reaches the server as written (Qt's prepare() would
// rewrite ":names" inside PSQL bodies). Values in statements are bound through kv::SqlQuery.
// Several SqlDatabase objects may attach to the same file; each has its own transaction.
//
// Statements of kv::SqlQuery and kv::BatchWriter, exec() and the transactions go straight
// through the Firebird client on the attachment the driver opened (fbHandle()): one statement
// path. A driver that gives no handle of its attachment fails open(). QSqlQuery objects made on
// qt() would run on the same attachment in transactions of their own.
#include "platform/data/FbAttach.h"
#include "platform/data/FbStatement.h"
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace kv {

class SqlQuery;

// Prepared statements of one attachment, kept for reuse (see above), and the queries made on
// the connection: closing the connection ends their cursors and transactions first (the engine
// refuses to detach an attachment with a transaction running, which would stay attached and
// keep the database locked for as long as the process lives).
class StatementCache {
public:
    static constexpr size_t kMax = 32;
    // The statement prepared for `sql` on `db`, taken out of the cache (nullptr when none).
    std::unique_ptr<fb::Statement> take(fb::Handle db, const QString& sql);
    // Keeps a prepared statement of `db` (the oldest one is freed beyond kMax).
    void keep(fb::Handle db, const QString& sql, std::unique_ptr<fb::Statement> st);
    void clear() { items_.clear(); }
    size_t size() const { return items_.size(); }

    void enter(SqlQuery* q);
    void leave(SqlQuery* q);
    // Closes every query of the connection and frees its statement (before the detach).
    void endQueries();

private:
    std::mutex queriesMutex_;
    std::vector<SqlQuery*> queries_;
    struct Item {
        fb::Handle db;
        QString sql;
        std::unique_ptr<fb::Statement> st;
    };
    std::vector<Item> items_; // oldest first
};

using SqlParams = std::vector<std::pair<QString, QString>>;

// Why an open() failed.
using ConnectFailure = fb::AttachFailure;
// Seconds a server may take to answer a connection, unless "ConnectTimeout" says otherwise.
inline constexpr int kDefaultConnectTimeout = 5;

// A statement that failed because its connection is gone (shut down by the client library or
// the server, lost on the network) is reported, never left to look like an empty result: by
// default with an error message once the event loop runs again (one message for the failures
// that come before it is shown; at once when there is no application). The handler may be
// replaced (tests, a host); the previous one is returned, and {} restores the default.
// Failures met while a connection is being closed are not reported (its attachment may be the
// one that is gone).
using LostConnectionHandler = std::function<void(const QString& error)>;
LostConnectionHandler setLostConnectionHandler(LostConnectionHandler handler);
void reportLostConnection(const QString& error);
// How many lost connections were met so far in this process: a caller that
// saw the number change asks its connection whether it still answers.
quint64 lostConnectionsMet();
inline const QString kMessaggioConnessioneInterrotta = QStringLiteral("La connessione al database si è interrotta.\r%1");

// A value as it goes into the database. The database's character set is WIN1252 while the
// connection speaks UTF-8, so a text holding a character WIN1252 has no place for would make
// the server refuse the whole statement: such characters become "?" (holdableInWin1252).
// Other values pass unchanged (byte arrays too: blobs keep their bytes). Every value bound
// through SqlQuery::bindValue and BatchWriter::addRow passes here.
QVariant databaseValue(const QVariant& value);

// Value of a parameter (names without regard to case); `def` when missing.
QString sqlParam(const SqlParams& params, const QString& name, const QString& def = QString());
bool hasSqlParam(const SqlParams& params, const QString& name);
// Sets a parameter, replacing it when present and appending it otherwise.
void setSqlParam(SqlParams& params, const QString& name, const QString& value);
// Turns "name=value" lines into parameters (lines without "=" are skipped).
SqlParams sqlParamsFromLines(const QStringList& lines);

class SqlDatabase {
public:
    SqlDatabase();  // a connection of its own with a unique name
    ~SqlDatabase(); // closes and removes the connection
    SqlDatabase(const SqlDatabase&) = delete;
    SqlDatabase& operator=(const SqlDatabase&) = delete;

    // Closes any open connection and opens one from the parameters. False with lastError() and
    // connectFailure() (NoResources when the process had no descriptor left to open with).
    bool open(const SqlParams& params);
    // Embedded shortcut.
    bool openFile(const QString& path, const QString& user = QStringLiteral("SYSDBA"),
                  const QString& password = QString());
    bool isOpen() const;
    void close();
    // Open and its attachment still answers the engine or the server (one round trip; a
    // connection through Qt SQL only tells whether it is open).
    bool answers() const;
    // Parameters of the last open().
    const SqlParams& params() const { return params_; }
    // True when the last open() (or the parameters given) chose the embedded engine.
    bool embedded() const { return embedded_; }
    static bool isEmbedded(const SqlParams& params) { return !hasSqlParam(params, QStringLiteral("Protocol")); }

    // Runs one statement without rows and without bound values (DDL, PSQL, EXECUTE BLOCK).
    // Inside an open transaction() it runs there; otherwise it is committed on its own.
    bool exec(const QString& sql);

    // An explicit transaction: every query on this connection runs in it until commit/rollback.
    bool transaction();
    bool commit();   // false (and the transaction rolled back) when the commit fails
    bool rollback();
    bool inTransaction() const { return inTransaction_; }

    QString lastError() const { return lastError_; }
    void setLastError(const QString& text) { lastError_ = text; }
    // Why the last open() failed (None after a successful one).
    ConnectFailure connectFailure() const { return failure_; }
    // Why the last open() failed, as the engine told it: the file, folder or server it
    // concerns and the system's error (see fb::AttachResult; ok after a successful open).
    const fb::AttachResult& attachFailure() const { return attach_; }
    // The server of the last open() as the parameters name it ("host" or "host/port"; for the
    // embedded engine the server a "host[/port]:path" database names, else empty) and the
    // connect timeout it was given, in seconds.
    QString server() const { return server_; }
    // The server a database name "host[/port]:path" names; empty for a file path.
    static QString serverInPath(const QString& path);
    int connectTimeout() const { return timeout_; }
    // The last open() failed because the server gave no answer within the timeout.
    bool timedOut() const { return timedOut_; }

    QSqlDatabase qt() const;
    QString connectionName() const { return name_; }

    // The attachment's handle for the client library (0 while closed), and the explicit
    // transaction's (nullptr outside transaction()).
    fb::Handle fbHandle() const { return fbDb_; }
    fb::Handle* fbTransaction() const { return fbTr_ && fbTr_->active() ? fbTr_->handle() : nullptr; }

    // The cache of prepared statements (shared so that a query outliving its connection can
    // tell the connection is gone).
    const std::shared_ptr<StatementCache>& statementCache() const { return cache_; }

private:
    QString name_;
    SqlParams params_;
    bool embedded_ = true;
    bool inTransaction_ = false;
    QString lastError_;
    ConnectFailure failure_ = ConnectFailure::None;
    fb::AttachResult attach_;
    QString server_;
    int timeout_ = kDefaultConnectTimeout;
    bool timedOut_ = false;
    fb::Handle fbDb_ = 0;
    std::unique_ptr<fb::Transaction> fbTr_;
    std::shared_ptr<StatementCache> cache_ = std::make_shared<StatementCache>();
};

} // namespace kv
