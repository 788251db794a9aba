/*
 * Converts values into the form of a MemTable field type and compares them, accepting Italian as
 * well as C and ISO forms of numbers and dates. It also copies chosen rows of a MemTable into a
 * private in-memory SQLite table named DATASET, so that SQL can run over them. Db opens the
 * database and replaces upper and lower with versions that handle every letter. createDataset then
 * makes the table with one column per field, and loadRows fills it, binding each cell through
 * bindValue. columnValue reads result cells back as QVariant; they come back in SQLite's own
 * types, so convertTo is needed to return them to a field's type.
 */
#include "platform/data/SqlEngine.h"

#include "platform/data/MemTable.h"
#include "platform/text/ItFormat.h"

#include <QByteArray>
#include <cmath>
#include <limits>
#include <sqlite3.h>

namespace kv::sqlengine {

namespace {

// Throws invalid_argument naming the field and the value. Being noreturn lets the switch cases in
// convertTo end with it without falling into the next case.
[[noreturn]] void bad(const FieldDef& f, const QVariant& v) {
    throw std::invalid_argument(
        QStringLiteral("Valore non valido per il campo %1: '%2'").arg(f.name, v.toString()).toStdString());
}

bool isIntType(int id) {
    return id == QMetaType::Int || id == QMetaType::LongLong || id == QMetaType::UInt ||
           id == QMetaType::ULongLong || id == QMetaType::Short || id == QMetaType::UShort ||
           id == QMetaType::Long || id == QMetaType::ULong || id == QMetaType::Char ||
           id == QMetaType::SChar || id == QMetaType::UChar;
}
bool isFloatType(int id) { return id == QMetaType::Double || id == QMetaType::Float; }

// Whole numbers below 1e15 in magnitude are written without decimals, so 3.0 gives "3". Other
// numbers use 15 significant digits with a decimal comma, so 2.5 gives "2,5". The bound keeps the
// cast within qlonglong.
QString numberText(double d) {
    if (d == std::floor(d) && std::fabs(d) < 1e15) return QString::number(static_cast<qlonglong>(d));
    return QString::number(d, 'g', 15).replace('.', ',');
}

// A text to a number: the C form first, then the Italian one.
bool textToDouble(const QString& t, double& out) {
    // The C form is tried first, so "1.5" is read directly; text the C parser rejects goes to
    // it::parseNumber.
    bool ok = false;
    out = t.toDouble(&ok);
    if (ok) return true;
    out = it::parseNumber(t, &ok);
    return ok;
}

// Tries ISO with milliseconds, then three fixed yyyy-MM-dd layouts, then an ISO date alone at
// midnight, and finally an it::parseDate date with an optional time. An invalid QDateTime means
// nothing matched.
QDateTime textToDateTime(const QString& s) {
    QDateTime dt = QDateTime::fromString(s, Qt::ISODateWithMs);
    if (!dt.isValid()) dt = QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    if (!dt.isValid()) dt = QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!dt.isValid()) dt = QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd HH:mm"));
    if (!dt.isValid()) {
        QDate d = QDate::fromString(s, Qt::ISODate);
        if (d.isValid()) return QDateTime(d, QTime(0, 0));
    }
    if (!dt.isValid()) {
        // dd/MM/yyyy [HH:mm[:ss]]
        const int sp = s.indexOf(' ');
        // The date and the time are split at the first space; with no space the whole text is the
        // date and the time is midnight.
        QDate d = it::parseDate(sp < 0 ? s : s.left(sp));
        if (d.isValid()) {
            QTime t(0, 0);
            if (sp >= 0) {
                QString ts = s.mid(sp + 1).trimmed();
                t = QTime::fromString(ts, QStringLiteral("HH:mm:ss"));
                if (!t.isValid()) t = QTime::fromString(ts, QStringLiteral("H:mm"));
                // A time part that is present but unreadable fails the whole text, instead of
                // quietly giving the date at midnight.
                if (!t.isValid()) return {};
            }
            dt = QDateTime(d, t);
        }
    }
    return dt;
}

// Milliseconds are written only when they are nonzero, so whole-second values bind as "yyyy-MM-dd
// HH:mm:ss".
QString dateTimeIso(const QDateTime& dt) {
    return dt.time().msec() ? dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))
                            : dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace

