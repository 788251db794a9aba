#pragma once
// Publishing of the navigator's lists as zipped XLS workbooks, and the export of the marked
// lists one file per code. Headless: the navigator frame calls these with its memory table of
// lines (GRUPPO, SIGLA, ... as the catalogue ELENCOLIS gives them, with SELEZIONATO).
//
// A publishing folder, under the temporary folder + "/ESPORTATI/PUBBLICAZIONI":
//   tag 1 "METSMALL_1Y", tag 2 "METFULL_1Y", tag 3 "LOrvik", tag 4 "IDRO"
// holds per code the workbooks prefix + code (letters, digits and "_" kept) + "_1.XLS" ... and
// the archive of the kind (code + "_Small_1Y.zip" ...), and the index "ELENCO_1.XLS" zipped into
// "ELENCO.zip". The index is written only when every code was published: a publish stopped by
// the user or failing on a code leaves no index, so no folder ever lists what it lacks.
#include "platform/data/MemTable.h"
#include "platform/data/SqlDatabase.h"
#include "platform/data/SqlQuery.h"

#include <QObject>
#include <QString>
#include <QStringList>

namespace kelvara {

inline const QString kErroreCartellaPubblicazioni = QStringLiteral("Impossibile generare cartella delle pubblicazioni.");

// The folder of a tag (1..4) under the temporary folder; empty for another tag.
QString CartellaPubblicazione(const QString& cartellaTemporanea, int tag);
// The workbook name of a code for a tag: "_MET_" (1, 2), "_LQ4_" (3) or "_TQ4_" (4) + code + ".XLS".
QString NomeWorkbookPubblicazione(int tag, const QString& sigla);

// The articles of one code of a group, in the article record's columns and order (only the
// code's own rows: codes that merely begin with it are not included). False when the group
// has no partition for the code or the statement fails.
bool ApriArticoliSigla(kv::SqlQuery& q, const QString& gruppo, const QString& sigla);

struct EsitoPubblicazione {
    enum Stato { Completata, Interrotta, Errore } stato = Completata;
    QString cartella;
    QString errore;
    QStringList archivi; // the archives made, in order (the index's last)
};

// Publishes every line of `linee` (the lines its filter lets through) for the tag: empties and
// remakes the folder, writes the codes' archives with their own progress windows inside a
// window "Generazione files..." (cancel button, owner `owner`), then the index: for tag 1 the
// manufacturers of the SMALL set, for tag 2 every manufacturer, for tags 3 and 4 the lines.
// righePerFile: rows per workbook (tests lower it).
EsitoPubblicazione Pubblica(kv::SqlDatabase& db, int tag, kv::MemTable& linee, const QString& cartellaTemporanea,
                            QObject* owner = nullptr, int righePerFile = 50000);

// The export of the marked lines (SELEZIONATO "S", any group) one workbook per code into the
// folder: code + "_1.XLS" ... unzipped. Stops at the progress window's cancel button. The codes
// exported, in order.
QStringList EsportaSigleXLS(kv::SqlDatabase& db, kv::MemTable& linee, const QString& cartella, QObject* owner = nullptr);

} // namespace kelvara
