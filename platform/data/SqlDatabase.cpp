#include "platform/data/SqlDatabase.h"
#include "platform/data/SqlQuery.h"
#include "platform/sys/MessageDlg.h"
#include "platform/sys/PathGuard.h"
#include "platform/sys/TerminationSignals.h"
#include "platform/text/Win1252.h"
#include <QCoreApplication>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace kv {

QVariant databaseValue(const QVariant& value) {
    if (value.metaType().id() != QMetaType::QString) return value;
    const QString t = value.toString();
    const QString h = holdableInWin1252(t);
    return h.size() == t.size() && h.constData() == t.constData() ? value : QVariant(h);
}

QString sqlParam(const SqlParams& params, const QString& name, const QString& def) {
    for (const auto& [k, v] : params)
        if (k.compare(name, Qt::CaseInsensitive) == 0) return v;
    return def;
}

bool hasSqlParam(const SqlParams& params, const QString& name) {
    for (const auto& kv : params)
        if (kv.first.compare(name, Qt::CaseInsensitive) == 0) return true;
    return false;
}

void setSqlParam(SqlParams& params, const QString& name, const QString& value) {
    for (auto& kv : params)
        if (kv.first.compare(name, Qt::CaseInsensitive) == 0) {
            kv.second = value;
            return;
        }
    params.emplace_back(name, value);
}

SqlParams sqlParamsFromLines(const QStringList& lines) {
    SqlParams out;
    for (const QString& l : lines) {
        const qsizetype eq = l.indexOf(u'=');
        if (eq <= 0) continue;
        out.emplace_back(l.left(eq).trimmed(), l.mid(eq + 1));
    }
    return out;
}

namespace {
std::atomic<int> g_next{0};

// The process cannot open one more file: a failure then says nothing of the settings or the
// database (the driver's plugin, the settings file and the engine all need descriptors).
// Answers the system's error number then, 0 when a file can be opened.
int descriptorsExhausted() {
    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return 0;
    }
    const int e = errno;
    return e == EMFILE || e == ENFILE || e == ENOMEM ? e : 0;
}

LostConnectionHandler& lostHandler() {
    static LostConnectionHandler h;
    return h;
}

std::atomic<bool> g_lostPending{false};
std::atomic<quint64> g_lostMet{0};
// Connections being closed on this thread (their failures are not reported).
thread_local int t_closing = 0;

void showLostConnection(const QString& error) {
    MessageDlg(kMessaggioConnessioneInterrotta.arg(error), MsgType::Error, mbOK);
    g_lostPending = false;
}
} // namespace

LostConnectionHandler setLostConnectionHandler(LostConnectionHandler handler) {
    LostConnectionHandler old = std::move(lostHandler());
    lostHandler() = std::move(handler);
    return old;
}

quint64 lostConnectionsMet() { return g_lostMet.load(); }

void reportLostConnection(const QString& error) {
    if (t_closing > 0) return;
    ++g_lostMet;
    if (lostHandler()) {
        lostHandler()(error);
        return;
    }
    // One message for a burst of failing statements (a search runs several), shown from the
    // event loop rather than from inside the statement that failed.
    if (g_lostPending.exchange(true)) return;
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [error] { showLostConnection(error); }, Qt::QueuedConnection);
    else
        showLostConnection(error);
}

std::unique_ptr<fb::Statement> StatementCache::take(fb::Handle db, const QString& sql) {
    for (auto it = items_.rbegin(); it != items_.rend(); ++it)
        if (it->db == db && it->sql == sql) {
            std::unique_ptr<fb::Statement> st = std::move(it->st);
            items_.erase(std::next(it).base());
            return st;
        }
    return nullptr;
}

void StatementCache::keep(fb::Handle db, const QString& sql, std::unique_ptr<fb::Statement> st) {
    if (!db || !st || !st->prepared()) return;
    st->closeCursor();
    if (items_.size() >= kMax) items_.erase(items_.begin());
    items_.push_back({db, sql, std::move(st)});
}

void StatementCache::enter(SqlQuery* q) {
    std::lock_guard<std::mutex> l(queriesMutex_);
    queries_.push_back(q);
}

void StatementCache::leave(SqlQuery* q) {
    std::lock_guard<std::mutex> l(queriesMutex_);
    std::erase(queries_, q);
}

void StatementCache::endQueries() {
    std::vector<SqlQuery*> queries;
    {
        std::lock_guard<std::mutex> l(queriesMutex_);
        queries = queries_;
    }
    for (SqlQuery* q : queries) q->endOnAttachment();
}

SqlDatabase::SqlDatabase() : name_(QStringLiteral("kv_fb_%1").arg(++g_next)) {}

