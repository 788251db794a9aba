// The parameter-array writer: rows gathered and sent in EXECUTE BLOCK batches or row by row.
#include "platform/data/BatchWriter.h"
#include "platform/data/SqlQuery.h"
#include "platform/data/WriteFaults.h"
#include <QDate>
#include <QDateTime>
#include <algorithm>

namespace kv {

namespace {
// Input messages of a statement are limited to 64 KB; keep a margin for alignment.
constexpr int kMessageLimit = 60000;
// The most error texts kept in rowErrors_; rows refused after that are still counted in failed_.
constexpr int kMaxRowErrors = 20;

// The characters that may continue a ":NAME" parameter after its colon.
bool isNameChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$'; }

// Doubles from 16 until the value reaches n, capped at 32765. For example n = 40 goes 16, 32, 64
// and gives 64; n = 0 gives 16.
int roundUpLength(int n) {
    int r = 16;
    while (r < n && r < 32765) r *= 2;
    return std::min(r, 32765);
}

// Size in the input message of a type text made by us or read from the database.
int bytesOf(const QString& type) {
    // Upper-casing lets type texts match whichever case they were written in. n is the first
    // number inside the parentheses, or 0 when there are none, so "varchar(10)" counts 10 * 4 + 4
    // = 44 bytes. A "TIMESTAMP" fails the "TIME " test and falls through to 10.
    const QString t = type.toUpper();
    const qsizetype open = t.indexOf(u'(');
    const int n = open > 0 ? t.mid(open + 1).section(u')', 0, 0).section(u',', 0, 0).toInt() : 0;
    if (t.startsWith(QStringLiteral("VARCHAR"))) return n * 4 + 4;
    if (t.startsWith(QStringLiteral("CHAR"))) return n * 4 + 2;
    if (t.startsWith(QStringLiteral("SMALLINT"))) return 4;
    if (t.startsWith(QStringLiteral("INTEGER")) || t.startsWith(QStringLiteral("DATE")) ||
        t.startsWith(QStringLiteral("FLOAT")) || t.startsWith(QStringLiteral("TIME ")) || t == QStringLiteral("TIME"))
        return 6;
    if (t.startsWith(QStringLiteral("BOOLEAN"))) return 4;
    return 10; // BIGINT, NUMERIC, DOUBLE PRECISION, TIMESTAMP, BLOB
}
} // namespace

// Copies sql once into body_ and puts an "\x01<index>\x02" marker in place of each parameter. For
// "VALUES (:A, :B)", names_ becomes A, B and the markers carry 0 and 1.
BatchWriter::BatchWriter(SqlDatabase& db, const QString& sql)
    : db_(db), sql_(sql), table_(writefaults::tableOf(sql)) {
    // Named parameters outside quotes; the block form refers to them as block variables.
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql.at(i);
        // Text in quotes is copied whole, so a colon inside a literal or a quoted name is not a
        // parameter. An unclosed quote copies the rest of the statement.
        if (c == u'\'' || c == u'"') {
            const qsizetype start = i++;
            while (i < n && sql.at(i) != c) ++i;
            ++i;
            body_ += sql.mid(start, i - start);
            continue;
        }
        // Only a colon followed by a name character starts a parameter; any other colon is copied
        // as it is.
        if (c == u':' && i + 1 < n && isNameChar(sql.at(i + 1))) {
            qsizetype e = i + 1;
            while (e < n && isNameChar(sql.at(e))) ++e;
            const QString name = sql.mid(i + 1, e - i - 1);
            // A name seen before reuses its index (exact match), so a repeated parameter takes a
            // single value per row.
            qsizetype idx = names_.indexOf(name);
            if (idx < 0) {
                names_ << name;
                idx = names_.size() - 1;
            }
            body_ += QStringLiteral("\x01%1\x02").arg(idx); // replaced per row in blockText()
            i = e;
            continue;
        }
        body_ += c;
        ++i;
    }
}

BatchWriter::~BatchWriter() { release(); }

// Only rolls back when begin() started the transaction; ownTransaction_ is left as it is for the
// caller to reset.
void BatchWriter::release() {
    fbBlocks_.clear();
    fbSingle_.reset();
    if (ownTransaction_) db_.rollback();
}

