#include "platform/data/WriteFaults.h"
#include "platform/data/FbAttach.h"

#include <QHash>
#include <QRegularExpression>
#include <atomic>
#include <cerrno>
#include <ibase.h>
#include <mutex>

namespace kv {

namespace {

// Errors about the row's own values: the first code of the error names one of these.
const long kCodiciDellaRiga[] = {
    isc_convert_error,           // conversion error from string
    isc_arith_except,            // arithmetic exception, numeric overflow, or string truncation
    isc_string_truncation,       // string right truncation (a value too long)
    isc_numeric_out_of_range,    // numeric value is out of range
    isc_date_range_exceeded,     // value exceeds the range for valid dates
    isc_datetime_range_exceeded, // value exceeds the range for a valid timestamp
    isc_invalid_date_val,        // invalid date
    isc_malformed_string,        // malformed string
    isc_transliteration_failed,  // cannot transliterate character between character sets
    isc_unique_key_violation,    // violation of PRIMARY or UNIQUE KEY constraint
    isc_no_dup,                  // attempt to store duplicate value in a unique index
    isc_foreign_key,             // violation of FOREIGN KEY constraint
    isc_integ_fail,              // action cancelled by trigger to preserve data integrity
    isc_except,                  // an exception a trigger raised for the row (a rule of the table)
    isc_except2,                 // the same, naming the exception
    isc_check_constraint,        // operation violates CHECK constraint
    isc_not_valid,               // validation error for column (a NULL in a NOT NULL column)
    isc_not_valid_for,           // the same, naming the table
};

// Errors that are never about one row, wherever they appear in the status.
const long kCodiciMai[] = {
    isc_io_error,      isc_io_write_err,    isc_lock_conflict, isc_deadlock,     isc_update_conflict,
    isc_lock_timeout,  isc_network_error,   isc_net_read_err,  isc_net_write_err, isc_lost_db_connection,
    isc_conn_lost,     isc_shutdown,        isc_att_shutdown,  isc_bad_db_handle, isc_cancelled,
};

template <size_t N>
bool tra(long c, const long (&elenco)[N]) {
    for (long x : elenco)
        if (x == c) return true;
    return false;
}

struct Nome {
    const char* nome;
    long codice;
};
const Nome kNomi[] = {
    {"convert_error", isc_convert_error},       {"arith_except", isc_arith_except},
    {"string_truncation", isc_string_truncation}, {"numeric_out_of_range", isc_numeric_out_of_range},
    {"malformed_string", isc_malformed_string}, {"transliteration_failed", isc_transliteration_failed},
    {"unique_key_violation", isc_unique_key_violation}, {"no_dup", isc_no_dup},
    {"foreign_key", isc_foreign_key},           {"check_constraint", isc_check_constraint},
    {"not_valid", isc_not_valid},               {"not_valid_for", isc_not_valid_for},
    {"io_error", isc_io_error},                 {"lock_conflict", isc_lock_conflict},
    {"deadlock", isc_deadlock},                 {"update_conflict", isc_update_conflict},
    {"lock_timeout", isc_lock_timeout},         {"network_error", isc_network_error},
    {"net_write_err", isc_net_write_err},       {"lost_db_connection", isc_lost_db_connection},
    {"except", isc_except},                     {"conn_lost", isc_conn_lost},               {"shutdown", isc_shutdown},
    {"att_shutdown", isc_att_shutdown},         {"cancelled", isc_cancelled},
};

struct Guasto {
    QString tabella; // upper case, "*" any
    qint64 riga = 0;
    long stato = 0;
    qint64 contate = 0;
};

std::mutex mutex_;
std::vector<Guasto> guasti_;
std::atomic<bool> armati_{false};
std::once_flag ambiente_;

void leggiAmbiente() {
    std::call_once(ambiente_, [] {
        const QString elenco = qEnvironmentVariable("KELVARA_GUASTO_SCRITTURA");
        if (!elenco.trimmed().isEmpty()) writefaults::armFromText(elenco);
    });
}

// The error as the server would report it.
writefaults::Fault componi(long stato, const QString& tabella) {
    writefaults::Fault f;
    f.status = stato;
    const QByteArray op = "write";
    const QByteArray file = tabella.toUtf8();
    std::vector<ISC_STATUS> v{isc_arg_gds, stato};
    if (stato == isc_io_error) {
        v.insert(v.end(), {isc_arg_string, ISC_STATUS(reinterpret_cast<intptr_t>(op.constData())), isc_arg_string,
                           ISC_STATUS(reinterpret_cast<intptr_t>(file.constData())), isc_arg_gds, isc_io_write_err,
                           isc_arg_unix, ENOSPC});
    } else if (stato == isc_arith_except) {
        v.insert(v.end(), {isc_arg_gds, isc_string_truncation});
    } else {
        // Messages that name a constraint, a table or a column get the table's name.
        for (int i = 0; i < 3; ++i)
            v.insert(v.end(), {isc_arg_string, ISC_STATUS(reinterpret_cast<intptr_t>(file.constData()))});
    }
    v.push_back(isc_arg_end);
    f.codes = statusCodes(reinterpret_cast<const intptr_t*>(v.data()));
    f.text = fb::statusText(reinterpret_cast<const intptr_t*>(v.data())) +
             QStringLiteral(" [guasto di scrittura simulato]");
    return f;
}

} // namespace

std::vector<long> statusCodes(const intptr_t* status) {
    std::vector<long> out;
    if (!status) return out;
    const ISC_STATUS* s = reinterpret_cast<const ISC_STATUS*>(status);
    for (int i = 0; i < ISC_STATUS_LENGTH && s[i] != isc_arg_end;) {
        const ISC_STATUS tipo = s[i];
        if (tipo == isc_arg_gds) {
            if (s[i + 1] != 0) out.push_back(long(s[i + 1]));
            i += 2;
        } else if (tipo == isc_arg_cstring) {
            i += 3;
        } else {
            i += 2; // strings, numbers, OS codes, interpreted texts, SQL states
        }
    }
    return out;
}

bool rowValueError(const std::vector<long>& codes) {
    // A value the server could not take as a parameter comes as a statement error ("Dynamic SQL
    // Error", "SQL error code = -303") followed by what was wrong with it.
    size_t primo = 0;
    while (primo < codes.size() && (codes[primo] == isc_dsql_error || codes[primo] == isc_sqlerr)) ++primo;
    if (primo >= codes.size() || !tra(codes[primo], kCodiciDellaRiga)) return false;
    for (long c : codes)
        if (tra(c, kCodiciMai)) return false;
    return true;
}

bool rowValueSqlCode(int sqlcode) {
    switch (sqlcode) {
    case -413: // conversion error
    case -802: // arithmetic exception, numeric overflow, string truncation
    case -803: // duplicate key
    case -530: // foreign key
    case -297: // check constraint
    case -625: // validation error (NOT NULL)
        return true;
    default: return false;
    }
}

namespace writefaults {

long statusByName(const QString& name) {
    bool ok = false;
    const long n = name.trimmed().toLong(&ok);
    if (ok) return n > 0 ? n : 0;
    QString k = name.trimmed().toLower();
    if (k.startsWith(QLatin1String("isc_"))) k = k.mid(4);
    for (const Nome& x : kNomi)
        if (k == QLatin1String(x.nome)) return x.codice;
    return 0;
}

void arm(const QString& table, qint64 row, long status) {
    leggiAmbiente();
    std::lock_guard<std::mutex> l(mutex_);
    guasti_.push_back({table.trimmed().toUpper(), row, status, 0});
    armati_ = true;
}

bool armFromText(const QString& elenco, QString* error) {
    bool tutti = true;
    for (const QString& parte : elenco.split(u',', Qt::SkipEmptyParts)) {
        const QStringList p = parte.split(u':');
        bool ok = p.size() == 3;
        const qint64 riga = ok ? p[1].trimmed().toLongLong(&ok) : 0;
        const long stato = ok ? statusByName(p[2]) : 0;
        if (!ok || riga < 1 || stato == 0 || p[0].trimmed().isEmpty()) {
            if (error) *error = QStringLiteral("Guasto di scrittura non valido: ") + parte;
            tutti = false;
            continue;
        }
        std::lock_guard<std::mutex> l(mutex_);
        guasti_.push_back({p[0].trimmed().toUpper(), riga, stato, 0});
        armati_ = true;
    }
    return tutti;
}

void clear() {
    leggiAmbiente();
    std::lock_guard<std::mutex> l(mutex_);
    guasti_.clear();
    armati_ = false;
}

bool armed() {
    leggiAmbiente();
    return armati_;
}

Fault take(const QString& table) {
    if (!armed()) return {};
    std::lock_guard<std::mutex> l(mutex_);
    const QString t = table.toUpper();
    for (auto it = guasti_.begin(); it != guasti_.end(); ++it) {
        if (it->tabella != t && it->tabella != QLatin1String("*")) continue;
        if (++it->contate < it->riga) continue;
        const long stato = it->stato;
        guasti_.erase(it);
        armati_ = !guasti_.empty();
        return componi(stato, t);
    }
    return {};
}

QString tableOf(const QString& sql) {
    static const QRegularExpression re(
        QStringLiteral("^\\s*(?:insert\\s+into|update\\s+or\\s+insert\\s+into|merge\\s+into|delete\\s+from|update)\\s+"
                       "(\"[^\"]+\"|[A-Za-z0-9_$]+)"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(sql);
    if (!m.hasMatch()) return {};
    QString t = m.captured(1);
    if (t.startsWith(u'"')) return t.mid(1, t.size() - 2);
    return t.toUpper();
}

} // namespace writefaults
} // namespace kv
