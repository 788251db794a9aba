#include "platform/data/SqlQuery.h"
#include <QMetaType>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>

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
} // namespace

SqlQuery::SqlQuery(SqlDatabase& db, const QString& sql) : db_(&db), sql_(sql) {}

SqlQuery::~SqlQuery() = default;

void SqlQuery::setSql(const QString& sql) {
    close();
    sql_ = sql;
    binds_.clear();
}

void SqlQuery::bindValue(const QString& name, const QVariant& value) {
    const QString h = holder(name);
    for (auto& b : binds_)
        if (b.first.compare(h, Qt::CaseInsensitive) == 0) {
            b.second = value;
            return;
        }
    binds_.emplace_back(h, value);
}

QVariant SqlQuery::boundValue(const QString& name) const {
    const QString h = holder(name);
    for (const auto& b : binds_)
        if (b.first.compare(h, Qt::CaseInsensitive) == 0) return b.second;
    return {};
}

void SqlQuery::clearBindings() { binds_.clear(); }

bool SqlQuery::run(QSqlQuery& q, bool forward) {
    q.setForwardOnly(forward);
    q.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
    if (!q.prepare(sql_)) {
        lastError_ = sqlErrorText(q.lastError());
        db_->setLastError(lastError_);
        return false;
    }
    for (const auto& [name, v] : binds_) {
        // A name not in the statement is ignored, as the query would not take it.
        if (sql_.contains(name, Qt::CaseInsensitive)) q.bindValue(name, v);
    }
    if (!q.exec()) {
        lastError_ = sqlErrorText(q.lastError());
        db_->setLastError(lastError_);
        return false;
    }
    return true;
}

void SqlQuery::takeFields(const QSqlQuery& q) {
    fields_.clear();
    fixed_.clear();
    const QSqlRecord rec = q.record();
    for (int i = 0; i < rec.count(); ++i) {
        const QSqlField f = rec.field(i);
        FieldDef d;
        d.name = f.name().toUpper();
        const int id = f.metaType().id();
        switch (id) {
        case QMetaType::QString:
            d.type = FieldType::String;
            // QIBASE gives the byte length of the UTF-8 description: 4 bytes a character.
            d.size = f.length() > 0 ? (f.length() + 3) / 4 : 0;
            break;
        case QMetaType::Int:
        case QMetaType::Short:
        case QMetaType::UInt:
            d.type = FieldType::Integer;
            break;
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            d.type = FieldType::LargeInt;
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            d.type = f.precision() > 0 ? FieldType::Money : FieldType::Float;
            break;
        case QMetaType::QDate:
            d.type = FieldType::Date;
            break;
        case QMetaType::QDateTime:
        case QMetaType::QTime:
            d.type = FieldType::DateTime;
            break;
        case QMetaType::Bool:
            d.type = FieldType::Boolean;
            break;
        case QMetaType::QByteArray:
            // A blob (SQL type 520): text blobs carry their character set, byte blobs none.
            d.type = (f.typeID() & ~1) == 520 && f.precision() > 0 ? FieldType::Memo : FieldType::Blob;
            break;
        default:
            d.type = FieldType::String;
            d.size = f.length() > 0 ? (f.length() + 3) / 4 : 0;
        }
        d.required = f.requiredStatus() == QSqlField::Required;
        fields_.push_back(d);
        fixed_.push_back(d.type == FieldType::String && (f.typeID() & ~1) == 452); // CHAR(n)
    }
}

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
    if (!db_->isOpen()) {
        lastError_ = QStringLiteral("Database not open");
        return false;
    }
    q_ = std::make_unique<QSqlQuery>(db_->qt());
    if (!run(*q_, true)) {
        q_.reset();
        return false;
    }
    if (!q_->isSelect()) {
        lastError_ = QStringLiteral("The statement returns no rows");
        q_.reset();
        return false;
    }
    takeFields(*q_);
    open_ = true;
    pos_ = -1;
    eof_ = !q_->next();
    if (!eof_) pos_ = 0;
    else count_ = 0;
    return true;
}

bool SqlQuery::exec() {
    close();
    lastError_.clear();
    rowsAffected_ = -1;
    if (!db_->isOpen()) {
        lastError_ = QStringLiteral("Database not open");
        return false;
    }
    QSqlQuery q(db_->qt());
    if (!run(q, true)) return false;
    rowsAffected_ = q.numRowsAffected();
    return true;
}

void SqlQuery::close() {
    if (q_) {
        q_->finish();
        q_.reset();
    }
    open_ = false;
    eof_ = true;
    pos_ = -1;
    count_ = -1;
}

bool SqlQuery::first() {
    if (!open_) return false;
    if (pos_ == 0 && !eof_) return true;
    // Forward-only cursor: run the statement again.
    const int known = count_;
    if (!open()) return false;
    if (known >= 0) count_ = known;
    return !eof_;
}

bool SqlQuery::next() {
    if (!open_ || eof_) return false;
    if (q_->next()) {
        ++pos_;
        return true;
    }
    count_ = pos_ + 1;
    eof_ = true;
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
    QSqlQuery q(db_->qt());
    if (!run(q, true)) return pos_ + 1;
    int n = 0;
    while (q.next()) ++n;
    count_ = n;
    return n;
}

QVariant SqlQuery::value(int index) const {
    if (!open_ || eof_ || index < 0 || index >= fieldCount()) return {};
    return normalise(q_->value(index), index);
}

} // namespace kv
