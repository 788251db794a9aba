#pragma once
// Faults of the client library made on purpose, so that tests can see what every reader does
// when the database fails in the middle of its work. Nothing happens unless a fault is set:
//
//   KELVARA_GUASTO_FETCH=<text>:<row>    the <row>-th fetch (from 1) of every execution of a
//                                        statement whose SQL contains <text> (without regard to
//                                        case) fails, as a connection lost at that row would;
//   KELVARA_GUASTO_BLOB=<text>:<segment> reading the <segment>-th segment (from 1) of a blob
//                                        that such a statement reads fails.
//
// The environment is read at every execution (so a host program can set it before a call);
// setFetchFault()/setBlobFault() set the same from inside the process and win over it.
#include <QString>

namespace kv::fb {

struct Fault {
    QString text; // part of the statement's SQL
    int at = 0;   // row or segment, from 1; 0: none
    bool matches(const QString& sql) const { return at > 0 && !text.isEmpty() && sql.contains(text, Qt::CaseInsensitive); }
};

// The faults in force now (the process's own, else the environment's).
Fault fetchFault();
Fault blobFault();

// In-process faults for tests; at = 0 removes one (the environment's then holds again).
void setFetchFault(const QString& text, int row);
void setBlobFault(const QString& text, int segment);

// The texts of the failures made.
QString fetchFaultText(int row);
QString blobFaultText(int segment);

} // namespace kv::fb
