#pragma once
// SQL over in-memory tables: the table is loaded into an in-memory SQLite database under the
// name "DATASET" (plus a hidden row id), the statement runs with positional parameters P0, P1...
// (written ":P0" or "?"), and a SELECT fills a result table while UPDATE / DELETE / INSERT are
// written back into the table. Field names keep their case-insensitive match.
#include "platform/data/MemTable.h"

#include <QString>
#include <QVariantList>

namespace kv {

struct TxResult {
    bool ok = false;
    QString error;
    int rowsAffected = 0;
};

// Runs a statement over `table`. For a SELECT, `result` (when given) is closed, takes the result's
// structure (field types and sizes of the table's columns where a result column is one of them)
// and is filled. Numbers are bound at full precision.
TxResult execTxQuery(MemTable& table, const QString& sql, const QVariantList& params = {},
                     MemTable* result = nullptr);

} // namespace kv
