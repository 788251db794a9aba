#pragma once
// TableToXLS: the rows of a dataset written into XLS workbooks of at most 50,000 data rows
// each (layout TracciatoListinoXLS: a header row of the upper-cased data-field names, then one
// row per dataset row, cells typed as number, date or text), optionally packed into one zip
// archive named after the kind of publication. It is an operation of the data module; it takes
// what it needs explicitly so that it runs headless.
#include "platform/data/DataSet.h"

#include <QString>
#include <QStringList>

enum class EsitoTableToXLS {
    Completata,        // every row written (and zipped when asked)
    Vuota,             // the dataset has no rows: no workbook, no archive
    Annullata,         // the user cancelled the save dialog: nothing written
    Interrotta,        // the user stopped the export: the workbooks written so far stay, no archive
    ErroreScrittura,   // a workbook could not be written (the message was shown)
    ErroreZip          // the archive failed: "Esportazione non riuscita." was shown
};

struct RisultatoTableToXLS {
    EsitoTableToXLS esito = EsitoTableToXLS::Completata;
    QStringList workbook;  // full paths of the workbooks written, in order
    QString archivio;      // full path of the archive made, empty when none
    int righe = 0;         // data rows written
};

// Kinds of publication (tipo) and their archives.
enum : int {
    TipoEsportazione = -1, // plain export (an archive, when asked, takes the file's name)
    TipoElenco = 0,        // "ELENCO.zip", the catalogue of a published folder
    TipoMetelSmall = 1,    // code + "_Small_1Y.zip"
    TipoMetelFull = 2,     // code + "_Full_1Y.zip"
    TipoSpeciale = 3,      // code + "_LOrvik.zip"
    TipoIdro = 4           // code + "_IdroOrvik.zip"
};

constexpr int RigheXLSPerFile = 50000;

// Name of the archive for a kind of publication and manufacturer code (trimmed, upper-cased,
// kept to letters, digits, "_" and "-" so that it names a file in the folder and nothing else);
// baseName is used for the plain export.
QString NomeArchivioXLS(int tipo, const QString& sigla, const QString& baseName);

// dir_dest: the destination folder (the desktop when empty or missing); file_dest: the file
// name (the save dialog is offered when empty). Both are updated with what was used.
// righePerFile: data rows per workbook (50,000; tests may lower it).
RisultatoTableToXLS TableToXLS(kv::DataSet& D, QString& dir_dest, QString& file_dest, bool zippa, int tipo,
                               const QString& sigla, int righePerFile = RigheXLSPerFile);
