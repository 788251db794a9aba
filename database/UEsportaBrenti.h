#pragma once
// The wholesaler-format export: the marked lists of the edition's own group ("LISTINO_" +
// edition) written to a destination folder in one of two layouts. Every file is Windows-1252,
// one record a line, CR LF, written beside its name and put in place when complete.
//
// Layout 0, the wholesaler's own (delimited by ";", quoted fields have every double quote inside
// doubled, a header line of the quoted field names):
//   "ANAGA00.csv"  one line per article of every marked list;
//   "SCONT00.csv"  one line per discount family of every marked list, with the family's row of
//                  the discount table TABSCO + edition;
//   "MARC00.csv"   one line per company of AZIENDE + edition.
// Layout 1, Metel-like fixed width:
//   edition + "_MET.txt"      a header and one record per article, 177 characters each;
//   edition + "_FSC_MET.txt"  a header and one record per discount family, 94 characters each.
//
// Coding 0 is the edition's own (manufacturer code and article code), coding 1 the Metel one
// (CODICE2: its first 3 characters are the Metel brand, the rest the article code).
//
// The articles of a list are those of the plain code-prefix search of its SIGLA in the group,
// in SIGLACODICE order. Numbers are written in the pinned Italian format (decimal comma, "."
// thousands), dates as dd/MM/yyyy or YYYYMMDD.
#include "platform/data/DataSet.h"
#include "platform/data/SqlDatabase.h"

#include <QDate>
#include <QObject>
#include <QString>
#include <QStringList>
#include <vector>

namespace kelvara {

// One marked list of the navigator.
struct ListinoBrenti {
    QString sigla;
    QString denominazione;
    QDate ultimoAggiornamento; // invalid when the list has none
};

// The choices of the export-mode dialog.
struct ModalitaBrenti {
    int tracciato = 0; // 0 the edition's delimited layout, 1 the Metel-like fixed width
    int codifica = 0;  // 0 the edition's coding, 1 the Metel coding
};

// The group of the edition's own lists.
QString GruppoListinoBrenti(const QString& progetto);
// The names of the files of a layout.
QString FileArticoliBrenti(const QString& progetto, int tracciato);
QString FileFamiglieBrenti(const QString& progetto, int tracciato);
inline const QString kFileMarcheBrenti = QStringLiteral("MARC00.csv");
// The names of every file the export writes, in both layouts (what the destination folder may
// hold without the user being told of other files).
QStringList FileEsportazioneBrenti(const QString& progetto);

// --- layout 0 lines ---
// A field enclosed in double quotes, every double quote inside doubled.
QString CampoVirgolette(const QString& valore);
QString TestataAnagaBrenti();
// The line of the current row of an article dataset.
QString RigaAnagaBrenti(const kv::DataSet& articolo, int codifica);
QString TestataScontoBrenti();
// The line of a discount family: codice the family's COD_FAMSCO, sconto the current row of the
// discount table (DESCSCO, SC1..SC5) or null when the family has none, data the list's date.
QString RigaScontoBrenti(const QString& codice, const kv::DataSet* sconto, const QDate& data);
QString TestataMarcaBrenti();
// The line of the current row of the companies table.
QString RigaMarcaBrenti(const kv::DataSet& azienda, int codifica);

// --- layout 1 records ---
QString TestataSimilMetelBrenti(const QString& progetto, const QDate& oggi);
QString RecordSimilMetelBrenti(const kv::DataSet& articolo, int codifica);
QString TestataFamiglieSimilMetelBrenti();
QString RecordFamigliaSimilMetelBrenti(const QString& sigla, const QString& siglaMetel, const QString& codice,
                                       const QString& descrizione, int codifica);

// --- the passes ---
// Each pass writes its file in `cartella` (which must exist), with a progress window of its own
// whose cancel button ends that pass only. Each throws std::runtime_error when its file cannot
// be created or written (a refused destination included, kv::ExportFile) or a table cannot be
// read; the progress windows are closed first and the pass's file is not written (an earlier
// file of that name stays).
//
// The articles of every list, in the order given; a progress window for the lists (with the
// cancel button) and one for the articles of each list.
void EsportaArticoliBrenti(kv::SqlDatabase& db, const QString& progetto, const std::vector<ListinoBrenti>& listini,
                           const ModalitaBrenti& modo, const QString& cartella, QObject* owner = nullptr);
// The discount families of every list: the distinct rows of family code, description, SIGLA and
// CODICE2 prefix of the list's partition; a line equal to one already written for the same list
// is written once.
void EsportaFamiglieBrenti(kv::SqlDatabase& db, const QString& progetto, const std::vector<ListinoBrenti>& listini,
                           const ModalitaBrenti& modo, const QString& cartella, QObject* owner = nullptr);
// Layout 0: every company of the edition's companies table.
void EsportaMarcheBrenti(kv::SqlDatabase& db, const QString& progetto, const ModalitaBrenti& modo,
                         const QString& cartella, QObject* owner = nullptr);
// The passes of the layout in turn (a cancelled pass does not stop the following ones).
void EsportaFileBrenti(kv::SqlDatabase& db, const QString& progetto, const std::vector<ListinoBrenti>& listini,
                       const ModalitaBrenti& modo, const QString& cartella, QObject* owner = nullptr);

} // namespace kelvara
