#pragma once
// Making a new Firebird database file and filling it from SQL script files.
//
// createDatabase() makes the file through the client library (embedded engine: a plain path;
// "host:path" or "host/port:path" for a server) with "CREATE DATABASE ... DEFAULT CHARACTER SET
// WIN1252". runScript() runs a script on an open connection, statement by statement:
//  - statements end with ";" at the end of a line (outside quotes and comments);
//  - "SET TERM ^ ;" switches the terminator (as in isql) for PSQL bodies, "SET TERM ; ^" back;
//  - "--" and "/* */" comments are dropped; blank statements skipped.
// makeDatabase() does both for every *.sql file of a folder, in name order.
#include "platform/data/SqlDatabase.h"
#include <QString>
#include <QStringList>

namespace kv {

// Splits a script into statements (see above).
QStringList splitSqlScript(const QString& script);

// Creates the database file; false with a message in *error (file exists, folder missing...).
bool createDatabase(const QString& path, const QString& user, const QString& password,
                    QString* error, int pageSize = 8192);

// Runs the statements of one script; stops at the first failing one (error names the file
// and the statement's first line).
bool runScript(SqlDatabase& db, const QString& script, QString* error,
               const QString& scriptName = QString());

// Creates `path` and runs every *.sql of `schemaDir` in name order on it. The scripts run with
// forced writes off (much faster DDL); the finished file gets `forcedWrites` (on for a database
// that is shipped, off is fine for throw-away test copies).
bool makeDatabase(const QString& path, const QString& schemaDir, const QString& user,
                  const QString& password, QString* error, bool forcedWrites = true);

// Switches the synchronous writes of a database file (embedded or "host:path").
bool setForcedWrites(const QString& path, const QString& user, const QString& password, bool on,
                     QString* error = nullptr);

} // namespace kv