// A null or invalid value becomes null, and so does empty or blank text for non-text fields. A
// value the field cannot hold throws through bad(). A value already in the field's exact form is
// returned unchanged.
QVariant convertTo(const FieldDef& f, const QVariant& v) {
    if (!v.isValid() || v.isNull()) return {};
    const int id = v.typeId();
    // Values already in the field's form pass as they are.
    switch (f.type) {
    case FieldType::String:
        // A size of zero or less means no length limit.
        if (id == QMetaType::QString &&
            (f.size <= 0 || static_cast<const QString*>(v.constData())->size() <= f.size))
            return v;
        break;
    case FieldType::Memo:
        if (id == QMetaType::QString) return v;
        break;
    case FieldType::Integer:
        if (id == QMetaType::Int) return v;
        break;
    case FieldType::LargeInt:
        if (id == QMetaType::LongLong) return v;
        break;
    default: break;
    }
    switch (f.type) {
    case FieldType::String:
    case FieldType::Memo: {
        QString s;
        if (id == QMetaType::QString) s = v.toString();
        else if (id == QMetaType::QDate) s = it::formatDate(v.toDate());
        else if (id == QMetaType::QDateTime) s = it::formatDateTime(v.toDateTime());
        else if (isFloatType(id)) s = numberText(v.toDouble());
        else if (id == QMetaType::Bool) s = v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
        else if (id == QMetaType::QByteArray) s = QString::fromUtf8(v.toByteArray());
        else s = v.toString();
        // Over-long text is truncated instead of rejected: "abcdef" into a String of size 4
        // becomes "abcd".
        if (f.type == FieldType::String && f.size > 0 && s.size() > f.size) s.truncate(f.size);
        return s;
    }
    case FieldType::Integer:
    case FieldType::LargeInt: {
        qlonglong n = 0;
        if (isIntType(id)) {
            bool ok = false;
            n = v.toLongLong(&ok);
            // Fails when toLongLong reports the integer could not be converted.
            if (!ok) bad(f, v);
        } else if (isFloatType(id)) {
            double d = v.toDouble();
            // The 9.2e18 bound keeps llround within the range of qlonglong; NaN and infinities are
            // rejected too.
            if (!std::isfinite(d) || std::fabs(d) > 9.2e18) bad(f, v);
            // llround rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
            n = std::llround(d);
        } else if (id == QMetaType::Bool) {
            n = v.toBool() ? 1 : 0;
        } else if (id == QMetaType::QString || id == QMetaType::QByteArray) {
            QString t = v.toString().trimmed();
            if (t.isEmpty()) return {};
            bool ok = false;
            n = t.toLongLong(&ok);
            if (!ok) bad(f, v);
        } else {
            bad(f, v);
        }
        if (f.type == FieldType::Integer) {
            // Integer is 32-bit: 3000000000 is rejected instead of wrapping.
            if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max()) bad(f, v);
            return QVariant(static_cast<int>(n));
        }
        return QVariant(n);
    }
    case FieldType::Float:
    case FieldType::Money: {
        if (id == QMetaType::Double) return v;
        if (isIntType(id) || isFloatType(id)) return QVariant(v.toDouble());
        if (id == QMetaType::Bool) return QVariant(v.toBool() ? 1.0 : 0.0);
        if (id == QMetaType::QString || id == QMetaType::QByteArray) {
            QString t = v.toString().trimmed();
            if (t.isEmpty()) return {};
            double d = 0;
            if (!textToDouble(t, d)) bad(f, v);
            return QVariant(d);
        }
        bad(f, v);
    }
    case FieldType::Date: {
        if (id == QMetaType::QDate) return v.toDate().isValid() ? v : QVariant();
        if (id == QMetaType::QDateTime) {
            QDate d = v.toDateTime().date();
            return d.isValid() ? QVariant(d) : QVariant();
        }
        if (id == QMetaType::QString || id == QMetaType::QByteArray) {
            QString t = v.toString().trimmed();
            if (t.isEmpty()) return {};
            // The first ten characters are tried as an ISO date, so an ISO timestamp gives its
            // date; anything else goes through textToDateTime.
            QDate d = QDate::fromString(t.left(10), Qt::ISODate);
            if (!d.isValid()) d = textToDateTime(t).date();
            if (!d.isValid()) bad(f, v);
            return d;
        }
        // Numbers are read as serial dates through it::fromSerialDate.
        if (isIntType(id) || isFloatType(id)) return it::fromSerialDate(v.toDouble());
        bad(f, v);
    }
    case FieldType::DateTime: {
        if (id == QMetaType::QDateTime) return v.toDateTime().isValid() ? v : QVariant();
        if (id == QMetaType::QDate) {
            QDate d = v.toDate();
            return d.isValid() ? QVariant(QDateTime(d, QTime(0, 0))) : QVariant();
        }
        if (id == QMetaType::QString || id == QMetaType::QByteArray) {
            QString t = v.toString().trimmed();
            if (t.isEmpty()) return {};
            QDateTime dt = textToDateTime(t);
            if (!dt.isValid()) bad(f, v);
            return dt;
        }
        if (isIntType(id) || isFloatType(id)) {
            double s = v.toDouble();
            QDate d = it::fromSerialDate(std::floor(s));
            // The fraction of the day becomes milliseconds: 0.5 adds 43200000 ms, which is 12:00.
            return QDateTime(d, QTime(0, 0)).addMSecs(std::llround((s - std::floor(s)) * 86400000.0));
        }
        bad(f, v);
    }
    case FieldType::Boolean: {
        if (id == QMetaType::Bool) return v;
        // Any nonzero number is true.
        if (isIntType(id) || isFloatType(id)) return QVariant(v.toDouble() != 0.0);
        if (id == QMetaType::QString || id == QMetaType::QByteArray) {
            QString t = v.toString().trimmed().toUpper();
            if (t.isEmpty()) return {};
            // Italian (S, SI) and English (Y, T, TRUE) forms and 1 are true; their counterparts
            // and 0 are false. Any other text falls through to bad().
            if (t == "S" || t == "SI" || t == "Y" || t == "T" || t == "TRUE" || t == "1") return true;
            if (t == "N" || t == "NO" || t == "F" || t == "FALSE" || t == "0") return false;
        }
        bad(f, v);
    }
    case FieldType::Blob:
        if (id == QMetaType::QByteArray) return v;
        // Text becomes its UTF-8 bytes.
        if (id == QMetaType::QString) return v.toString().toUtf8();
        bad(f, v);
    }
    // Reached only for a field type not handled above; the value is returned unconverted.
    return v;
}

