#pragma once
// The discount-sheet workbook: one sheet of one list group laid out as rows of a workbook that
// the user edits outside the program and reads back.
//
//  - TABSCONTI holds the rows: every stored rule of the sheet for the group, then a row of
//    zeros for every manufacturer code, every (code, discount family) and every (code, discount
//    family, statistical family) of the group's articles that the sheet has no rule for. Rows
//    are kept in the order of the six keys; family rows carry the families' descriptions.
//  - The workbook "Sconti_" + sheet + "_" + group + ".xls" is written beside the program from
//    the template "Template_Tabella_Sconti.xls", whose first row gives the column headers and
//    their order; a workbook already there is first copied to "_Sconti_" + ... + ".xls".
//  - ImportaDaXLS reads such a workbook back into SCHEDESCONTO: rows with at least one
//    percentage or a replace flag "S", an upper-cased usable sheet name and a group of the
//    catalogue; the folded values are worked out from the single ones; batches of 250 rows,
//    each committed on its own; the generator restarts after the highest ID.
// No widget headers: progress goes through ApriGauge and friends.
#include "platform/data/MemTable.h"
#include "platform/data/SqlDatabase.h"
#include "platform/data/SqlQuery.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace kelvara {

// Fields of TABSCONTI, in workbook order (the two descriptions last).
std::vector<kv::FieldDef> CampiTabSconti();
// The 23 column headers that the reimport recognises (TABSCONTI without the descriptions).
const QStringList& IntestazioniTabSconti();

// Files beside the program.
QString FileTemplateTabellaSconti(const QString& cartella);
QString FileTabellaSconti(const QString& cartella, const QString& scheda, const QString& gruppo);
QString FileCopiaTabellaSconti(const QString& cartella, const QString& scheda, const QString& gruppo);
// Writes a template: one header row with the fields of TABSCONTI. Error text, empty when done.
QString CreaTemplateTabellaSconti(const QString& path);

// The statements of the three zero-row passes over the group's existing partitions (codes;
// codes and discount families; codes, discount families and statistical families), or empty
// texts when the group has no partition. The group must pass the table-name guard.
QStringList IstruzioniPassaggiTabSconti(kv::SqlDatabase& db, const QString& gruppo);

class TTabellaSconti {
public:
    explicit TTabellaSconti(kv::SqlDatabase& db);
    ~TTabellaSconti();
    TTabellaSconti(const TTabellaSconti&) = delete;
    TTabellaSconti& operator=(const TTabellaSconti&) = delete;

    kv::MemTable TABSCONTI;

    // Empties TABSCONTI and runs the four passes, each with its progress window
    // ("Esportazione 1/4..." .. "4/4...", cancel button). False when the user cancelled or the
    // group is not one of the catalogue (`errore` says which); the rows are then not complete.
    bool PreparaTabSconti(const QString& scheda, const QString& gruppo, QObject* owner = nullptr,
                          QString* errore = nullptr);
    // Writes TABSCONTI into `destinazione` with the headers of the template, in the template's
    // order (headers that name no field of TABSCONTI stay empty columns). Error text, empty on
    // success; the template must exist and have a header row.
    QString ScriviFoglio(const QString& templ, const QString& destinazione);

    // Descriptions of the discount and statistical families of a row being posted.
    void TABSCONTIBeforePost(kv::MemTable& T);

private:
    bool aggiungiZeri(const QString& sql, int passo, const QString& scheda, const QString& gruppo, QObject* owner,
                      QString* errore);
    QString descrizione(const QString& tabella, const QString& campoDescr, const QString& campoCodice,
                        const QString& sigla, const QString& codice);

    kv::SqlDatabase& db_;
    QHash<QString, int> chiavi_; // keys of the rows already in TABSCONTI
    QHash<QString, QString> descrizioni_;
};

// What a reimport did.
struct EsitoImportaXLS {
    QString scheda;        // sheet name of the first imported row; empty when nothing was imported
    int righeScritte = 0;  // rows sent to the database in batches that were committed
    int lotti = 0;         // batches committed
    int scartate = 0;      // rows with values refused, for one of the two reasons below
    int scartateNome = 0;   // ... the sheet name cannot become field names
    int scartateGruppo = 0; // ... the group is not in the catalogue
    bool annullato = false;
    QString errore;        // the workbook's or the database's message; empty when all went well
};
constexpr int kRighePerLottoTabSconti = 250;

// Reads the workbook back into SCHEDESCONTO (see above). Answers what was done.
EsitoImportaXLS ImportaDaXLS(kv::SqlDatabase& db, const QString& nf, QObject* owner = nullptr);
// The message that tells the user how many rows were left out and why; empty when none was.
QString MessaggioScartateXLS(const EsitoImportaXLS& esito);

} // namespace kelvara
