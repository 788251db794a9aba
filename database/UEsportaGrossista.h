#pragma once
// The wholesaler list export: the articles of every marked list of a navigator panel written to
// one delimited text file (Windows-1252, CR LF). A header line with the column names, then one
// line per article; every value is enclosed in double quotes and the values are separated by
// ";". The columns are those of the export query, with the stored prices:
//
//   SIGLA CODICE EAN EANCONFEZIONE DESCRIZIONE UM NPEZZI PRZPUBBLICO SCACC PRZNETTOBASE SCEACC
//   PRZNETTISSIMO RAEE QTARAEE ULTAGGIORNAMENTO COD_FAMSCO FAMSCO COD_FAMSTAT FAMSTAT PRODUTTORE
//   PESORAME VALRAME STATO SCHEDA RICARICO PREZZOVENDITA
//
// Values: text trimmed (never cut, a double quote inside is kept as it is); money and float as
// the digits of the number with five decimals (12.5 gives 1250000, 0 gives 000000, no sign);
// dates dd/mm/yyyy (empty without a date); integers in decimal digits.
#include "platform/data/DataSet.h"
#include "platform/data/MemTable.h"

#include <QObject>
#include <QString>
#include <QStringList>

class TDMQuillon;

namespace kelvara {

// The column list, 29 places, the last three "-" (a name without a field is skipped).
const QStringList& ColonneListinoGrossista();
// The value of field `indice` of the current row of `d` as the export writes it (without quotes).
QString ValoreListinoGrossista(const kv::DataSet& d, int indice);

// Writes the articles of the rows of TLis (fields GRUPPO, SIGLA, SELEZIONATO) marked "S" to
// `nomefile`, each list by the plain code-prefix search of its group through the module's export
// query, with no discount sheet. A progress window with a cancel button follows the lists, a
// second one the articles of each list; cancelling ends the writing of articles. Answers "OK".
// Throws std::runtime_error when the file cannot be created or written (a refused destination
// included: kv::ExportFile) or a search fails; the progress windows are closed first, the
// export context of the module is cleared and the file is not written (an earlier file of that
// name stays as it was).
QString EsportaListinoGrossista(TDMQuillon& dm, kv::MemTable& TLis, const QString& nomefile,
                                QObject* owner = nullptr);

} // namespace kelvara