SqlDatabase::~SqlDatabase() {
    close();
    if (QSqlDatabase::contains(name_)) QSqlDatabase::removeDatabase(name_);
}

QSqlDatabase SqlDatabase::qt() const {
    return QSqlDatabase::database(name_, false);
}

bool SqlDatabase::open(const SqlParams& params) {
    // The client library takes SIGTERM and SIGINT at its first attach: the program's handler
    // comes back after every attempt, whatever its outcome.
    struct Riprendi {
        ~Riprendi() { TerminationSignals::reclaim(); }
    } riprendi;
    // However it failed, a process without a descriptor left failed for that.
    struct SenzaDescrittori {
        SqlDatabase& db;
        ~SenzaDescrittori() {
            if (db.failure_ != ConnectFailure::Other && db.failure_ != ConnectFailure::WrongSettings) return;
            if (const int e = descriptorsExhausted()) {
                db.failure_ = ConnectFailure::NoResources;
                db.attach_.failure = ConnectFailure::NoResources;
                db.lastError_ += QStringLiteral(" (") + QString::fromLocal8Bit(std::strerror(e)) + u')';
            }
        }
    } senzaDescrittori{*this};
    close();
    params_ = params;
    lastError_.clear();
    failure_ = ConnectFailure::Other;
    attach_ = {};
    attach_.failure = ConnectFailure::Other;
    attach_.fault = fb::EngineFault::Unknown;
    timedOut_ = false;
    server_.clear();
    embedded_ = isEmbedded(params);
    // Names reach the engine in UTF-8 whatever the process locale.
    fb::EngineCall call;
    QSqlDatabase db = QSqlDatabase::contains(name_) ? QSqlDatabase::database(name_, false)
                                                    : QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), name_);
    if (!db.isValid()) {
        lastError_ = QStringLiteral("Firebird driver (QIBASE) not available");
        attach_.fault = fb::EngineFault::Unavailable;
        return false;
    }
    const QString path = sqlParam(params, QStringLiteral("Database"));
    if (path.trimmed().isEmpty()) {
        lastError_ = QStringLiteral("No database named in the connection parameters");
        failure_ = ConnectFailure::WrongSettings;
        attach_.failure = failure_;
        attach_.fault = fb::EngineFault::None;
        attach_.wrong = fb::WrongSetting::NoDatabaseNamed;
        return false;
    }
    bool timeoutOk = false;
    timeout_ = sqlParam(params, QStringLiteral("ConnectTimeout")).trimmed().toInt(&timeoutOk);
    if (!timeoutOk || timeout_ <= 0) timeout_ = kDefaultConnectTimeout;
    const QString user = sqlParam(params, QStringLiteral("User_Name"), QStringLiteral("SYSDBA"));
    const QString password = sqlParam(params, QStringLiteral("Password"));
    db.setDatabaseName(path);
    db.setUserName(user);
    db.setPassword(password);
    db.setHostName(QString());
    db.setPort(-1);
    QString target = path; // the database as the client library is given it
    if (!embedded_) {
        QString server = sqlParam(params, QStringLiteral("Server")).trimmed();
        if (server.isEmpty()) server = QStringLiteral("localhost");
        int port = -1;
        const qsizetype slash = server.indexOf(u'/');
        if (slash > 0) {
            port = server.mid(slash + 1).toInt();
            server = server.left(slash);
        }
        const QString p = sqlParam(params, QStringLiteral("Port")).trimmed();
        if (!p.isEmpty()) port = p.toInt();
        db.setHostName(server);
        if (port > 0) db.setPort(port);
        server_ = port > 0 ? server + u'/' + QString::number(port) : server;
        target = server_ + u':' + path;
        // The driver waits as long as the client library's own setting (minutes) for a server
        // that accepts and never answers: the server is first tried with the timeout.
        const fb::AttachResult probe = fb::probeAttach(target, user, password, timeout_);
        if (!probe.ok) {
            lastError_ = probe.error;
            failure_ = probe.failure;
            attach_ = probe;
            timedOut_ = probe.timedOut;
            return false;
        }
    } else {
        // "host[/port]:path" without a protocol: the client library goes to that server.
        server_ = serverInPath(path);
    }
    db.setConnectOptions(QStringLiteral("ISC_DPB_LC_CTYPE=UTF8"));
    if (!db.open()) {
        lastError_ = sqlErrorText(db.lastError());
        // The driver gives only texts: the client library's codes tell why.
        if (embedded_) {
            const fb::AttachResult probe = fb::probeAttach(target, user, password, 0);
            if (!probe.ok) {
                failure_ = probe.failure;
                attach_ = probe;
            }
        }
        return false;
    }
    failure_ = ConnectFailure::None;
    attach_ = {};
    attach_.ok = true;
    fbDb_ = 0;
    fb::Handle attachment = 0;
    if (db.driver()) {
        const QVariant h = db.driver()->handle();
        // The driver hands out an isc_db_handle, which Qt names by its underlying type ("uint").
        if (h.isValid() &&
            (qstrcmp(h.typeName(), "isc_db_handle") == 0 || qstrcmp(h.typeName(), "uint") == 0 ||
             qstrcmp(h.typeName(), "unsigned int") == 0) &&
            h.metaType().sizeOf() == static_cast<qsizetype>(sizeof(fb::Handle)))
            attachment = *static_cast<const fb::Handle*>(h.constData());
    }
    if (!attachment) {
        // Every statement goes through the client library on this attachment.
        db.close();
        lastError_ = QStringLiteral("The Firebird driver gives no handle of its attachment");
        return false;
    }
    fbDb_ = attachment;
    // While it is open, nothing of the program replaces the database file or writes beside it:
    // the file registered is the one the engine opened, however the path spelled it (a relative
    // path is the engine's own to resolve).
    QStringList files;
    if (embedded_) {
        const QString opened = fb::attachedDatabaseFile(attachment);
        files << (opened.isEmpty() ? QFileInfo(path).absoluteFilePath() : opened);
    }
    if (QFileInfo(path).isAbsolute() && !files.contains(path)) files << path;
    if (!files.isEmpty()) setVitalPlaces(this, {{}, files, {}});
    return true;
}

