#pragma once
// Small services of the data module that the wholesaler update leans on:
//  - UploadTabella: every row of a memory table written into a database table with one
//    "update or insert" statement sent in batches of a hundredth of the row count (at least 1);
//  - SpostaRecordSuServer: one record copied into a table by its key;
//  - EliminaTemporanei: the downloaded files of the edition's downloads folder deleted.
//
// Table and column names pass the table-name guard before they reach SQL; values are always
// bound parameters.
#include "platform/data/DataSet.h"
#include "platform/data/MemTable.h"
#include "platform/data/SqlDatabase.h"

#include <QObject>
#include <QString>
#include <QStringList>

namespace kelvara {

// What an upload did, for callers that care (the system's callers do not).
struct EsitoUpload {
    bool eseguito = false;   // the statement was built and run (false: closed or empty source, bad names)
    int dimensioneBlocco = 0; // rows per batch
    int esecuzioni = 0;       // batches executed
    qint64 scritte = 0;       // rows written
    qint64 scartate = 0;      // rows the database refused (skipped)
    bool confermato = false;  // the whole upload was committed
    QString errore;           // why it was not
};

// The statement: "update or insert into T (c1, c2) values (:f0, :f1)" + " matching " + chiavi.
QString IstruzioneUpload(const QString& tabella, const QStringList& campi2, const QString& chiavi);

// Writes every row of T into Tabella_Srv: the value of field campi1[i] of T goes to column
// campi2[i]. chiavi (may be empty) is the MATCHING text, parentheses included. With
// empty_precedente the table is emptied first. PB (may be null) is a progress bar (properties
// "maximum" and "value"): maximum 100, advanced by 1 per batch and set to 100 at the end.
// Nothing happens when T is closed or empty. A row refused for its own values (a conversion, a
// value too long, a constraint it breaks) is skipped; any other error (a full disk, a lost
// connection, ...) ends the upload. The delete and every batch run in one transaction: when the
// upload ends on an error or cannot be committed the table keeps its earlier rows (esito.errore
// tells why, and scritte is 0).
EsitoUpload UploadTabella(kv::SqlDatabase& db, kv::MemTable& T, const QString& Tabella_Srv,
                          const QStringList& campi1, const QStringList& campi2, const QString& chiavi,
                          bool empty_precedente, QObject* PB = nullptr);

// Selects from Tabella the rows whose CampoChiave equals that field of D's current record;
// updates the first one found with D's fields of the same names, or inserts a new row.
// False on any error.
bool SpostaRecordSuServer(kv::SqlDatabase& db, const kv::DataSet& D, const QString& Tabella,
                          const QString& CampoChiave);

// The keep-downloads code: the setting KELVARA_CODICE_CONSERVA_DOWNLOAD (environment); empty
// by default, and an empty code never matches.
QString CodiceConservaDownload();
// Deletes the files of the downloads folder except "impostazioni.txt"; subfolders stay.
// Nothing is deleted when amministrazione equals the keep-downloads code. Files that cannot be
// deleted are left, and so are files of the program under any name (kv::removeFileGuarded); a
// folder the program lives from (kv::folderRemovalRefusal) is left whole. Answers the number of
// files deleted.
int EliminaTemporanei(const QString& cartellaDownload, const QString& amministrazione,
                      const QString& codiceConserva = CodiceConservaDownload());

} // namespace kelvara
