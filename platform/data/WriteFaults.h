#pragma once
// Which write errors are about the row written, and write faults made on purpose for tests.
//
// A row may be refused for its own values only: a value the column cannot take (a conversion
// error, a text too long, a number out of range, a malformed or untranslatable text) or a
// constraint the row breaks (a duplicate key, a missing referenced row, a check, NULL in a NOT
// NULL column). Any other error (input/output and a full disk, a lost connection, a lock or
// update conflict, a cancelled statement, ...) is not about the row: the work that writes must
// stop and undo what it did.
//
// Write faults: a row write made to fail at a chosen row of a table with a chosen Firebird
// status code, as if the server had answered it. Off unless a test arms one with arm(), or the
// environment variable KELVARA_GUASTO_SCRITTURA names some when the first row is written:
//
//     KELVARA_GUASTO_SCRITTURA=MET_E:150:isc_io_error,TABSCOBRENTI:3:335544665
//
// (table, row from 1 counted over the rows written into that table by this process since the
// fault was armed, status code by number or name; "*" is any table). The io_error fault reads as
// a full disk ("No space left on device"). Each fault fails its one row once.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace kv {

// The Firebird status codes (isc_arg_gds entries, in order) of a status vector.
std::vector<long> statusCodes(const intptr_t* status);
// The error whose status codes these are is about the values of the row written.
bool rowValueError(const std::vector<long>& codes);
// The same for the SQLCODE that Qt's driver reports (QSqlError::nativeErrorCode()).
bool rowValueSqlCode(int sqlcode);

namespace writefaults {

struct Fault {
    long status = 0;         // 0: no fault
    std::vector<long> codes; // status codes of the error, as the server would give them
    QString text;            // its text
    explicit operator bool() const { return status != 0; }
};

// Arms a fault: the `row`-th row written into `table` (from 1, counted from now) fails with
// `status`. False for a status code not known here by name and not a number.
void arm(const QString& table, qint64 row, long status);
// Parses "<table>:<row>:<status>[,...]" and arms each; false when a part cannot be read.
bool armFromText(const QString& elenco, QString* error = nullptr);
void clear();
// Some fault is armed (a cheap check before naming the table).
bool armed();
// Counts one row written into `table`; the fault armed for that row, if any (it is then spent).
Fault take(const QString& table);
// The status code named (a number, or a name such as "isc_io_error" or "io_error"); 0 when unknown.
long statusByName(const QString& name);
// The table an INSERT, UPDATE OR INSERT, UPDATE, DELETE or MERGE writes into (upper case,
// empty for other statements).
QString tableOf(const QString& sql);

} // namespace writefaults
} // namespace kv
