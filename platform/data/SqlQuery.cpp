#include "platform/data/SqlQuery.h"
#include "platform/data/WriteFaults.h"
#include <QMetaType>
#include <QSqlError>

namespace kv {

QString sqlErrorText(const QSqlError& e) {
    QString t = e.databaseText().trimmed();
    const QString d = e.driverText().trimmed();
    if (t.isEmpty()) return d;
    if (!d.isEmpty() && !t.contains(d)) t = d + QStringLiteral(": ") + t;
    return t.simplified();
}

namespace {
QString holder(const QString& name) {
    return name.startsWith(u':') ? name : QStringLiteral(":") + name;
}

// A plain SELECT/INSERT/UPDATE/DELETE (what a kept statement may stand beside): anything else
// may change the structure of the database.
bool plainDml(const QString& sql) {
    int i = 0;
    while (i < sql.size() && (sql[i].isSpace() || sql[i] == u'(')) ++i;
    int j = i;
    while (j < sql.size() && sql[j].isLetter()) ++j;
    const QStringView w = QStringView(sql).mid(i, j - i);
    for (const char* k : {"SELECT", "INSERT", "UPDATE", "DELETE", "WITH", "MERGE"})
        if (w.compare(QLatin1String(k), Qt::CaseInsensitive) == 0) return true;
    return false;
}
} // namespace

SqlQuery::SqlQuery(SqlDatabase& db, const QString& sql) : db_(&db), sql_(sql), cache_(db.statementCache()) {
    db.statementCache()->enter(this);
}

SqlQuery::~SqlQuery() {
    // A query that outlives its connection has nothing left on the attachment: the connection
    // ended it when it closed.
    if (const std::shared_ptr<StatementCache> c = cache_.lock()) c->leave(this);
    close();
    releaseNative();
}

void SqlQuery::endOnAttachment() {
    close();
    fb_.reset();
    fbReused_ = false;
    fbDb_ = 0;
}

void SqlQuery::releaseNative() {
    if (!fb_) return;
    // Kept only while the connection lives and is still on the attachment it was prepared on.
    if (const std::shared_ptr<StatementCache> c = cache_.lock())
        if (fbDb_ && fbDb_ == db_->fbHandle()) c->keep(fbDb_, sql_, std::move(fb_));
    fb_.reset();
    fbReused_ = false;
}

void SqlQuery::setSql(const QString& sql) {
    close();
    if (sql != sql_) releaseNative();
    sql_ = sql;
    binds_.clear();
}

void SqlQuery::bindValue(const QString& name, const QVariant& value) {
    const QString h = holder(name);
    for (auto& b : binds_)
        if (b.first.compare(h, Qt::CaseInsensitive) == 0) {
            b.second = databaseValue(value);
            return;
        }
    binds_.emplace_back(h, databaseValue(value));
}

QVariant SqlQuery::boundValue(const QString& name) const {
    const QString h = holder(name);
    for (const auto& b : binds_)
        if (b.first.compare(h, Qt::CaseInsensitive) == 0) return b.second;
    return {};
}

void SqlQuery::clearBindings() { binds_.clear(); }

QVariant SqlQuery::normalise(const QVariant& v, int index) const {
    if (v.isNull()) return {};
    const FieldDef& f = fields_[static_cast<size_t>(index)];
    if (f.type == FieldType::Memo && v.metaType().id() == QMetaType::QByteArray)
        return QString::fromUtf8(v.toByteArray());
    // CHAR(n) comes padded to its size in bytes: keep its n characters.
    if (fixed_[static_cast<size_t>(index)] && f.size > 0) {
        const QString t = v.toString();
        if (t.size() > f.size) return t.left(f.size);
    }
    return v;
}

bool SqlQuery::open() {
    close();
    lastError_.clear();
    failed_ = false;
    rowValueError_ = false;
    if (!db_->isOpen()) return failNative(QStringLiteral("Database not open"));
    if (!db_->fbHandle()) return failNative(QStringLiteral("The connection has no attachment of the client library"));
    return nativeOutcome(openNative());
}

bool SqlQuery::exec() {
    close();
    lastError_.clear();
    failed_ = false;
    rowValueError_ = false;
    rowsAffected_ = -1;
    if (!db_->isOpen()) return failNative(QStringLiteral("Database not open"));
    if (!db_->fbHandle()) return failNative(QStringLiteral("The connection has no attachment of the client library"));
    // A write fault armed for tests (WriteFaults.h) fails the statement as the server would.
    if (writefaults::armed())
        if (const writefaults::Fault f = writefaults::take(writefaults::tableOf(sql_))) {
            failNative(f.text);
            rowValueError_ = rowValueError(f.codes);
            return false;
        }
    return nativeOutcome(execNative());
}

void SqlQuery::close() {
    if (fb_) fb_->closeCursor();
    if (fbTr_) {
        fbTr_->commit();
        fbTr_.reset();
    }
    open_ = false;
    eof_ = true;
    pos_ = -1;
    count_ = -1;
    ++moves_;
    ++openings_;
}

void SqlQuery::failCursor(const QString& text) const {
    failed_ = true;
    lastError_ = text;
    db_->setLastError(text);
}

bool SqlQuery::first() {
    if (!open_) return false;
    if (pos_ == 0 && !eof_ && !failed_) return true;
    // Forward-only cursor: run the statement again.
    const int known = count_;
    if (!open()) return false;
    if (known >= 0) count_ = known;
    return !eof_;
}

bool SqlQuery::next() {
    if (!open_ || eof_) return false;
    ++moves_;
    if (!failed_) {
        const int r = fb_->fetch();
        if (r == 1) {
            ++pos_;
            return true;
        }
        if (r == 0) {
            count_ = pos_ + 1;
            eof_ = true;
            return false;
        }
        failCursor(fb_->lastError());
    }
    // The rows end here with the error (a failed fetch, a value that could not be read): the
    // count stays unknown and the cursor is closed.
    fb_->closeCursor();
    eof_ = true;
    pos_ = -1;
    return false;
}

bool SqlQuery::isEmpty() {
    if (!open_) return true;
    if (!eof_ || pos_ > 0) return false;
    return recordCount() == 0;
}

int SqlQuery::recordCount() {
    if (!open_) return 0;
    if (count_ >= 0) return count_;
    // The rows counted by a statement of their own, in the cursor's transaction.
    fb::Handle* tr = db_->fbTransaction();
    if (!tr && fbTr_) tr = fbTr_->handle();
    if (!tr || !fbDb_) {
        failCursor(QStringLiteral("The rows cannot be counted outside the cursor's transaction"));
        return pos_ + 1;
    }
    fb::Statement c(fbDb_);
    if (!c.prepare(tr, sql_)) {
        failCursor(c.lastError());
        return pos_ + 1;
    }
    bindNative(c);
    if (!c.execute(tr)) {
        failCursor(c.lastError());
        return pos_ + 1;
    }
    int n = 0;
    int r = 0;
    while ((r = c.fetch()) == 1) ++n;
    if (r < 0) {
        failCursor(c.lastError());
        return pos_ + 1;
    }
    count_ = n;
    return n;
}

QVariant SqlQuery::value(int index) const {
    if (!open_ || eof_ || index < 0 || index >= fieldCount()) return {};
    QVariant v = fb_->value(index);
    if (fb_->valueError()) {
        failCursor(fb_->valueErrorText());
        return {};
    }
    return normalise(v, index);
}

// ---- straight through the client library --------------------------------------------------

bool SqlQuery::nativeOutcome(bool ok) {
    // The statement's status codes tell what the failure was about, when the failure is its own.
    if (!ok) rowValueError_ = fb_ && !lastError_.isEmpty() && fb_->lastError() == lastError_ && rowValueError(fb_->errorCodes());
    return ok;
}

bool SqlQuery::failNative(const QString& text) {
    failed_ = true;
    lastError_ = text;
    db_->setLastError(text);
    if (fb_) fb_->closeCursor();
    fbTr_.reset(); // rolls back
    return false;
}

bool SqlQuery::prepareNative(fb::Handle* tr) {
    if (fb_ && fb_->prepared() && fbDb_ == db_->fbHandle()) return true;
    fbDb_ = db_->fbHandle();
    fbReused_ = false;
    if (const std::shared_ptr<StatementCache> c = cache_.lock()) {
        if (!plainDml(sql_)) c->clear();
        else if ((fb_ = c->take(fbDb_, sql_))) {
            fbReused_ = true;
            return true;
        }
    }
    fb_ = std::make_unique<fb::Statement>(fbDb_);
    if (fb_->prepare(tr, sql_)) return true;
    lastError_ = fb_->lastError();
    fb_.reset();
    return false;
}

bool SqlQuery::executeNative(fb::Handle* tr) {
    bindNative(*fb_);
    if (fb_->execute(tr)) {
        fbReused_ = false;
        return true;
    }
    if (!fbReused_) return false;
    // A statement kept from earlier may have gone stale (its tables changed by another
    // connection): prepared again, it runs once more (a failed statement changed nothing).
    fb_ = std::make_unique<fb::Statement>(fbDb_);
    fbReused_ = false;
    if (!fb_->prepare(tr, sql_)) return false;
    bindNative(*fb_);
    return fb_->execute(tr);
}

void SqlQuery::bindNative(fb::Statement& st) const {
    const QStringList& names = st.paramNames();
    for (int i = 0; i < st.paramCount(); ++i) {
        // An unbound name is NULL; bound names missing from the statement are left out.
        QVariant v;
        for (const auto& [name, value] : binds_)
            if (QStringView(name).mid(1).compare(names[i], Qt::CaseInsensitive) == 0) {
                v = value;
                break;
            }
        st.setValue(i, v);
    }
}

void SqlQuery::takeFieldsNative() {
    fields_.clear();
    fixed_.clear();
    for (const fb::Column& c : fb_->columns()) {
        FieldDef d;
        d.name = c.name.toUpper();
        // Text lengths come in bytes of UTF-8: 4 bytes a character.
        const int chars = c.length > 0 ? (c.length + 3) / 4 : 0;
        switch (c.type) {
        case 448: case 452: // VARCHAR, CHAR
            d.type = FieldType::String;
            d.size = chars;
            break;
        case 500: case 496: // SMALLINT, INTEGER (NUMERIC/DECIMAL with a scale as money)
            d.type = c.scale < 0 ? FieldType::Money : FieldType::Integer;
            break;
        case 580: // BIGINT
            d.type = c.scale < 0 ? FieldType::Money : FieldType::LargeInt;
            break;
        case 482: case 480: d.type = FieldType::Float; break;
        case 570: d.type = FieldType::Date; break;
        case 560: case 510: d.type = FieldType::DateTime; break;
        case 32764: d.type = FieldType::Boolean; break;
        case 520: d.type = c.subType == 1 ? FieldType::Memo : FieldType::Blob; break;
        default:
            d.type = FieldType::String;
            d.size = chars;
        }
        d.required = !c.nullable;
        fields_.push_back(d);
        fixed_.push_back(c.type == 452);
    }
}

bool SqlQuery::openNative() {
    fb::Handle* tr = db_->fbTransaction();
    if (!tr) {
        // A plain select reads in a read-only transaction; anything else (a procedure's
        // row) in one that may write.
        fbTr_ = std::make_unique<fb::Transaction>(db_->fbHandle());
        if (!fbTr_->start(true)) return failNative(fbTr_->lastError());
        tr = fbTr_->handle();
    }
    if (!prepareNative(tr)) return failNative(lastError_);
    if (!fb_->hasRows()) return failNative(QStringLiteral("The statement returns no rows"));
    if (fbTr_ && !fb_->isPlainSelect()) {
        fbTr_->commit();
        if (!fbTr_->start(false)) return failNative(fbTr_->lastError());
        tr = fbTr_->handle();
    }
    if (!executeNative(tr)) return failNative(fb_->lastError());
    takeFieldsNative();
    open_ = true;
    ++moves_;
    pos_ = -1;
    const int r = fb_->fetch();
    if (r < 0) {
        open_ = false;
        return failNative(fb_->lastError());
    }
    eof_ = r == 0;
    if (!eof_) pos_ = 0;
    else count_ = 0;
    return true;
}

bool SqlQuery::execNative() {
    fb::Handle* tr = db_->fbTransaction();
    std::unique_ptr<fb::Transaction> own;
    if (!tr) {
        own = std::make_unique<fb::Transaction>(db_->fbHandle());
        if (!own->start()) return failNative(own->lastError());
        tr = own->handle();
    }
    if (!prepareNative(tr)) return failNative(lastError_);
    if (!executeNative(tr)) return failNative(fb_->lastError()); // `own` rolls back
    rowsAffected_ = fb_->rowsAffected();
    fb_->closeCursor();
    if (own && !own->commit()) return failNative(own->lastError());
    return true;
}

} // namespace kv
