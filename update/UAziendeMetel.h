#pragma once
// The list of Metel manufacturers published by the maker's server ("aziendemetelzip.zip"
// holding the workbook "Aziende_Met.xls") and its merge into AZIENDEMETEL: new manufacturers
// are added, known ones take the server's names and dates, and the user's own data (whether a
// code is activated, when its list was last downloaded) stays.
//
// Error codes of the refresh: 107 the download failed, 108 the unpacking failed, 109
// "Aziende_Met.xls" is missing after unpacking, 113 the merge failed.
#include "database/UDownload.h"
#include "platform/data/SqlDatabase.h"

#include <QDate>
#include <QString>
#include <functional>

namespace kelvara {

// The initial-letter group of a name: "0..9", "A..C", "D..F", "G..I", "J..L", "M..O", "P..R",
// "S..U", "V..Z", or "...." for anything else (empty, punctuation, accented letters).
QString GruppoIniziale(const QString& nome);

// Progress of the merge: position and maximum (the sheet's last row).
using AvanzamentoMarche = std::function<void(int posizione, int massimo)>;

// Merges the first sheet of the workbook into AZIENDEMETEL in one transaction. Columns are
// found by their header (upper-cased, any order, the rightmost of two equal headers counts).
// Codes are trimmed and upper-cased; rows without a code are skipped. A row the table cannot
// hold (a code longer than three characters, a name longer than its column, ...) is skipped
// and counted in *scartate (the first one's reason in *errore); the other rows are merged. True
// when the merge was committed; when the workbook cannot be read or the table cannot be
// written at all, nothing is changed and *errore tells why.
bool AggiornaMarche(kv::SqlDatabase& db, const QString& fileXls, const QDate& oggi = {},
                    const AvanzamentoMarche& avanzamento = {}, QString* errore = nullptr, int* scartate = nullptr);

// The refresh: downloads metelVer2 + "aziendemetelzip.zip" to cartellaTemporanea +
// "/Aziende.zip" with the status-bar target (caption "Download sigle..."), unpacks it into the
// temporary folder (a workbook left by an earlier run is removed first) and merges the
// workbook. Answers 0 or the error code; *errore tells why; *scartate counts the workbook's
// rows that were skipped.
int ScaricaAziendeMetel(kv::SqlDatabase& db, TDownload& download, const QString& metelVer2,
                        const QString& cartellaTemporanea, DownloadTarget* barraStato = nullptr,
                        const AvanzamentoMarche& avanzamento = {}, QString* errore = nullptr,
                        const QDate& oggi = {}, int* scartate = nullptr);

// The status-bar text for rows of the manufacturer list that were skipped (empty for none).
QString TestoRigheScartate(int scartate);

} // namespace kelvara
