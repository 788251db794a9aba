#pragma once
// The manufacturer codes present in the partition tables of a list group: the list of a search
// page's code box.
//
// A partition holds few codes and many articles, so its codes are read by a skip scan over the
// index on SIGLA: a recursive query that takes the first code, then each time the first code
// past the previous one (FIRST 1 ... WHERE SIGLA >= previous code + CHR(1) ORDER BY SIGLA, the
// bound skipping the previous code's rows inside the index), one index probe per code instead of
// reading every article. A partition where that would not give the same codes in the same order
// is read with SELECT DISTINCT as before: no active ascending index led by SIGLA, a collation
// other than its character set's binary one, or a query the engine refuses (a recursion deeper
// than its limit of 1,024 codes in one partition). Codes are listed once, in the order of the
// code column; empty codes are left out. Codes that hold control characters below CHR(2) may
// be missed by the skip scan (the bound sorts among them).
#include "platform/data/SqlDatabase.h"

#include <QString>
#include <QStringList>

namespace kelvara {

// How one partition's codes are read.
struct PartizioneSigle {
    QString tabella;
    bool scansione = true; // skip scan; false: SELECT DISTINCT
};

// The statement that lists the codes of the partitions, ordered, each once.
QString IstruzioneSigle(const QList<PartizioneSigle>& partizioni);

// The existing partitions of a group that have a SIGLA column, in partition order, each with the
// way its codes can be read.
QList<PartizioneSigle> PartizioniSigle(kv::SqlDatabase& db, const QString& gruppo);

// The codes of a group's partitions (trimmed, not empty), ordered. `ok` false when the codes
// could not be read (the list is then empty).
QStringList SigleListino(kv::SqlDatabase& db, const QString& gruppo, bool* ok = nullptr);

} // namespace kelvara
