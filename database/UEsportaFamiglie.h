#pragma once
// Family files: the discount families or the statistical families of one manufacturer code of a
// list group, one fixed-width line per distinct family (Windows-1252, CR LF, no header):
//
//     manufacturer code   place 1,  5 characters
//     family code         place 6,  28 characters
//     family description  place 34, 70 characters   (103 characters a line)
//
// Each value is trimmed and padded with blanks on the right, never cut: a longer value shifts
// the fields after it.
#include "platform/data/SqlDatabase.h"

#include <QObject>
#include <QString>

namespace kelvara {

// One line of a family file.
QString RigaFamiglia(const QString& sigla, const QString& codice, const QString& descrizione);

// Writes the families of `sigla` in group `listino` to `nf`: the discount families (COD_FAMSCO,
// FAMSCO) when `suff` is "FSC", the statistical ones (COD_FAMSTAT, FAMSTAT) otherwise, ordered
// by code and description. An older file `nf` is deleted first (never a file that no export
// may replace, kv::destinationRefusal); when it is still there, or `listino` or `sigla` is
// empty, nothing is written. No family rows: no file. Answers true. Throws std::runtime_error
// when the statement fails or the file cannot be created or written; the file is written beside
// its name and put in place only when complete.
bool EstraiFSTFSC(kv::SqlDatabase& db, const QString& nf, const QString& listino, const QString& sigla,
                  const QString& suff, QObject* owner = nullptr);

} // namespace kelvara