// A stored null matches only a null or invalid wanted value. Otherwise the wanted value is
// converted to the field's type first, and a conversion error means "not the same". Text is
// compared with or without case as `ci` says. Numbers are compared as doubles, so 1 and 1.0 match.
bool sameValue(const FieldDef& f, const QVariant& stored, const QVariant& wanted, bool ci) {
    const bool wantedNull = !wanted.isValid() || wanted.isNull();
    if (stored.isNull()) return wantedNull;
    if (wantedNull) return false;
    QVariant w;
    try {
        w = convertTo(f, wanted);
    } catch (const std::exception&) {
        return false;
    }
    // For example, empty text converts to null for a number field, and null never matches a stored
    // value that is not null.
    if (w.isNull()) return false;
    if (isTextual(f.type))
        return stored.toString().compare(w.toString(), ci ? Qt::CaseInsensitive : Qt::CaseSensitive) == 0;
    if (isNumeric(f.type)) return stored.toDouble() == w.toDouble();
    return stored == w;
}

int compareValues(const FieldDef& f, const QVariant& a, const QVariant& b) {
    const bool an = a.isNull(), bn = b.isNull();
    // Nulls sort before every other value, and two nulls are equal.
    if (an || bn) return an == bn ? 0 : (an ? -1 : 1);
    switch (f.type) {
    case FieldType::String:
    // QString::compare gives any negative or positive number, not only -1 and 1, so callers should
    // test the sign.
    case FieldType::Memo: return a.toString().compare(b.toString());
    case FieldType::Integer:
    case FieldType::LargeInt: {
        qlonglong x = a.toLongLong(), y = b.toLongLong();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    case FieldType::Float:
    case FieldType::Money: {
        double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    case FieldType::Date: {
        QDate x = a.toDate(), y = b.toDate();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    case FieldType::DateTime: {
        QDateTime x = a.toDateTime(), y = b.toDateTime();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    // false sorts before true: false against true gives -1.
    case FieldType::Boolean: return int(a.toBool()) - int(b.toBool());
    case FieldType::Blob: return a.toByteArray().compare(b.toByteArray());
    }
    return 0;
}

// --- SQLite ---

namespace {
// UPPER and LOWER for every letter, not only the ASCII ones ("è" and "È" meet).
void caseFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    // NULL in gives NULL out, as with SQLite's built-in functions; a wrong argument count gives
    // NULL as well.
    if (argc != 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const QString t = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])),
                                        sqlite3_value_bytes(argv[0]));
    // Non-null user data selects upper case; lower is registered with nullptr.
    const QByteArray r = (sqlite3_user_data(ctx) ? t.toUpper() : t.toLower()).toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the text, because r is freed when the function returns.
    sqlite3_result_text(ctx, r.constData(), int(r.size()), SQLITE_TRANSIENT);
}
} // namespace