// Every parameter that matches the name without regard to case gets the type; a name the statement
// does not use is ignored. The byte size is worked out once here.
void BatchWriter::setParamType(const QString& name, const QString& sqlType) {
    for (const QString& n : names_)
        if (n.compare(name, Qt::CaseInsensitive) == 0) types_[n] = {sqlType, bytesOf(sqlType)};
}

// Returns true only when at least one parameter got a type. A failed query returns false with
// lastError_ set.
bool BatchWriter::setTypesFromTable(const QString& table) {
    SqlQuery q(db_, QStringLiteral(
        "select trim(rf.rdb$field_name) as NOME, f.rdb$field_type as T, f.rdb$field_sub_type as ST, "
        "f.rdb$character_length as CL, f.rdb$field_scale as SC, f.rdb$field_precision as PR "
        "from rdb$relation_fields rf join rdb$fields f on f.rdb$field_name = rf.rdb$field_source "
        "where rf.rdb$relation_name = :T"));
    q.bindValue(QStringLiteral("T"), table.toUpper());
    if (!q.open()) {
        lastError_ = q.lastError();
        return false;
    }
    bool any = false;
    for (bool ok = !q.eof(); ok; ok = q.next()) {
        const QString col = q.text(QStringLiteral("NOME"));
        const int t = q.integer(QStringLiteral("T"));
        // The scale is stored as a negative number: -2 becomes 2, so type code 8 with scale 2
        // gives NUMERIC(9,2).
        const int scale = -q.integer(QStringLiteral("SC"));
        const int prec = q.integer(QStringLiteral("PR"));
        const int len = q.integer(QStringLiteral("CL"));
        QString type;
        switch (t) {
        case 7: type = scale > 0 ? QStringLiteral("NUMERIC(4,%1)").arg(scale) : QStringLiteral("SMALLINT"); break;
        case 8: type = scale > 0 ? QStringLiteral("NUMERIC(9,%1)").arg(scale) : QStringLiteral("INTEGER"); break;
        case 16:
            // A precision of 0 falls back to 18.
            type = scale > 0 ? QStringLiteral("NUMERIC(%1,%2)").arg(prec > 0 ? prec : 18).arg(scale)
                             : QStringLiteral("BIGINT");
            break;
        case 10: type = QStringLiteral("FLOAT"); break;
        case 27: type = QStringLiteral("DOUBLE PRECISION"); break;
        case 12: type = QStringLiteral("DATE"); break;
        case 13: type = QStringLiteral("TIME"); break;
        case 35: type = QStringLiteral("TIMESTAMP"); break;
        // max(len, 1) keeps a zero length from producing CHAR(0) or VARCHAR(0).
        case 14: type = QStringLiteral("CHAR(%1)").arg(std::max(len, 1)); break;
        case 37: type = QStringLiteral("VARCHAR(%1)").arg(std::max(len, 1)); break;
        case 23: type = QStringLiteral("BOOLEAN"); break;
        case 261:
            type = QStringLiteral("BLOB SUB_TYPE %1").arg(q.integer(QStringLiteral("ST")));
            break;
        // A column of any other type gives no type, and the parameter is typed from its values
        // instead.
        default: continue;
        }
        // A single column can type several parameter names that differ only in case.
        for (const QString& n : names_)
            if (n.compare(col, Qt::CaseInsensitive) == 0) {
                types_[n] = {type, bytesOf(type)};
                any = true;
            }
    }
    // The loop also stops when reading fails, so the error is checked after it ends.
    if (q.isError()) {
        lastError_ = q.lastError();
        return false;
    }
    return any;
}

// Clears stopped_, so a writer stopped by a refused row (with skipping off) can begin again;
// ownTransaction_ is set only when this call opened the transaction.
bool BatchWriter::begin() {
    // An error that was not about a row ends the writer's work for good: the transaction it
    // wrote in must be undone, not written on.
    if (broken_) return false;
    stopped_ = false;
    lastError_.clear();
    if (!db_.isOpen()) {
        lastError_ = QStringLiteral("Database not open");
        stopped_ = true;
        return false;
    }
    if (!db_.inTransaction()) {
        if (!db_.transaction()) {
            lastError_ = db_.lastError();
            stopped_ = true;
            return false;
        }
        ownTransaction_ = true;
    }
    return true;
}

