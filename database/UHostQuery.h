#pragma once
// What the host estimating program asks about the catalogue: the list groups, the manufacturer
// codes of a group, the manufacturer of an article code, the manufacturers available and
// activated (written to a file), the discount sheets, and the conversion of a file of code
// prefixes into the matching Metel articles. Headless: every routine takes the connection.
//
// Files written here are Windows-1252 text with CR LF lines; an existing file of the same name
// is deleted first.
#include "platform/data/SqlDatabase.h"

#include <QString>

namespace kelvara {

// Answer of the text queries on a database error: "errore" between double quotes.
inline const QString kErroreTraVirgolette = QStringLiteral("\"errore\"");

// The groups of ELENCOLIS, each followed by ";"; empty without groups; kErroreTraVirgolette on
// an error.
QString GetElencoListini(kv::SqlDatabase& db);
// The manufacturer codes that ELENCOLIS holds for a group, each followed by ";".
QString GetSigleListino(kv::SqlDatabase& db, const QString& gruppo);
// The manufacturer code of the first article a plain code search finds (a 13-digit code is
// looked up as a barcode); empty when nothing is found or on any error.
QString Codice2Sigla(kv::SqlDatabase& db, const QString& listino, const QString& codice);
// The distinct manufacturer codes of the group's partitions "0", "A".."Z" in that order, joined
// by ";" (no ";" after the last). The partitions are named by the group's naming rule, so the
// Metel group reads its "MET_" tables. Empty when the group names no partition, a partition is
// missing, or on any error.
QString Listino2Sigle(kv::SqlDatabase& db, const QString& listino);
// The groups file: the upper-cased groups of ELENCOLIS one a line into nf, first the groups
// loaded by their own importer (FILETIPO, upper-cased, is "OrvikLIS_" + group + "_LIS.EXE"
// upper-cased), then the others, each group once. Errors are not reported: false when the
// file could not be written or the query failed (the file keeps what was written).
bool GetElencoListini2(kv::SqlDatabase& db, const QString& nf);
// The code of a list to import, asked in the input dialog under the application's title with
// the instruction "Importa con sigla..." (cosa 1) or "Denominazione:" (any other cosa),
// starting from def. The text confirmed, upper-cased; empty when the dialog is cancelled.
QString ChiediSIGLA(const QString& def, int cosa);
// The same question for the wholesaler's name: "Nominativo Grossista".
QString ChiediListino(const QString& def);
// The manufacturers file: the Metel manufacturers (activated when the catalogue holds their
// code) and the thermo-hydraulic lists. 1 when written, -1 on any failure.
int GetSigleProduttori(kv::SqlDatabase& db, const QString& nf);
// The catalogue's lists other than the Metel ones, in the same record form. 1 or -1.
int GetSigleProduttoriNoMetel(kv::SqlDatabase& db, const QString& nf);
// The discount-sheet names, each followed by ";"; empty without sheets; kErroreTraVirgolette on
// an error.
QString GetElencoSchedeSco(kv::SqlDatabase& db);
// The same list with "errore" (no quotes) on an error, as the library export answers it.
QString GetElencoSchedeScontoSemplice(kv::SqlDatabase& db);
// The sheet names one a line into nf: "OK", or "ERRORE" when the query fails or nf is a file no
// export may replace (kv::destinationRefusal). A file that cannot be created throws
// std::runtime_error. Like every file of these queries, nf is written beside its name and put in
// place only when complete: a failure leaves an earlier file as it was.
QString GetElencoSchedeSco_csv(kv::SqlDatabase& db, const QString& nf);
// Turns a file of code prefixes (one a line, empty lines skipped) into a delimited file of the
// matching Metel articles. "OK", or "ERRORE - SORGENTE NON ESISTENTE" when the source is
// missing (the target untouched). A line whose first character is neither a digit nor a
// letter selects no partition and is skipped. Any other failure (a refused target included)
// throws std::runtime_error; the target then stays as it was.
QString ElaboraFile(kv::SqlDatabase& db, const QString& sourcefile, const QString& targetfile);

} // namespace kelvara
