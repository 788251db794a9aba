/*
 * Runs one SQL statement over a MemTable by copying the rows it shows into a fresh in-memory
 * SQLite database, then either builds a result table from a query or writes a change back into the
 * table. run checks and posts the table, creates DATASET, compiles the statement, binds parameters
 * through bindParams and loads rows only once compilation has succeeded. A query reads every row
 * first, then takes each result field from the matching source field or, failing that, from
 * inferField. A change runs inside a transaction while temporary triggers record the touched row
 * ids; those rows are read back, converted, and handed to the table in a single applyChangesRaw
 * call. execTxQuery turns any thrown exception into an error result.
 */
#include "platform/data/TxQuery.h"

#include "platform/data/SqlEngine.h"

// sqlite3.h declares sqlite3_column_origin_name and sqlite3_column_table_name only when this macro
// is defined before the include, and run needs both.
#define SQLITE_ENABLE_COLUMN_METADATA 1
#include <QHash>
#include <QSet>
#include <limits>
#include <sqlite3.h>

namespace kv {

using namespace sqlengine;

namespace {

// Binds the statement's parameters: ":P<k>" (or "@P<k>", "$P<k>") takes params[k], "?NNN" takes
// params[NNN-1], a bare "?" takes params[its position - 1].
void bindParams(sqlite3_stmt* s, const QVariantList& params) {
    const int n = sqlite3_bind_parameter_count(s);
    for (int i = 1; i <= n; ++i) {
        const char* raw = sqlite3_bind_parameter_name(s, i);
        // A nameless "?" has no name, so it keeps its position: the third "?" takes params[2].
        int k = i - 1;
        if (raw) {
            QString name = QString::fromUtf8(raw);
            if (name.startsWith('?')) {
                bool ok = false;
                // "?3" gives k = 2; "?x" fails the number parse and throws.
                k = name.mid(1).toInt(&ok) - 1;
                if (!ok) throw SqlError("parametro non valido: " + name.toStdString());
            } else {
                QString bare = name.mid(1);
                bool ok = false;
                // ":P2" leaves bare = "P2" and k = 2; ":P" or ":X" never sets ok, so the next line
                // throws.
                if (bare.size() > 1 && bare[0].toUpper() == 'P') k = bare.mid(1).toInt(&ok);
                if (!ok) throw SqlError("parametro sconosciuto: " + name.toStdString());
            }
        }
        // k is already zero-based here, so "?5" with four values reports P4.
        if (k < 0 || k >= params.size())
            throw SqlError(QStringLiteral("manca il valore del parametro P%1").arg(k).toStdString());
        bindValue(s, i, params.at(k));
    }
}

// The field of a result column: the table's own when the column is one of its columns, else
// inferred from the values.
FieldDef inferField(const QString& name, const std::vector<QVariantList>& rows, int col) {
    // The kinds rank blob, then text, then real, then integer: values 1 and 2.5 give Float, and 5
    // with 3000000000 gives LargeInt. A column of only NULLs becomes a one-character String.
    bool anyText = false, anyReal = false, anyInt = false, anyBlob = false, big = false;
    // Starting at 1 keeps a text field at least one character long, even when every text is empty.
    int maxLen = 1;
    for (const QVariantList& r : rows) {
        const QVariant& v = r.at(col);
        if (v.isNull()) continue;
        switch (v.typeId()) {
        case QMetaType::LongLong: {
            anyInt = true;
            qlonglong x = v.toLongLong();
            if (x < std::numeric_limits<int>::min() || x > std::numeric_limits<int>::max()) big = true;
            break;
        }
        case QMetaType::Double: anyReal = true; break;
        case QMetaType::QByteArray: anyBlob = true; break;
        default:
            // Any type other than integer, real or blob is counted as text and measured by its
            // string length.
            anyText = true;
            maxLen = std::max<int>(maxLen, int(v.toString().size()));
        }
    }
    FieldDef f;
    f.name = name;
    if (anyBlob) f.type = FieldType::Blob;
    else if (anyText) {
        f.type = FieldType::String;
        f.size = maxLen;
    } else if (anyReal) f.type = FieldType::Float;
    else if (anyInt) f.type = big ? FieldType::LargeInt : FieldType::Integer;
    else {
        f.type = FieldType::String;
        f.size = 1;
    }
    return f;
}

// After the first statement only blanks and semicolons may follow, so "SELECT 1;" passes and
// "SELECT 1; SELECT 2" fails.
bool onlyBlanks(const char* tail) {
    if (!tail) return true;
    for (const char* p = tail; *p; ++p)
        if (*p != ' ' && *p != '\t' && *p != '\r' && *p != '\n' && *p != ';') return false;
    return true;
}

TxResult run(MemTable& table, const QString& sql, const QVariantList& params, MemTable* result) {
    TxResult res;
    if (!table.isOpen()) {
        res.error = QStringLiteral("La tabella %1 non è aperta").arg(table.name());
        return res;
    }
    // A pending edit or insert is posted first, so the rows loaded below include it.
    if (table.state() == MemTable::State::Edit || table.state() == MemTable::State::Insert) table.post();

    const std::vector<FieldDef>& fields = table.fields();
    const int nf = int(fields.size());
    Db db;
    createDataset(db, fields);
    // The rows the table shows (its filter applies), numbered 1.. as SQLite row ids.
    const int nvis = table.recordCount();
    std::vector<int> stored;
    std::vector<qint64> bms;
    stored.reserve(size_t(nvis));
    bms.reserve(size_t(nvis));
    for (int r = 0; r < nvis; ++r) {
        stored.push_back(table.storedRowOf(r));
        bms.push_back(table.storedBookmark(stored.back()));
    }

    QByteArray u = sql.toUtf8();
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db.handle(), u.constData(), int(u.size()), &raw, &tail) != SQLITE_OK) {
        res.error = db.lastError();
        if (raw) sqlite3_finalize(raw);
        return res;
    }
    Stmt stmt(raw);
    // A statement that prepares without error but yields no handle, as with empty text, is refused
    // here.
    if (!raw) {
        res.error = QStringLiteral("Nessuna istruzione SQL");
        return res;
    }
    if (!onlyBlanks(tail)) {
        res.error = QStringLiteral("Una sola istruzione SQL alla volta");
        return res;
    }
    bindParams(raw, params);
    loadRows(db, table, stored); // after the statement compiled: a bad one costs no load