// A row with too many values calls stop(), which sets broken_, so the writer cannot begin again.
bool BatchWriter::addRow(const QVariantList& values) {
    if (stopped_) return false;
    if (values.size() > names_.size()) {
        // Values go by position: an extra one would shift the others into the wrong columns.
        stop(QStringLiteral("A row of %1 values for a statement of %2 parameters").arg(values.size()).arg(names_.size()));
        return false;
    }
    // The fault is keyed by the index this row is about to take in rows_ (the size before the
    // push).
    if (writefaults::Fault f = writefaults::take(table_)) faults_.emplace(rows_.size(), std::move(f));
    QVariantList row = values;
    for (QVariant& v : row) v = databaseValue(v);
    while (row.size() < names_.size()) row.append(QVariant());
    rows_.push_back(std::move(row));
    // A full block is sent at once, and the result of flush() becomes the result of addRow().
    if (static_cast<int>(rows_.size()) >= blockSize_) return flush();
    return true;
}

// A declared type wins. Otherwise the type is inferred from the non-null values of rows [from,
// from+count). Integers and reals count as a single kind, so 7 and 2.5 give DOUBLE PRECISION (10
// bytes). Any text, or two different kinds, gives VARCHAR: "abc" and 12345 give a longest length
// of 5, hence VARCHAR(16) at 68 bytes. A column of nulls only also gives VARCHAR(16).
QString BatchWriter::typeFor(int param, int from, int count, int* bytes) const {
    const auto it = types_.constFind(names_[param]);
    if (it != types_.constEnd()) {
        *bytes = it->bytes;
        return it->type;
    }
    int maxLen = 0;
    bool text = false, real = false, integer = false, date = false, stamp = false, boolean = false, blob = false;
    for (int r = from; r < from + count; ++r) {
        const QVariant& v = rows_[static_cast<size_t>(r)][param];
        if (v.isNull()) continue;
        switch (v.metaType().id()) {
        case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
        case QMetaType::Short: case QMetaType::UShort:
            integer = true; maxLen = std::max<int>(maxLen, static_cast<int>(v.toString().size())); break;
        case QMetaType::Double: case QMetaType::Float:
            real = true; maxLen = std::max<int>(maxLen, static_cast<int>(v.toString().size())); break;
        case QMetaType::QDate: date = true; break;
        case QMetaType::QDateTime: stamp = true; break;
        case QMetaType::Bool: boolean = true; break;
        case QMetaType::QByteArray: blob = true; break;
        default: text = true; maxLen = std::max<int>(maxLen, static_cast<int>(v.toString().size()));
        }
    }
    QString t;
    // The bools add up to the number of different non-text kinds seen; more than one kind forces
    // VARCHAR.
    if (text || (date + stamp + boolean + blob + (integer || real) > 1)) t = QStringLiteral("VARCHAR(%1)").arg(roundUpLength(maxLen));
    else if (blob) t = QStringLiteral("BLOB SUB_TYPE 0");
    else if (real) t = QStringLiteral("DOUBLE PRECISION");
    else if (integer) t = QStringLiteral("BIGINT");
    else if (date) t = QStringLiteral("DATE");
    else if (stamp) t = QStringLiteral("TIMESTAMP");
    else if (boolean) t = QStringLiteral("BOOLEAN");
    else t = QStringLiteral("VARCHAR(16)");
    *bytes = bytesOf(t);
    return t;
}

