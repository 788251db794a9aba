#pragma once
// The maker's lists published as XLS workbooks (the special list, the thermo-hydraulic lists and
// the two yearly Metel sets): the kinds and their server folders, the index workbook of a
// folder, and the import of one list: download of code + suffix + ".zip", every workbook of the
// archive read row by row into the partitions of the kind's table prefix (one batch of up to
// 1000 rows per partition), then the list recorded in ELENCOLIS with TIPO "FILE". A list is
// written in one transaction: one that fails or is interrupted keeps the rows and the date the
// user had.
//
// No widgets: the window gives a cancel test (polled after every row) and a progress target
// (the list's progress cell, touched about a hundred times per list).
#include "platform/data/SqlDatabase.h"
#include "update/UEsitoFile.h"

#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace kv {
class BatchWriter;
class XlsReader;
} // namespace kv

namespace kelvara {

// One kind of published list (the window's Tipo: 1, 2, 10, 20).
struct TipoListinoXLS {
    int tipo;
    const char* caption;
    const char* cartella;  // folder path on the maker's server, with the slashes
    const char* suffisso;  // archive name: code + suffix + ".zip"
    const char* prefisso;  // table prefix of the partitions
    const char* gruppo;    // ELENCOLIS group
    int icona;             // image of LoghiPiccoli, -1 for none
    bool metel;            // the index has the Metel columns
};
// The kind of a Tipo; null for any other number.
const TipoListinoXLS* TipoListino(int tipo);

// The companion importer recorded in FILETIPO of the lists imported from workbooks.
inline const char* const kImportatoreListini = "OrvikLis_QUENDAREX_LIS.exe";
// ULTIMOAGGIORNAMENTO of a list the user does not have.
inline const QDate kDataNonInstallato(2010, 1, 1);

// 0 for a code (trimmed, upper-cased) beginning with a digit, 1..26 for "A".."Z", -1 otherwise.
int IndicePartizione(const QString& sigla);

// A picture of 32 x 16 pixels of the small logos (index 0..12) in bitmap format; empty for
// another index.
QByteArray LogoPiccolo(int indice);

// One row of an index workbook.
struct VoceIndice {
    QString gruppo, sigla, denominazione;
    QDate datadisponibile;
};
// Reads the index workbook (first sheet, rows 2 to the last): for the Metel kinds columns 1 to 3
// (code, name, date) with the group "LISTINI_METEL", otherwise columns 1, 2, 4 and 5 (group,
// code, name, date). A date cell that holds no date gives `oggi`. False (rows untouched) when the
// workbook cannot be opened.
bool LeggiIndice(const QString& file, bool metel, const QDate& oggi, std::vector<VoceIndice>& righe,
                 QString* errore = nullptr);

// The list the user has: ULTIMOAGGIORNAMENTO of its ELENCOLIS row and "S"; otherwise (or on an
// error) 01/01/2010 and "N".
std::pair<QDate, QString> StatoListinoInstallato(kv::SqlDatabase& db, const QString& gruppo, const QString& sigla);

// Deletes cartella/nome with its content when it exists and creates it again (with any missing
// parents); its path when it exists afterwards, empty otherwise.
QString PreparaCartella(const QString& cartella, const QString& nome);
// Empties the day's folder cartellaTemporanea/"LISTINI_SPECIALI" + YYYYMMDD and unpacks the
// archive at the address into it: the folder, or "ERR" on any failure (with the reason of a
// failed download in errore, when given).
QString ScaricaElenco(const QString& indirizzo, const QString& cartellaTemporanea, const QDate& oggi,
                      QString* errore = nullptr);

// Records a list in ELENCOLIS (inserted, or updated when the group and code have a row): TIPO
// "FILE", the date, FILETIPO the importer's name in upper case, ZIPPATO and ESTENSIONEFILE empty,
// CONFIGURAZIONE the given text (or empty); ICO the logo when idlogo is 0 or more (otherwise an
// existing row keeps its picture). False on any error (nothing written then).
bool Memorizza(kv::SqlDatabase& db, const QString& gruppo, const QString& sigla, const QString& rs, const QDate& data,
               const QString& sw, int idlogo, const QString* config = nullptr);

class TImportaListinoXLS {
public:
    static constexpr int DimensioneArray = 1000; // rows per execution of a partition's statement

