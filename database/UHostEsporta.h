#pragma once
// Exports for the host: one manufacturer code of a list group written to a text file priced
// through a discount sheet (delimited, fixed width, or the extended layout of 2014 with 602
// characters a line), and the bulk pricing of a list of articles the host supplies.
//
// Prices follow the export rules of the discount-sheet engine (CalcolaPrezziExport, 5
// decimals); the sheet's rows are read once per group and export, not once per article.
// UHostEsporta.cpp holds the sheet-row cache (PrezzatoreExport), UHostEsporta_Tracciati.cpp the
// layouts of EstraiConScheda, UHostEsporta_Massivo.cpp the bulk pricing.
#include "database/UDMQuillon_Sconti.h"
#include "platform/data/DataSet.h"
#include "platform/data/MemTable.h"
#include "platform/data/SqlDatabase.h"

#include <QObject>
#include <QString>
#include <map>
#include <memory>
#include <vector>

namespace kelvara {

// The digits 0-9 of a text, in order.
QString EstraiCifre(const QString& testo);
// The text cut to `larghezza`, trimmed, then padded with blanks to the width: on the right for
// allineamento 0, on the left for 1.
QString AllineaCampo(const QString& testo, int larghezza, int allineamento);

// Prices of articles through one sheet, with the sheet's rows read once per group. The row
// that applies is remembered per manufacturer code and families for a sheet of many rows, so
// articles sharing them do not scan the rows again (articles named by a row of their own are
// always matched against every row).
class PrezzatoreExport {
public:
    PrezzatoreExport(kv::SqlDatabase& db, const QString& scheda) : db_(db), scheda_(scheda) {}
    // The export prices of the current row of `articolo` (a dataset with the article record's
    // fields) for the sheet rows of `gruppo`.
    PrezziExport prezza(const kv::DataSet& articolo, const QString& gruppo);
    PrezziExport prezza(const ArticoloExport& a, const ChiaviArticolo& chiavi, const QString& gruppo);
    // The sheet row that applies to an article of `gruppo` (null: none, or no sheet). The row
    // stays valid as long as this object.
    const RigaSchedaSconti* riga(const ChiaviArticolo& chiavi, const QString& gruppo);

private:
    struct Regole;
    Regole& regole(const QString& gruppo);
    kv::SqlDatabase& db_;
    QString scheda_;
    std::map<QString, std::shared_ptr<Regole>> regole_;
};

struct OpzioniEstraiConScheda {
    bool variantePlarko = false; // the customer variant's 26 columns
    bool is_2014 = false;        // the extended layout of 2014
    QObject* owner = nullptr;    // owner of the progress window
};

// Writes the articles of `codice` (a prefix of SIGLACODICE; 13 digits search barcodes) of group
// `listino`, priced through `scheda` (may be empty), to `nomefile`: fixed width when `tipo` is
// "TXT", delimited otherwise, or the extended layout. "OK" also when nothing matches (no file is
// written then); "ERRORE" when the destination is one no export may replace (kv::ExportFile:
// the database, its folder, the settings, the program and its libraries) or the file cannot be
// created or written. The file is written beside its name and replaces an earlier one only when
// complete, so a failed export leaves the earlier file as it was. Fixed-width fields keep their
// widths whatever the value: a negative number has its "-" in the field's first place, a missing
// date is the day 0 (30/12/1899). Delimited texts double quotes.
QString EstraiConScheda(kv::SqlDatabase& db, const QString& listino, const QString& codice, const QString& tipo,
                        const QString& nomefile, const QString& scheda, const OpzioniEstraiConScheda& opzioni = {});

// Bulk pricing. T has the text fields LISTINO and ARTICOLO (a SIGLACODICE), one row per article.
// Each article is read from the partition of its own row's group and priced through
// `scheda_sco` with that group's sheet rows. T keeps its rows and their order and gains the
// fields it lacks among the article's SIGLACODICE, SIGLA, CODICE, DESCRIZIONE, UM, NPEZZI,
// COD_FAMSCO, COD_FAMSTAT and the price fields; a row whose article is not found keeps those
// fields null. Each partition is read by lists of keys, or by one range of its key when the
// wanted articles are dense in it, so the work grows with the number of articles. Answers the group of the first row (empty for an empty T). Throws
// std::runtime_error when a statement fails (T is then unchanged).
QString CalcoloMassivo(kv::SqlDatabase& db, kv::MemTable& T, const QString& scheda_sco);

} // namespace kelvara