    const int ncol = sqlite3_column_count(raw);
    if (ncol > 0) {
        // A query: read every row, then build the result table.
        std::vector<QVariantList> rows;
        int rc;
        while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
            QVariantList r;
            r.reserve(ncol);
            for (int c = 0; c < ncol; ++c) r.push_back(columnValue(raw, c));
            rows.push_back(std::move(r));
        }
        if (rc != SQLITE_DONE) {
            res.error = db.lastError();
            return res;
        }
        if (result) {
            std::vector<FieldDef> defs;
            QSet<QString> names;
            for (int c = 0; c < ncol; ++c) {
                QString name = QString::fromUtf8(sqlite3_column_name(raw, c));
                const char* origin = sqlite3_column_origin_name(raw, c);
                const char* tab = sqlite3_column_table_name(raw, c);
                FieldDef f;
                int src = -1;
                // A result column maps to a source field only when it comes straight from DATASET;
                // expressions and literals fall through to inferField.
                if (origin && tab && QString::fromUtf8(tab).compare("DATASET", Qt::CaseInsensitive) == 0)
                    src = table.fieldIndex(QString::fromUtf8(origin));
                if (src >= 0) {
                    f = fields[size_t(src)];
                    // An aliased column drops the source label, since that label would describe a
                    // different name.
                    if (f.name.compare(name, Qt::CaseInsensitive) != 0) f.label.clear();
                    f.name = name;
                    f.calculated = false;
                    f.required = false;
                    // A String field widens to the longest value in the result, so no returned
                    // text is cut short.
                    if (f.type == FieldType::String)
                        for (const QVariantList& r : rows) f.size = std::max<int>(f.size, int(r.at(c).toString().size()));
                } else {
                    f = inferField(name, rows, c);
                }
                QString unique = f.name;
                // Names are compared in upper case: two columns named "ID" become "ID" and "ID_1".
                for (int k = 1; names.contains(unique.toUpper()); ++k) unique = f.name + '_' + QString::number(k);
                f.name = unique;
                names.insert(unique.toUpper());
                defs.push_back(f);
            }
            result->close();
            result->setFields(defs);
            result->open();
            result->replaceRowsRaw(std::move(rows)); // values converted to the field types
        }
        res.rowsAffected = 0;
        res.ok = true;
        return res;
    }

    // A change: record the rows it touches, then write them back.
    db.exec("CREATE TEMP TABLE kv_upd (r INTEGER PRIMARY KEY)");
    db.exec("CREATE TEMP TABLE kv_del (r INTEGER PRIMARY KEY)");
    db.exec("CREATE TEMP TABLE kv_ins (r INTEGER PRIMARY KEY)");
    db.exec("CREATE TEMP TRIGGER kv_tu AFTER UPDATE ON main.DATASET BEGIN "
            "INSERT OR IGNORE INTO kv_upd VALUES (new.rowid); END");
    db.exec("CREATE TEMP TRIGGER kv_td AFTER DELETE ON main.DATASET BEGIN "
            "INSERT OR IGNORE INTO kv_del VALUES (old.rowid); END");
    db.exec("CREATE TEMP TRIGGER kv_ti AFTER INSERT ON main.DATASET BEGIN "
            "INSERT OR IGNORE INTO kv_ins VALUES (new.rowid); END");

    // The transaction lets a failing step or a failed conversion roll back every change made so
    // far.
    db.exec("BEGIN");
    int rc;
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
        res.error = db.lastError();
        sqlite3_reset(raw);
        db.exec("ROLLBACK");
        return res;
    }
    // sqlite3_changes counts only rows the statement changed directly, not the triggers'
    // bookkeeping inserts.
    res.rowsAffected = sqlite3_changes(db.handle());
    sqlite3_reset(raw);

    // Read back what changed and convert it to the field types before touching the table, so
    // that a value the table cannot hold leaves it as it was.
    QString cols;
    // Column 0 of the read-back query is the rowid, so field i is read from column i+1.
    for (int i = 0; i < nf; ++i) cols += QStringLiteral(", d.") + quoteIdent(fields[size_t(i)].name);
    auto readRows = [&](const char* setTable, auto&& sink) {
        Stmt q(db, QStringLiteral("SELECT d.rowid") + cols +
                       QStringLiteral(" FROM DATASET d JOIN ") + QLatin1String(setTable) +
                       QStringLiteral(" c ON c.r = d.rowid ORDER BY d.rowid"));
        int rc2;
        while ((rc2 = sqlite3_step(q.get())) == SQLITE_ROW) {
            qint64 rid = sqlite3_column_int64(q.get(), 0);
            QVariantList v;
            v.reserve(nf);
            for (int i = 0; i < nf; ++i) {
                const FieldDef& f = fields[size_t(i)];
                // Calculated fields are written back as null; convertTo may throw, and that is
                // caught below.
                v.push_back(f.calculated ? QVariant() : convertTo(f, columnValue(q.get(), i + 1)));
            }
            sink(rid, std::move(v));
        }
        if (rc2 != SQLITE_DONE) throw SqlError(db.lastError().toStdString());
    };

    std::vector<std::pair<qint64, QVariantList>> updated;
    std::vector<qint64> removed;
    std::vector<QVariantList> added;
    try {
        QSet<qint64> inserted;
        // Inserted rows are read first so that updates to those same rows are skipped, since the
        // new row already carries its final values.
        readRows("temp.kv_ins", [&](qint64 rid, QVariantList v) {
            inserted.insert(rid);
            added.push_back(std::move(v));
        });
        readRows("temp.kv_upd", [&](qint64 rid, QVariantList v) {
            // Only rowids 1..nvis map to an existing bookmark; any other updated row is ignored.
            if (inserted.contains(rid) || rid < 1 || rid > qint64(bms.size())) return;
            updated.push_back({bms[size_t(rid - 1)], std::move(v)});
        });
        Stmt q(db, QStringLiteral("SELECT r FROM temp.kv_del"));
        while (sqlite3_step(q.get()) == SQLITE_ROW) {
            qint64 rid = sqlite3_column_int64(q.get(), 0);
            if (rid >= 1 && rid <= qint64(bms.size())) removed.push_back(bms[size_t(rid - 1)]);
        }
    } catch (const std::exception& e) {
        res.error = QString::fromUtf8(e.what());
        db.exec("ROLLBACK");
        return res;
    }
    // The table is touched only after every row has converted, so a value that fails leaves the
    // table unchanged.
    db.exec("COMMIT");
    if (!updated.empty() || !removed.empty() || !added.empty()) table.applyChangesRaw(updated, removed, added);
    res.ok = true;
    return res;
}

} // namespace

// Exceptions from bindParams, readRows or the Db helpers become an error result with ok false
// instead of escaping the call.
TxResult execTxQuery(MemTable& table, const QString& sql, const QVariantList& params, MemTable* result) {
    try {
        return run(table, sql, params, result);
    } catch (const std::exception& e) {
        TxResult r;
        r.error = QString::fromUtf8(e.what());
        return r;
    }
}

} // namespace kv
