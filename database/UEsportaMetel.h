#pragma once
// The Metel-like export: the articles of every marked list of a navigator panel written to one
// fixed-width file shaped like a Metel price list (TracciatoSimilMetel): Windows-1252, CR LF,
// every line 177 characters, one header record and one record per article.
//
// Header record (place, width):
//    1 20 "LISTINO " + edition code        21  3 edition code, first 3 characters
//   24 11 "0" x 11                          35  6 "0" x 6
//   41  8 today (YYYYMMDD)                  49  8 today
//   57 30 "LISTINO " + edition + " FORMATO SIMIL-MET" (cut to 30)
//   87 39 blanks                           126  3 "020"
//  129  8 today                            137 41 blanks
//
// Article record (place, width):
//    1  3 SIGLA                             4 16 CODICE
//   20 13 EAN zero-filled on the left       33 43 DESCRIZIONE
//   76  5 "00000"                           81  5 "00000"
//   86  5 QTARAEE (its first 5 digits, zero-filled)
//   91  6 "999999"                          97  1 "Z"
//   98 11 PRZPUBBLICO in hundredths        109 11 PRZNETTOBASE in hundredths
//  120  6 NPEZZI zero-filled               126  3 "EUR"
//  129  3 UM                               132  1 "0"
//  133  8 ULTAGGIORNAMENTO (YYYYMMDD)      141  1 blank
//  142 36 COD_FAMSCO
// Texts are padded with blanks on the right. The prices, NPEZZI, UM and COD_FAMSCO are not cut
// (the article record's columns fit); the other fields are cut to their width.
#include "platform/data/DataSet.h"
#include "platform/data/MemTable.h"

#include <QDate>
#include <QObject>
#include <QString>

class TDMQuillon;

namespace kelvara {

// The header record for an edition code and a day.
QString TestataSimilMetel(const QString& progetto, const QDate& oggi);
// The record of the current row of an article dataset.
QString RecordSimilMetel(const kv::DataSet& articolo);
// A price in hundredths: rounded to 2 decimals (nearest, halves away from zero), times 100.
QString CentesimiSimilMetel(double prezzo);

// Writes the header record and then the articles of the rows of TLis (GRUPPO, SIGLA,
// DENOMINAZIONE, SELEZIONATO) marked "S", each list by the plain code-prefix search of its
// group in SIGLACODICE order, to `nomefile`. A progress window with a cancel button follows
// the lists, a second one the articles of each list; cancelling ends the export. Answers "OK".
// Throws std::runtime_error when the file cannot be created or written (a refused destination
// included: kv::ExportFile) or a search fails; the progress windows are closed first and the
// file is not written (an earlier file of that name stays as it was).
QString EsportaFormatoMetel(TDMQuillon& dm, kv::MemTable& TLis, const QString& nomefile, QObject* owner = nullptr);

} // namespace kelvara