QString SqlDatabase::serverInPath(const QString& path) {
    // A server's name is longer than one letter (a Windows drive) and the path does not begin
    // with a folder.
    const qsizetype colon = path.indexOf(u':');
    if (colon < 2 || path.startsWith(u'/')) return {};
    const QString server = path.left(colon).trimmed();
    return server.contains(u'\\') ? QString() : server;
}

bool SqlDatabase::openFile(const QString& path, const QString& user, const QString& password) {
    return open({{QStringLiteral("Database"), path}, {QStringLiteral("User_Name"), user},
                 {QStringLiteral("Password"), password}});
}

bool SqlDatabase::isOpen() const {
    return QSqlDatabase::contains(name_) && qt().isOpen();
}

void SqlDatabase::close() {
    clearVitalPlaces(this);
    // Cursors, their transactions and the statements are ended while the attachment is still
    // there: an attachment with a transaction running cannot be detached.
    ++t_closing;
    struct Fine {
        ~Fine() { --t_closing; }
    } fine;
    cache_->endQueries();
    cache_->clear();
    if (!QSqlDatabase::contains(name_)) return;
    QSqlDatabase db = qt();
    if (db.isOpen()) {
        fbTr_.reset(); // rolls back
        db.close();
    }
    fbTr_.reset();
    fbDb_ = 0;
    inTransaction_ = false;
}

bool SqlDatabase::answers() const {
    if (!isOpen()) return false;
    return fbDb_ ? fb::attachmentAnswers(fbDb_) : true;
}

bool SqlDatabase::exec(const QString& sql) {
    if (!isOpen()) {
        lastError_ = QStringLiteral("Database not open");
        return false;
    }
    cache_->clear(); // DDL would find the tables of kept statements in use
    if (fb::Handle* tr = fbTransaction()) return fb::executeImmediate(fbDb_, tr, sql, &lastError_);
    fb::Transaction own(fbDb_);
    if (!own.start()) {
        lastError_ = own.lastError();
        return false;
    }
    if (!fb::executeImmediate(fbDb_, own.handle(), sql, &lastError_)) return false; // rolled back
    if (!own.commit()) {
        lastError_ = own.lastError();
        return false;
    }
    return true;
}

bool SqlDatabase::transaction() {
    if (inTransaction_) return true;
    if (!fbDb_ || !isOpen()) {
        lastError_ = QStringLiteral("Database not open");
        return false;
    }
    auto tr = std::make_unique<fb::Transaction>(fbDb_);
    if (!tr->start()) {
        lastError_ = tr->lastError();
        return false;
    }
    fbTr_ = std::move(tr);
    inTransaction_ = true;
    return true;
}

bool SqlDatabase::commit() {
    if (!inTransaction_) return true;
    inTransaction_ = false;
    if (!fbTr_) return true;
    const bool ok = fbTr_->commit(); // rolled back when the commit fails
    if (!ok) lastError_ = fbTr_->lastError();
    fbTr_.reset();
    return ok;
}

bool SqlDatabase::rollback() {
    if (!inTransaction_) return true;
    inTransaction_ = false;
    if (!fbTr_) return true;
    const bool ok = fbTr_->rollback();
    if (!ok) lastError_ = fbTr_->lastError();
    fbTr_.reset();
    return ok;
}

} // namespace kv
