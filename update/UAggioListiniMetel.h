#pragma once
// The import of one manufacturer's Metel price list: download of code + "ZIP.zip" from the
// maker's server, unpacking into the temporary folder, reading of code + "_MET.txt" line by
// line into the partition of the code in the group "LISTINI_METEL" (update or insert on
// SIGLACODICE, rows sent in arrays of 1500), then the dating of the code's catalogue rows.
// The text file's lines may end in CR LF, LF or CR alone, also mixed (TTextStream's mode
// Qualsiasi).
//
// No widgets: the window gives a progress target (the grid cell of the code's row, which shows
// the download and then the reading in percent) and a cancel test, polled after every line.
//
// Error codes (0 = imported and dated):
//   307 the download of the archive failed
//   308 the unpacking of the archive failed
//   309 the text file is not in the archive
//   310 opening the text file or reading its first lines failed
//   312 a batch of rows could not be written (rows written before it stay)
//   313 the archive holds another maker's list: its header (in the standard form, "LISTINO
//       METEL" and the maker's code) names another maker, or none of its lines is an article of
//       the code (SIGLA); nothing is written. Lines of another maker among the code's own are
//       skipped and counted (RigheAltroProduttore): stored under this code's partition they
//       would be out of reach of any search or re-import of their maker.
//   120 the import was interrupted (during the download too: "Download interrotto")
//   311 writing the catalogue dates or deleting the two files failed
//   301 the code belongs to no partition
#include "database/UDownload.h"
#include "platform/data/SqlDatabase.h"

#include <QDate>
#include <QString>
#include <functional>

namespace kelvara {

class TAggioListiniMetel {
public:
    static constexpr int DimensioneArray = 1500; // rows per execution of the statement
    static constexpr int PassoAvanzamento = 300; // rows between two updates of the progress cell

    // cartellaTemporanea: where archive and text file go; metelVer2: the address of the maker's
    // folder of Metel lists, ending with "/".
    TAggioListiniMetel(kv::SqlDatabase& db, TDownload& download, QString cartellaTemporanea, QString metelVer2);

    // Cancel test, polled after every line (the window's "Interrompi").
    std::function<bool()> Annullato;
    // Where the progress shows: a grid cell (row, column) of the target, kind 1.
    DownloadTarget* Target = nullptr;
    int Record = 0;
    int Colonna = 0;
    // The date written as "today" (tests pin it; invalid: the current date).
    QDate Oggi;

    // Imports one code. True exactly when CodiceErrore is still 0 at the end.
    bool AggioListiniMetelNoThread(const QString& marca);
    // Imports an archive already on disk (no download): the steps after the download.
    bool ImportaArchivio(const QString& marca, const QString& archivio);

    int CodiceErrore = 0;
    QString Errore;          // a readable text of what went wrong
    qint64 RigheLette = 0;   // article lines read
    qint64 RigheScritte = 0; // rows written
    qint64 RigheScartate = 0; // rows the database refused (skipped)
    qint64 Stima = 0;        // estimated number of article lines
    qint64 RigheAltroProduttore = 0; // article lines of another maker, skipped

    // File names of a code in the temporary folder.
    QString NomeArchivio(const QString& marca) const;
    QString NomeFileTesto(const QString& marca) const;
    // The statement, for a partition table.
    static QString IstruzioneScrittura(const QString& tabella);

private:
    bool fallisce(int codice, const QString& testo);
    void cella(int percento);
    bool leggiEScrivi(const QString& tabella, const QString& testo);
    bool dataCatalogo(const QString& marca, const QString& archivio, const QString& testo);

    kv::SqlDatabase& db_;
    TDownload& download_;
    QString cartella_;
    QString metel_;
    QString marca_; // the code being imported, upper-cased: the maker its lines must name
};

} // namespace kelvara