Db::Db() {
    // Each Db is a separate in-memory database. SQLITE_OPEN_NOMUTEX means one Db must not be used
    // by two threads at once.
    if (sqlite3_open_v2(":memory:", &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
        QString e = db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QStringLiteral("sqlite");
        if (db_) sqlite3_close(db_);
        db_ = nullptr;
        throw SqlError(e.toStdString());
    }
    // Static so the pointer stays valid for as long as the function stays registered; only whether
    // it is null is read.
    static int upper = 1;
    // Registered under the built-in names, so every upper() and lower() in statements on this Db
    // uses caseFunction.
    sqlite3_create_function(db_, "upper", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, &upper, caseFunction, nullptr, nullptr);
    sqlite3_create_function(db_, "lower", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, caseFunction, nullptr, nullptr);
}

Db::~Db() {
    if (db_) sqlite3_close_v2(db_);
}

void Db::exec(const char* sql) {
    char* err = nullptr;
    // Failures throw SqlError with SQLite's message, or "sqlite" when there is none; the message
    // buffer is freed first.
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::string m = err ? err : "sqlite";
        sqlite3_free(err);
        throw SqlError(m);
    }
}

QString Db::lastError() const { return QString::fromUtf8(sqlite3_errmsg(db_)); }

Stmt::Stmt(Db& db, const QString& sql) {
    QByteArray u = sql.toUtf8();
    // On a failed prepare the handle is finalized and set to null, so the destructor does not
    // finalize it a second time.
    if (sqlite3_prepare_v2(db.handle(), u.constData(), int(u.size()), &s_, nullptr) != SQLITE_OK) {
        std::string m = sqlite3_errmsg(db.handle());
        if (s_) sqlite3_finalize(s_);
        s_ = nullptr;
        throw SqlError(m);
    }
}

Stmt::~Stmt() {
    if (s_) sqlite3_finalize(s_);
}

QString quoteIdent(const QString& name) {
    QString n = name;
    // Embedded double quotes are doubled: a"b becomes "a""b".
    n.replace('"', QStringLiteral("\"\""));
    return '"' + n + '"';
}

// Booleans are stored as INTEGER 0/1. Dates and everything not listed are stored as TEXT;
// bindValue writes dates as ISO text, so they sort in date order as text.
static const char* declType(FieldType t) {
    switch (t) {
    case FieldType::Integer:
    case FieldType::LargeInt:
    case FieldType::Boolean: return "INTEGER";
    case FieldType::Float:
    case FieldType::Money: return "REAL";
    case FieldType::Blob: return "BLOB";
    default: return "TEXT";
    }
}