// Parameters are declared row by row (R0_0, R0_1, R1_0, ...), which is the order sendBlock() binds
// the values in. With 2 rows, turn I = 0 copies R0_* into V0 and V1, and turn I = 1 copies R1_*.
QString BatchWriter::blockText(int count, const QStringList& types) const {
    // The statement appears once, run in a loop over the rows: each turn copies one row's
    // parameters into the variables the statement reads. (One copy of the statement per row
    // would make the engine set up the statement, its triggers and index upkeep once per copy.)
    const int np = static_cast<int>(names_.size());
    // A statement without parameters is wrapped once, with no loop.
    if (np == 0) return QStringLiteral("EXECUTE BLOCK AS BEGIN\n") + body_ + QStringLiteral(";\nEND");
    QString head = QStringLiteral("EXECUTE BLOCK (");
    for (int r = 0; r < count; ++r)
        for (int p = 0; p < np; ++p) {
            if (r || p) head += QStringLiteral(", ");
            head += QStringLiteral("R%1_%2 %3 = ?").arg(r).arg(p).arg(types[p]);
        }
    head += QStringLiteral(")\nAS\nDECLARE VARIABLE I INTEGER = 0;\n");
    for (int p = 0; p < np; ++p) head += QStringLiteral("DECLARE VARIABLE V%1 %2;\n").arg(p).arg(types[p]);
    QString st = body_;
    for (int p = np - 1; p >= 0; --p)
        // ':"V1"': a quoted variable name, which Qt's parameter parsing leaves alone.
        st.replace(QStringLiteral("\x01%1\x02").arg(p), QStringLiteral(":\"V%1\"").arg(p));
    QString body = QStringLiteral("BEGIN\n  WHILE (I < %1) DO\n  BEGIN\n").arg(count);
    for (int r = 0; r < count; ++r) {
        body += r ? QStringLiteral("    ELSE IF (I = %1) THEN BEGIN").arg(r) : QStringLiteral("    IF (I = 0) THEN BEGIN");
        for (int p = 0; p < np; ++p) body += QStringLiteral(" V%1 = :\"R%2_%1\";").arg(p).arg(r);
        body += QStringLiteral(" END\n");
    }
    body += QStringLiteral("    ") + st + QStringLiteral(";\n    I = I + 1;\n  END\nEND");
    return head + body;
}

// Sends rows [from, from+count) of rows_. With blocks turned off, a single row or no parameters,
// the rows go one by one.
bool BatchWriter::sendBlock(int from, int count) {
    if (count <= 0) return true;
    if (!useBlocks() || count == 1 || names_.isEmpty()) return sendRows(from, count);
    QStringList types;
    int rowBytes = 0;
    for (int p = 0; p < names_.size(); ++p) {
        int b = 0;
        types << typeFor(p, from, count, &b);
        rowBytes += b;
    }
    // Rows that fit in one input message. For example, 5 parameters of VARCHAR(64) take 260 bytes
    // each, so 1300 a row and 46 rows a block. A count of 50 is then split into 46 and 4, and each
    // piece works out its own types again.
    const int fit = std::max(1, kMessageLimit / std::max(rowBytes, 1));
    if (count > fit) {
        for (int f = from; f < from + count; f += fit)
            if (!sendBlock(f, std::min(fit, from + count - f))) return false;
        return true;
    }
    // A row with a write fault fails its block, which the server would undo as a whole.
    if (!faults_.empty() && faults_.lower_bound(size_t(from)) != faults_.end() &&
        faults_.lower_bound(size_t(from))->first < size_t(from + count))
        return sendRows(from, count);
    const QString text = blockText(count, types);
    fb::Handle* tr = db_.fbTransaction();
    // Without a client transaction handle, the rows go to sendRows(), which stops the writer.
    if (!tr) return sendRows(from, count);
    // Prepared blocks are cached by their text, so the same count and types reuse a statement.
    // Once more than eight are held, the whole cache is emptied.
    auto f = fbBlocks_.find(text);
    if (f == fbBlocks_.end()) {
        if (fbBlocks_.size() > 8) fbBlocks_.clear();
        auto st = std::make_unique<fb::Statement>(db_.fbHandle());
        if (!st->prepare(tr, text)) return sendRows(from, count);
        f = fbBlocks_.emplace(text, std::move(st)).first;
    }
    fb::Statement& st = *f->second;
    int i = 0;
    // Values are bound in row-major order, in step with the head that blockText() built.
    for (int r = from; r < from + count; ++r)
        for (const QVariant& v : rows_[static_cast<size_t>(r)]) st.setValue(i++, v);
    if (st.execute(tr)) {
        ++blocks_;
        written_ += count;
        return true;
    }
    // Every row of the block is sent again one by one, so valid rows are still written and only
    // the refused ones are skipped or stop the writer.
    return sendRows(from, count); // the server undid the whole block
}

// broken_ makes every later begin() return false; the queued rows and their faults are dropped.
void BatchWriter::stop(const QString& err) {
    lastError_ = err;
    stopped_ = true;
    broken_ = true;
    rows_.clear();
    faults_.clear();
}

// The fault is erased when it is taken, so a row is refused only once; it counts as a statement
// sent on its own.
int BatchWriter::injectedFault(int row) {
    if (faults_.empty()) return 0;
    const auto it = faults_.find(size_t(row));
    if (it == faults_.end()) return 0;
    const writefaults::Fault f = it->second;
    faults_.erase(it);
    ++singles_;
    return rowFailed(f.text, rowValueError(f.codes)) ? 1 : -1;
}

