/*
 * Runs SQL straight through the Firebird client API on an attachment handle and converts values
 * between QVariant and the client's buffers. Transaction wraps one transaction handle that
 * Statement and executeImmediate take by pointer. A Statement is used in this order: prepare()
 * rewrites ":NAME" to "?", describes columns and parameters and binds buffers it owns; setValue()
 * fills the input buffers; execute() writes blob parameters, then runs; fetch() and value() read
 * rows. execute() also reads the test faults of FetchFaults.h, which fetch() and readBlob() then
 * act on.
 */
#include "platform/data/FbStatement.h"
#include "platform/data/FbAttach.h"
#include "platform/data/FetchFaults.h"
#include "platform/data/SqlDatabase.h"
#include "platform/data/WriteFaults.h"
#include <QDate>
#include <QDateTime>
#include <QTime>
#include <cmath>
#include <cstring>
#include <ibase.h>

// Each Handle is copied into a local client handle type before a call, so the two must have the
// same size.
static_assert(sizeof(isc_db_handle) == sizeof(kv::fb::Handle), "client handles are 32-bit here");

namespace kv::fb {

namespace {

constexpr int kMaxVarying = 32765;
// Example: QDate 1858-11-17 has Julian day 2400001 and is sent as 0; 1858-11-18 is sent as 1.
constexpr qint64 kDateBase = 2400001; // Julian day of 1858-11-17, day 0 of the server's dates

// The text of a failed call; a call that failed because its attachment is gone is reported
// (see SqlDatabase.h), so that a dead connection never passes for an empty result.
QString failureText(const ISC_STATUS* status) {
    const QString text = statusText(status);
    if (attachmentGone(status)) reportLostConnection(text);
    return text;
}

// The client marks an error as 1 in the first word of the status vector and a non-zero code in the
// second.
bool failed(const ISC_STATUS* s) { return s[0] == 1 && s[1] != 0; }

// Plain multiplication, used to scale integers into doubles: n = 2 gives 100, so 12345 at scale -2
// becomes 123.45.
double pow10(int n) {
    double r = 1;
    for (int i = 0; i < n; ++i) r *= 10;
    return r;
}

// ":NAME" outside quotes and comments turned into "?", the names in order.
QByteArray positional(const QString& sql, QStringList* names) {
    // Example: "SELECT * FROM t WHERE a = :id AND b = ':x' -- :y" becomes "SELECT * FROM t WHERE a
    // = ? AND b = ':x' -- :y" with names ["ID"].
    QString out;
    out.reserve(sql.size());
    const qsizetype n = sql.size();
    auto nameChar = [](QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$'; };
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql.at(i);
        // Quoted text is copied unchanged, quotes included; an unclosed quote copies the rest of
        // the text.
        if (c == u'\'' || c == u'"') {
            const qsizetype start = i++;
            while (i < n && sql.at(i) != c) ++i;
            ++i;
            out += QStringView(sql).mid(start, std::min(i, n) - start);
            continue;
        }
        // A line comment is copied up to, not including, its newline, which the main loop then
        // copies.
        if (c == u'-' && i + 1 < n && sql.at(i + 1) == u'-') {
            const qsizetype start = i;
            while (i < n && sql.at(i) != u'\n') ++i;
            out += QStringView(sql).mid(start, i - start);
            continue;
        }
        // An unclosed block comment copies the rest of the text.
        if (c == u'/' && i + 1 < n && sql.at(i + 1) == u'*') {
            const qsizetype end = sql.indexOf(QStringLiteral("*/"), i + 2);
            const qsizetype stop = end < 0 ? n : end + 2;
            out += QStringView(sql).mid(i, stop - i);
            i = stop;
            continue;
        }
        // Only a colon followed by a letter, digit, "_" or "$" starts a name; any other colon is
        // copied as is.
        if (c == u':' && i + 1 < n && nameChar(sql.at(i + 1))) {
            qsizetype e = i + 1;
            while (e < n && nameChar(sql.at(e))) ++e;
            *names << sql.mid(i + 1, e - i - 1).toUpper();
            out += u'?';
            i = e;
            continue;
        }
        out += c;
        ++i;
    }
    // The client receives the statement as UTF-8 bytes.
    return out.toUtf8();
}

// Bytes of a value buffer for a client type; example: a VARCHAR of length 10 needs 12, two for the
// length and ten for the text.
int bufferSize(int type, int length) {
    switch (type) {
    case SQL_VARYING: return length + 2;
    case SQL_TEXT: return length;
    case SQL_SHORT: return 2;
    case SQL_LONG: case SQL_FLOAT: case SQL_TYPE_DATE: case SQL_TYPE_TIME: return 4;
    case SQL_BOOLEAN: return 1;
    default: return std::max(length, 8); // INT64, DOUBLE, TIMESTAMP, BLOB id, ...
    }
}

} // namespace

// XSQLDA with room for n variables.
struct Statement::Sqlda {
    // Zeroed, so unused descriptor fields start at 0.
    std::vector<char> mem;
    XSQLDA* da() { return reinterpret_cast<XSQLDA*>(mem.data()); }
    // n below 1 still gets room for one variable, so da() points at a valid descriptor even for no
    // columns or no parameters.
    explicit Sqlda(int n) : mem(XSQLDA_LENGTH(std::max(n, 1)), 0) {
        da()->version = SQLDA_VERSION1;
        da()->sqln = static_cast<ISC_SHORT>(std::max(n, 1));
    }
};

// ---------------------------------------------------------------------------------------------

Transaction::~Transaction() {
    if (tr_) rollback();
}

bool Transaction::start(bool readOnly) {
    error_.clear();
    ISC_STATUS_ARRAY st;
    // Read-only, read-committed, seeing the last committed record version and waiting on locks;
    // the write path passes no parameter block and gets the client's default.
    static const char tpbRead[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed, isc_tpb_rec_version,
                                   isc_tpb_wait};
    // The client wants a pointer to the database handle, so a local copy is passed.
    isc_db_handle db = db_;
    if (readOnly) isc_start_transaction(st, &tr_, 1, &db, static_cast<unsigned short>(sizeof tpbRead), tpbRead);
    else isc_start_transaction(st, &tr_, 1, &db, 0, nullptr);
    if (failed(st)) {
        error_ = failureText(st);
        // A failed start leaves no transaction, so active() reports false.
        tr_ = 0;
        return false;
    }
    return true;
}

bool Transaction::commit() {
    if (!tr_) return true;
    ISC_STATUS_ARRAY st;
    isc_commit_transaction(st, &tr_);
    if (failed(st)) {
        error_ = failureText(st);
        ISC_STATUS_ARRAY st2;
        // After a failed commit the transaction is rolled back so the handle is released; error_
        // keeps the commit's message, not the rollback's.
        isc_rollback_transaction(st2, &tr_);
        tr_ = 0;
        return false;
    }
    tr_ = 0;
    return true;
}

bool Transaction::rollback() {
    if (!tr_) return true;
    ISC_STATUS_ARRAY st;
    isc_rollback_transaction(st, &tr_);
    // The handle is cleared even when the rollback fails, so the destructor does not try again.
    tr_ = 0;
    if (failed(st)) {
        error_ = failureText(st);
        return false;
    }
    return true;
}

bool executeImmediate(Handle db, Handle* tr, const QString& sql, QString* error) {
    ISC_STATUS_ARRAY st;
    isc_db_handle d = db;
    const QByteArray text = sql.toUtf8();
    // Dialect 3 and no parameter descriptor, so the text runs as written and cannot take values.
    isc_dsql_execute_immediate(st, &d, tr, 0, text.constData(), SQL_DIALECT_V6, nullptr);
    if (failed(st)) {
        if (error) *error = failureText(st);
        return false;
    }
    return true;
}

bool cancelOperation(Handle db) {
    ISC_STATUS_ARRAY st;
    isc_db_handle d = db;
    // fb_cancel_raise makes the running statement on the attachment fail with a cancellation
    // error.
    fb_cancel_operation(st, &d, fb_cancel_raise);
    return !failed(st);
}

// ---------------------------------------------------------------------------------------------

Statement::Statement(Handle db) : db_(db) {}

Statement::~Statement() {
    if (stmt_) {
        ISC_STATUS_ARRAY st;
        // DSQL_drop frees the statement handle itself, not only its cursor.
        isc_dsql_free_statement(st, &stmt_, DSQL_drop);
    }
}

// Returns false so callers can write "return fail(st)"; errorCodes_ is what errorCodes() reports.
bool Statement::fail(const intptr_t* status) {
    error_ = failureText(status);
    errorCodes_ = statusCodes(status);
    return false;
}

bool Statement::prepare(Handle* tr, const QString& sql) {
    error_.clear();
    errorCodes_.clear();
    ISC_STATUS_ARRAY st;
    // Preparing again replaces the earlier statement with all its buffers.
    if (stmt_) {
        isc_dsql_free_statement(st, &stmt_, DSQL_drop);
        stmt_ = 0;
    }
    cursorOpen_ = singletonPending_ = false;
    sql_ = sql;
    paramNames_.clear();
    in_.clear();
    out_.clear();
    columns_.clear();
    const QByteArray text = positional(sql, &paramNames_);
    isc_db_handle db = db_;
    if (isc_dsql_allocate_statement(st, &db, &stmt_)) return fail(st);
    // Room for 20 columns at first; if the statement has more, sqld reports the real count and the
    // descriptor is rebuilt below.
    outDa_ = std::make_unique<Sqlda>(20);
    // On failure the half-made handle is dropped, so prepared() is false.
    if (isc_dsql_prepare(st, tr, &stmt_, 0, text.constData(), SQL_DIALECT_V6, outDa_->da())) {
        ISC_STATUS_ARRAY st2;
        isc_dsql_free_statement(st2, &stmt_, DSQL_drop);
        stmt_ = 0;
        return fail(st);
    }

    // Statement type.
    static const char typeItem[] = {isc_info_sql_stmt_type};
    char res[16] = {};
    // The answer is the item byte, a 2-byte little-endian length, then the value of that length.
    if (isc_dsql_sql_info(st, &stmt_, sizeof typeItem, typeItem, sizeof res, res)) return fail(st);
    int stmtType = 0;
    if (res[0] == isc_info_sql_stmt_type) {
        const short len = static_cast<short>(isc_vax_integer(res + 1, 2));
        stmtType = static_cast<int>(isc_vax_integer(res + 3, len));
    }
    select_ = stmtType == isc_info_sql_stmt_select || stmtType == isc_info_sql_stmt_select_for_upd;
    procedure_ = stmtType == isc_info_sql_stmt_exec_procedure;

    // Output: columns and buffers.
    if (outDa_->da()->sqld > outDa_->da()->sqln) {
        const int n = outDa_->da()->sqld;
        outDa_ = std::make_unique<Sqlda>(n);
        if (isc_dsql_describe(st, &stmt_, SQLDA_VERSION1, outDa_->da())) return fail(st);
    }
    XSQLDA* od = outDa_->da();
    out_.resize(static_cast<size_t>(od->sqld));
    for (int i = 0; i < od->sqld; ++i) {
        XSQLVAR& v = od->sqlvar[i];
        Column c;
        c.name = QString::fromUtf8(v.aliasname, v.aliasname_length);
        // The low bit of sqltype is the null flag; Column keeps the type without it.
        c.type = v.sqltype & ~1;
        c.scale = v.sqlscale;
        c.subType = v.sqlsubtype;
        c.length = v.sqllen;
        c.nullable = (v.sqltype & 1) != 0;
        switch (c.type) { // types read as a near one of ours
        // Arrays and NULL-typed columns are read as a 64-byte VARCHAR.
        case SQL_ARRAY: case SQL_NULL:
            v.sqltype = SQL_VARYING | 1;
            v.sqllen = 64;
            break;
        default:
            // Every output is marked nullable so the client writes its null indicator into o.ind,
            // which value() checks.
            v.sqltype = static_cast<ISC_SHORT>(c.type | 1);
        }
        OutVar& o = out_[static_cast<size_t>(i)];
        // out_ was sized before the loop and is not resized, so the pointers into its buffers stay
        // valid.
        o.data.assign(static_cast<size_t>(bufferSize(v.sqltype & ~1, v.sqllen)), 0);
        v.sqldata = o.data.data();
        v.sqlind = &o.ind;
        columns_.push_back(c);
    }

    // Input: what the server expects, kept apart from the buffers each value fills.
    inDa_ = std::make_unique<Sqlda>(static_cast<int>(std::max<qsizetype>(paramNames_.size(), 1)));
    if (isc_dsql_describe_bind(st, &stmt_, SQLDA_VERSION1, inDa_->da())) return fail(st);
    if (inDa_->da()->sqld > inDa_->da()->sqln) {
        const int n = inDa_->da()->sqld;
        inDa_ = std::make_unique<Sqlda>(n);
        if (isc_dsql_describe_bind(st, &stmt_, SQLDA_VERSION1, inDa_->da())) return fail(st);
    }
    XSQLDA* id = inDa_->da();
    in_.resize(static_cast<size_t>(id->sqld));
    for (int i = 0; i < id->sqld; ++i) {
        XSQLVAR& v = id->sqlvar[i];
        InVar& p = in_[static_cast<size_t>(i)];
        p.type = v.sqltype & ~1;
        p.scale = v.sqlscale;
        p.subType = v.sqlsubtype;
        p.length = v.sqllen;
        // Each parameter starts as NULL of its own type, so every one has a buffer before any
        // setValue().
        encode(i, QVariant());
    }
    while (paramNames_.size() < id->sqld) paramNames_ << QString(); // "?" written as such
    return true;
}

void Statement::clearValues() {
    // NULL values keep the buffers' current layout (see encode).
    for (int i = 0; i < paramCount(); ++i) encode(i, QVariant());
}

void Statement::setValue(int index, const QVariant& value) {
    // An index outside the parameters is ignored.
    if (index >= 0 && index < paramCount()) encode(index, value);
}

// Points the parameter's descriptor at a buffer laid out for the value's own type; the server
// converts it to the parameter's type.
void Statement::encode(int index, const QVariant& v) {
    InVar& p = in_[static_cast<size_t>(index)];
    XSQLVAR& x = inDa_->da()->sqlvar[index];
    p.isBlob = false;
    p.blob.clear();
    // Sets type, length and scale, grows the buffer if needed (never shrinks it) and clears the
    // null indicator.
    auto place = [&](int type, int length, int scale = 0) {
        x.sqltype = static_cast<ISC_SHORT>(type | 1);
        x.sqllen = static_cast<ISC_SHORT>(length);
        x.sqlscale = static_cast<ISC_SHORT>(scale);
        const size_t need = static_cast<size_t>(bufferSize(type, length));
        if (p.data.size() < need) p.data.resize(need);
        x.sqldata = p.data.data();
        x.sqlind = &p.ind;
        p.ind = 0;
    };
    auto text = [&](const QByteArray& bytes) {
        // The whole value goes: a value longer than the column is refused by the server. The
        // buffer's declared length only grows (from the parameter's own), so the layout of the
        // input message stays the same from row to row and the server need not rebuild it.
        const int len = static_cast<int>(std::min<qsizetype>(bytes.size(), kMaxVarying));
        // Example: a VARCHAR(20) parameter and "abc" give len 3 and room 20; a later 25-byte value
        // gives room 25.
        int room = std::max({len, 1, (p.type == SQL_VARYING || p.type == SQL_TEXT) ? p.length : 0});
        if ((x.sqltype & ~1) == SQL_VARYING) room = std::max<int>(room, x.sqllen);
        place(SQL_VARYING, std::min(room, kMaxVarying));
        const auto l = static_cast<short>(len);
        // The VARYING layout: a 2-byte length in host order, then the bytes.
        std::memcpy(p.data.data(), &l, 2);
        std::memcpy(p.data.data() + 2, bytes.constData(), static_cast<size_t>(len));
    };
    if (v.isNull()) {
        // NULL marked, so NOT NULL columns refuse it themselves. The layout of the last value
        // stays; before any value, the parameter's own type.
        if (x.sqldata && x.sqlind == &p.ind) {
            p.ind = -1;
            return;
        }
        // A parameter the server types as NULL (as in "? IS NULL") is described as a VARCHAR.
        const int t = p.type == SQL_NULL ? SQL_VARYING : p.type;
        place(t, std::max(p.length, 1), p.scale);
        x.sqlsubtype = static_cast<ISC_SHORT>(p.subType);
        p.ind = -1;
        return;
    }
    if (p.type == SQL_BLOB) {
        // The buffer holds the 8-byte blob id; writeBlobs() creates the blob and stores the id at
        // execution.
        place(SQL_BLOB, 8);
        x.sqlsubtype = static_cast<ISC_SHORT>(p.subType);
        p.isBlob = true;
        p.blob = v.metaType().id() == QMetaType::QByteArray ? v.toByteArray() : v.toString().toUtf8();
        return;
    }
    // A text parameter always gets text, so a number bound to it is sent in its string form.
    if (p.type == SQL_VARYING || p.type == SQL_TEXT) {
        text(v.metaType().id() == QMetaType::QByteArray ? v.toByteArray() : v.toString().toUtf8());
        return;
    }
    switch (v.metaType().id()) {
    case QMetaType::Bool:
        // A bool for a BOOLEAN parameter is one byte; for any other type it goes on as the integer
        // 0 or 1.
        if (p.type == SQL_BOOLEAN) {
            place(SQL_BOOLEAN, 1);
            p.data[0] = v.toBool() ? 1 : 0;
            return;
        }
        [[fallthrough]];
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::Char: case QMetaType::UChar:
    case QMetaType::Long: case QMetaType::ULong: {
        // Every integer type is sent as a 64-bit integer of scale 0; the server scales it for a
        // NUMERIC parameter.
        place(SQL_INT64, 8);
        const qint64 n = v.toLongLong();
        std::memcpy(p.data.data(), &n, 8);
        return;
    }
    case QMetaType::Double: case QMetaType::Float: {
        place(SQL_DOUBLE, 8);
        const double d = v.toDouble();
        std::memcpy(p.data.data(), &d, 8);
        return;
    }
    case QMetaType::QDate: {
        place(SQL_TYPE_DATE, 4);
        // Example: 1858-11-27 has Julian day 2400011 and is sent as 10.
        const auto d = static_cast<ISC_DATE>(v.toDate().toJulianDay() - kDateBase);
        std::memcpy(p.data.data(), &d, 4);
        return;
    }
    case QMetaType::QTime: {
        place(SQL_TYPE_TIME, 4);
        // The server counts time in tenths of a millisecond: 12:00:00.000 is 43,200,000 ms, sent
        // as 432,000,000.
        const auto t = static_cast<ISC_TIME>(v.toTime().msecsSinceStartOfDay() * 10);
        std::memcpy(p.data.data(), &t, 4);
        return;
    }
    case QMetaType::QDateTime: {
        place(SQL_TIMESTAMP, 8);
        const QDateTime dt = v.toDateTime();
        ISC_TIMESTAMP ts;
        ts.timestamp_date = static_cast<ISC_DATE>(dt.date().toJulianDay() - kDateBase);
        ts.timestamp_time = static_cast<ISC_TIME>(dt.time().msecsSinceStartOfDay() * 10);
        std::memcpy(p.data.data(), &ts, 8);
        return;
    }
    case QMetaType::QByteArray:
        text(v.toByteArray());
        return;
    default:
        // Text for a number, date or boolean parameter: the server reads it, or refuses it.
        text(v.toString().toUtf8());
    }
}

// Must run before the statement executes, since the blob ids go into the input buffers the
// execution reads.
bool Statement::writeBlobs(Handle* tr) {
    for (int i = 0; i < paramCount(); ++i) {
        InVar& p = in_[static_cast<size_t>(i)];
        if (!p.isBlob) continue;
        ISC_STATUS_ARRAY st;
        isc_blob_handle bh = 0;
        ISC_QUAD id;
        isc_db_handle db = db_;
        if (isc_create_blob2(st, &db, tr, &bh, &id, 0, nullptr)) return fail(st);
        // At most 32767 bytes per segment: 70000 bytes go as 32767, 32767 and 4466. An empty value
        // creates an empty blob.
        for (qsizetype off = 0; off < p.blob.size();) {
            const auto len = static_cast<unsigned short>(std::min<qsizetype>(32767, p.blob.size() - off));
            if (isc_put_segment(st, &bh, len, p.blob.constData() + off)) {
                ISC_STATUS_ARRAY st2;
                // The half-written blob is cancelled so it is not kept.
                isc_cancel_blob(st2, &bh);
                return fail(st);
            }
            off += len;
        }
        if (isc_close_blob(st, &bh)) return fail(st);
        // The new id goes into the buffer the descriptor's sqldata points at.
        std::memcpy(p.data.data(), &id, sizeof id);
    }
    return true;
}

bool Statement::execute(Handle* tr) {
    error_.clear();
    errorCodes_.clear();
    if (!stmt_) {
        error_ = QStringLiteral("Statement not prepared");
        return false;
    }
    // A cursor still open from the last execution is closed before running again.
    closeCursor();
    valueError_ = false;
    fetched_ = 0;
    const Fault f = fetchFault(), b = blobFault();
    // The test faults are matched against the prepared SQL at each execution; 0 means none.
    faultRow_ = f.matches(sql_) ? f.at : 0;
    faultSegment_ = b.matches(sql_) ? b.at : 0;
    if (!writeBlobs(tr)) return false;
    // Kept so value() can read blobs in the same transaction.
    tr_ = tr;
    ISC_STATUS_ARRAY st;
    // With no parameters no input descriptor is passed.
    XSQLDA* in = in_.empty() ? nullptr : inDa_->da();
    if (procedure_ && !out_.empty()) {
        // A procedure with outputs returns its single row in the execution itself; the next
        // fetch() reports it without calling the client.
        if (isc_dsql_execute2(st, tr, &stmt_, SQLDA_VERSION1, in, outDa_->da())) return fail(st);
        singletonPending_ = true;
        return true;
    }
    if (isc_dsql_execute(st, tr, &stmt_, SQLDA_VERSION1, in)) return fail(st);
    // Only a select opens a cursor, so fetch() on other statements returns 0.
    cursorOpen_ = select_;
    return true;
}

int Statement::fetch() {
    valueError_ = false;
    if (singletonPending_) {
        singletonPending_ = false;
        return 1;
    }
    if (!cursorOpen_) return 0;
    // fetched_ counts only while a fault is set; the fault closes the cursor as a real fetch error
    // would.
    if (faultRow_ > 0 && ++fetched_ == faultRow_) {
        error_ = fetchFaultText(faultRow_);
        closeCursor();
        return -1;
    }
    ISC_STATUS_ARRAY st;
    const ISC_STATUS r = isc_dsql_fetch(st, &stmt_, SQLDA_VERSION1, outDa_->da());
    if (r == 0) return 1;
    // The client returns 100 when the cursor has no more rows.
    if (r == 100) {
        closeCursor();
        return 0;
    }
    // Any other result is an error, reported through lastError().
    fail(st);
    closeCursor();
    return -1;
}

void Statement::closeCursor() {
    singletonPending_ = false;
    if (!cursorOpen_) return;
    cursorOpen_ = false;
    ISC_STATUS_ARRAY st;
    // DSQL_close closes only the cursor; the prepared statement stays usable for the next
    // execute().
    isc_dsql_free_statement(st, &stmt_, DSQL_close);
}

int Statement::rowsAffected() {
    if (!stmt_) return -1;
    static const char item[] = {isc_info_sql_records};
    char res[64] = {};
    ISC_STATUS_ARRAY st;
    // -1 when the info call fails or the answer does not start with the record counts.
    if (isc_dsql_sql_info(st, &stmt_, sizeof item, item, sizeof res, res) || res[0] != isc_info_sql_records) return -1;
    int total = 0;
    // After the item byte and its 2-byte length come entries of a code byte, a 2-byte length and a
    // value, up to isc_info_end.
    const char* p = res + 3;
    const char* end = res + sizeof res;
    while (p < end && *p != isc_info_end) {
        const char what = *p++;
        const short len = static_cast<short>(isc_vax_integer(p, 2));
        p += 2;
        const int n = static_cast<int>(isc_vax_integer(p, len));
        p += len;
        // Selected-row counts are left out; inserts, updates and deletes are summed.
        if (what == isc_info_req_insert_count || what == isc_info_req_update_count ||
            what == isc_info_req_delete_count)
            total += n;
    }
    return total;
}

// Reads a whole blob by the id in the row buffer; on any failure out is emptied and valueError_
// set, so a partial blob is not returned.
bool Statement::readBlob(const void* quad, QByteArray* out) const {
    out->clear();
    auto failure = [&](const QString& text) {
        out->clear();
        valueError_ = true;
        valueErrorText_ = text;
        return false;
    };
    if (!tr_) return failure(QStringLiteral("A blob read outside its transaction"));
    ISC_STATUS_ARRAY st;
    isc_blob_handle bh = 0;
    ISC_QUAD id;
    std::memcpy(&id, quad, sizeof id);
    isc_db_handle db = db_;
    if (isc_open_blob2(st, &db, tr_, &bh, &id, 0, nullptr)) return failure(failureText(st));
    // isc_segment means a segment was larger than this buffer and was returned in part; the loop
    // keeps reading the rest.
    char buf[16384];
    for (int segment = 1;; ++segment) {
        // The test fault fires before the given segment is read, so segment 1 fails before any
        // data.
        if (faultSegment_ > 0 && segment == faultSegment_) {
            isc_close_blob(st, &bh);
            return failure(blobFaultText(segment));
        }
        unsigned short got = 0;
        const ISC_STATUS r = isc_get_segment(st, &bh, &got, sizeof buf, buf);
        if (r == isc_segstr_eof) break;
        if (r != 0 && r != isc_segment) {
            const QString text = failureText(st);
            ISC_STATUS_ARRAY st2;
            isc_close_blob(st2, &bh);
            return failure(text);
        }
        out->append(buf, got);
    }
    if (isc_close_blob(st, &bh)) return failure(failureText(st));
    return true;
}

QVariant Statement::value(int index) const {
    // An index outside the columns, or a NULL (indicator below zero), gives a null QVariant.
    if (index < 0 || index >= static_cast<int>(out_.size())) return {};
    const OutVar& o = out_[static_cast<size_t>(index)];
    if (o.ind < 0) return {};
    const XSQLVAR& x = outDa_->da()->sqlvar[index];
    const char* d = o.data.data();
    const int scale = -x.sqlscale;
    switch (x.sqltype & ~1) {
    case SQL_VARYING: {
        short len = 0;
        std::memcpy(&len, d, 2);
        return QString::fromUtf8(d + 2, len);
    }
    // A CHAR value is read at its full declared length, so the padding stays in the string.
    case SQL_TEXT: return QString::fromUtf8(d, x.sqllen);
    case SQL_SHORT: {
        short n;
        std::memcpy(&n, d, 2);
        // A negative sqlscale means decimals: 12345 at scale -2 gives the double 123.45; scale 0
        // gives an int.
        return scale > 0 ? QVariant(n / pow10(scale)) : QVariant(int(n));
    }
    case SQL_LONG: {
        ISC_LONG n;
        std::memcpy(&n, d, 4);
        return scale > 0 ? QVariant(n / pow10(scale)) : QVariant(int(n));
    }
    case SQL_INT64: {
        qint64 n;
        std::memcpy(&n, d, 8);
        return scale > 0 ? QVariant(double(n) / pow10(scale)) : QVariant(qlonglong(n));
    }
    case SQL_FLOAT: {
        float f;
        std::memcpy(&f, d, 4);
        return double(f);
    }
    case SQL_DOUBLE: {
        double f;
        std::memcpy(&f, d, 8);
        return f;
    }
    case SQL_TYPE_DATE: {
        ISC_DATE n;
        std::memcpy(&n, d, 4);
        return QDate::fromJulianDay(qint64(n) + kDateBase);
    }
    case SQL_TYPE_TIME: {
        ISC_TIME n;
        std::memcpy(&n, d, 4);
        // Tenths of a millisecond back to milliseconds: 432,000,000 becomes 12:00:00.000.
        return QTime::fromMSecsSinceStartOfDay(int(n / 10));
    }
    case SQL_TIMESTAMP: {
        ISC_TIMESTAMP ts;
        std::memcpy(&ts, d, 8);
        return QDateTime(QDate::fromJulianDay(qint64(ts.timestamp_date) + kDateBase),
                         QTime::fromMSecsSinceStartOfDay(int(ts.timestamp_time / 10)));
    }
    case SQL_BOOLEAN: return bool(d[0]);
    case SQL_BLOB: {
        QByteArray b;
        // A blob that cannot be read gives a null value; valueError() tells it from a real NULL.
        if (!readBlob(d, &b)) return {};
        return b;
    }
    default: return {};
    }
}

} // namespace kv::fb