    // edizione: the edition code fixed into the price trigger of partitions made here.
    TImportaListinoXLS(kv::SqlDatabase& db, QString edizione);
    ~TImportaListinoXLS();
    kv::SqlDatabase& db() { return db_; }

    // Cancel test, polled before every row.
    std::function<bool()> Annullato;
    // The list's progress cell (0..100).
    std::function<void(int)> Avanzamento;
    // The statement text of a partition (52 parameters named after the columns).
    static QString IstruzioneInserimento(const QString& tabella);

    // Makes the missing partitions of the prefix, switches their indexes and trigger off and
    // prepares the 27 statements. False when the prefix fails the table-name guard or the
    // partitions cannot be made.
    bool CreaQueries(const QString& tabella, int nrecord_massa = DimensioneArray);
    // Frees the statements (pending rows are dropped: ImportaFileXLS writes its own).
    void FreeQueries();
    // Imports one workbook of the folder. A code's old rows are deleted when the code is first
    // met in the list (the codes met carry over from one workbook of the list to the next).
    // One row per article (SIGLACODICE) in the list: a row that repeats an article replaces the
    // earlier one, as in the Metel import (counted in RigheDoppie).
    // True for a file that does not exist; false when the workbook cannot be opened or is not a
    // price-list workbook, when a batch failed as a whole (the rest of the workbook is still
    // read), or when the cancel test stopped the reading (the rows still queued are dropped).
    // A number cell that holds a text (or anything but a number) stores nothing.
    bool ImportaFileXLS(const QString& cartella, const QString& nomeFile);
    // Sum of the last row numbers of the first sheets of the workbooks (unreadable ones add 0).
    static qint64 ContaRigheFile(const QStringList& files);
    // Imports every workbook of the folder into the prefix's partitions in one transaction,
    // stopping at the first that fails; switches indexes and trigger on again. False also when
    // the folder is missing, the import was interrupted, or the list brought no article (an
    // empty archive, workbooks with their header alone): then the partitions keep the rows
    // they had (the transaction is rolled back) and Errore says why.
    bool ImportaListinoInternet(const QString& cartella, const QString& prefisso);
    // The list's archive as the server names it, for the messages (empty: the folder's name).
    QString NomeArchivio;

    // Counters of the last list.
    qint64 RigheTotali = 0;   // the row total of its workbooks
    qint64 RigheLette = 0;    // rows read
    qint64 RigheScritte = 0;  // rows written
    qint64 RigheScartate = 0; // rows refused by the database, or without a partition
    qint64 RigheDoppie = 0;   // rows that repeated an article of the list (the later one kept)
    int Eseguiti = 0;         // executions of the statements (tests look at the batching)
    std::vector<int> DimensioniBatch; // rows of each execution, in order
    QString Errore;
    // Why the partitions' indexes and price trigger could not be switched on again after the
    // list (empty when they were; the next start of the program switches them on).
    QString ErroreIndici;

private:
    struct Batch;
    bool esegui(int p);
    void cella(qint64 riga);
    QVariantList leggiRiga(const kv::XlsReader& x, int riga) const;

    kv::SqlDatabase& db_;
    QString edizione_;
    QString prefisso_;
    int dimensione_ = DimensioneArray;
    std::vector<std::unique_ptr<Batch>> batch_;
    QString ultimaSigla_;
    QSet<QString> sigleCancellate_;
    // Where each article of the list went: its partition, the batch round it was queued in and
    // its place there (a later round: it is already in the table).
    struct Posto {
        int p = 0;
        quint64 giro = 0;
        int indice = 0;
        QString siglacodice, sigla;
    };
    QHash<QString, Posto> articoli_;
    TEsitoFile esito_; // what the list yielded
    void azzeraLista();
};

// The import of one ticked list of a kind: download of the archive from
// server + folder + code + suffix + ".zip" (upper-cased), import, deletion of the day's folder,
// and the list recorded in ELENCOLIS when every workbook was imported (a list that failed keeps
// the catalogue row and date it had).
struct EsitoAggiornamento {
    bool scaricato = false; // the archive arrived and was unpacked
    bool ok = false;        // every workbook imported
};
EsitoAggiornamento AggiornaSiglaCorrente(TImportaListinoXLS& imp, const TipoListinoXLS& tipo, const QString& server,
                                         const QString& cartellaTemporanea, const QString& sigla,
                                         const QString& denominazione, const QDate& datadisponibile,
                                         const QDate& oggi);

} // namespace kelvara