// A refused row with skipping off sets stopped_ but not broken_, so begin() can start again. With
// skipping on, the row is counted and the loop goes on.
bool BatchWriter::rowFailed(const QString& err, bool aboutRow) {
    if (!aboutRow) {
        // Not the row's values (a full disk, a lost connection, a lock conflict, ...): nothing
        // more is written, and the caller undoes what was.
        stop(err);
        return false;
    }
    lastError_ = err;
    if (!skip_) {
        stopped_ = true;
        return false;
    }
    ++failed_;
    if (rowErrors_.size() < kMaxRowErrors) rowErrors_ << err;
    return true;
}

// The statement is prepared once, exactly as given. fbSingleMap_ links each positional parameter
// to its index in names_ without regard to case, and a repeated name maps to the same index.
bool BatchWriter::sendRows(int from, int count) {
    fb::Handle* tr = db_.fbTransaction();
    if (!tr) {
        stop(QStringLiteral("The transaction ended before the rows were written"));
        return false;
    }
    if (!fbSingle_) {
        // Every parameter takes NULL here, so a row with a NULL goes as it is and meets the
        // table's own checks.
        auto st = std::make_unique<fb::Statement>(db_.fbHandle());
        if (!st->prepare(tr, sql_)) {
            stop(st->lastError());
            return false;
        }
        fbSingleMap_.clear();
        for (const QString& n : st->paramNames()) {
            int at = -1;
            for (int k = 0; k < names_.size() && at < 0; ++k)
                if (names_[k].compare(n, Qt::CaseInsensitive) == 0) at = k;
            fbSingleMap_.push_back(at);
        }
        fbSingle_ = std::move(st);
    }
    fb::Statement& st = *fbSingle_;
    for (int r = from; r < from + count; ++r) {
        if (const int f = injectedFault(r)) {
            if (f < 0) return false;
            continue; // refused as the server would
        }
        const QVariantList& row = rows_[static_cast<size_t>(r)];
        for (int i = 0; i < st.paramCount(); ++i) {
            // An unmatched parameter (-1) or a position past the row's end is bound as NULL.
            const int p = i < static_cast<int>(fbSingleMap_.size()) ? fbSingleMap_[static_cast<size_t>(i)] : -1;
            st.setValue(i, p >= 0 && p < row.size() ? row[p] : QVariant());
        }
        ++singles_;
        if (st.execute(tr)) {
            ++written_;
            continue;
        }
        // False ends the loop only when rowFailed() stopped the writer; a skipped row lets the
        // loop go on.
        if (!rowFailed(st.lastError(), rowValueError(st.errorCodes()))) return false;
    }
    return true;
}

// A stopped writer sends nothing. Queued rows and faults are cleared whatever the outcome, and a
// stop during the send makes the result false even when sendBlock() succeeded.
bool BatchWriter::flush() {
    if (stopped_) return false;
    const bool ok = sendBlock(0, static_cast<int>(rows_.size()));
    rows_.clear();
    faults_.clear();
    return ok && !stopped_;
}

// The prepared statements are freed before the commit or rollback. In a caller's transaction, only
// the flush result is returned. ownTransaction_ is cleared first, so the destructor will not roll
// back a transaction that has already been ended here.
bool BatchWriter::finish() {
    const bool flushed = stopped_ ? false : flush();
    fbBlocks_.clear();
    fbSingle_.reset();
    if (!ownTransaction_) return flushed;
    ownTransaction_ = false;
    if (!flushed) {
        db_.rollback();
        return false;
    }
    if (!db_.commit()) {
        lastError_ = db_.lastError();
        return false;
    }
    return true;
}

// The writer's state and counters stay as they are.
void BatchWriter::discardQueued() {
    rows_.clear();
    faults_.clear();
}

// ownTransaction_ is cleared after the rollback so the destructor does not roll back again.
// stopped_ blocks addRow() and flush(), but broken_ stays unset, so begin() may start a new
// transaction.
void BatchWriter::abort() {
    rows_.clear();
    faults_.clear();
    release();
    ownTransaction_ = false;
    stopped_ = true;
}

} // namespace kv