void createDataset(Db& db, const std::vector<FieldDef>& fields) {
    QString sql = QStringLiteral("CREATE TABLE DATASET (");
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i) sql += QStringLiteral(", ");
        sql += quoteIdent(fields[i].name) + ' ' + QLatin1String(declType(fields[i].type));
    }
    // SQLite refuses a table without columns, so a field list with no fields gets a placeholder
    // column.
    if (fields.empty()) sql += QStringLiteral("\"__KV_EMPTY\" TEXT");
    sql += ')';
    db.exec(sql.toUtf8().constData());
}

// The rowid is set to 1, 2, 3… in the order of storedRows, so rowid k is the k-th entry given. All
// rows go in one transaction, which is rolled back and the error rethrown when any insert fails.
void loadRows(Db& db, const MemTable& table, const std::vector<int>& storedRows) {
    const int n = table.fieldCount();
    // Nothing is prepared and no transaction is begun for an empty list.
    if (storedRows.empty()) return;
    QString sql = QStringLiteral("INSERT INTO DATASET (rowid");
    for (int i = 0; i < n; ++i) sql += QStringLiteral(", ") + quoteIdent(table.field(i).name);
    sql += QStringLiteral(") VALUES (?");
    for (int i = 0; i < n; ++i) sql += QStringLiteral(", ?");
    sql += ')';
    db.exec("BEGIN");
    try {
        Stmt ins(db, sql);
        sqlite3_stmt* s = ins.get();
        qint64 rid = 0;
        for (int r : storedRows) {
            sqlite3_bind_int64(s, 1, ++rid);
            for (int i = 0; i < n; ++i) bindValue(s, i + 2, table.storedValue(r, i));
            if (sqlite3_step(s) != SQLITE_DONE) throw SqlError(db.lastError().toStdString());
            // The statement is reset to be reused for the next row; each new row's bindings
            // replace the previous ones.
            sqlite3_reset(s);
        }
    } catch (...) {
        db.exec("ROLLBACK");
        throw;
    }
    db.exec("COMMIT");
}

void bindValue(sqlite3_stmt* s, int index, const QVariant& v) {
    if (!v.isValid() || v.isNull()) {
        sqlite3_bind_null(s, index);
        return;
    }
    const int id = v.typeId();
    // Floating types are tested before integers, so a double is never truncated to int64.
    if (id == QMetaType::Double || id == QMetaType::Float) {
        sqlite3_bind_double(s, index, v.toDouble());
    } else if (isIntType(id)) {
        sqlite3_bind_int64(s, index, v.toLongLong());
    } else if (id == QMetaType::Bool) {
        sqlite3_bind_int(s, index, v.toBool() ? 1 : 0);
    } else if (id == QMetaType::QDate) {
        QByteArray t = v.toDate().toString(Qt::ISODate).toUtf8();
        sqlite3_bind_text(s, index, t.constData(), int(t.size()), SQLITE_TRANSIENT);
    } else if (id == QMetaType::QDateTime) {
        QByteArray t = dateTimeIso(v.toDateTime()).toUtf8();
        sqlite3_bind_text(s, index, t.constData(), int(t.size()), SQLITE_TRANSIENT);
    } else if (id == QMetaType::QByteArray) {
        QByteArray b = v.toByteArray();
        sqlite3_bind_blob(s, index, b.constData(), int(b.size()), SQLITE_TRANSIENT);
    } else {
        QByteArray t = v.toString().toUtf8();
        sqlite3_bind_text(s, index, t.constData(), int(t.size()), SQLITE_TRANSIENT);
    }
}

// Integers come back as qlonglong and NULL as an invalid QVariant, whatever the column's declared
// type. Dates come back as text.
QVariant columnValue(sqlite3_stmt* s, int c) {
    switch (sqlite3_column_type(s, c)) {
    case SQLITE_INTEGER: return QVariant(static_cast<qlonglong>(sqlite3_column_int64(s, c)));
    case SQLITE_FLOAT: return QVariant(sqlite3_column_double(s, c));
    case SQLITE_TEXT:
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, c)), sqlite3_column_bytes(s, c));
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char*>(sqlite3_column_blob(s, c)), sqlite3_column_bytes(s, c));
    default: return {};
    }
}

} // namespace kv::sqlengine
