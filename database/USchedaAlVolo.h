#pragma once
// Discount sheets made on the fly: the host names a new sheet and a list of articles, each with
// the list group and the existing ("base") sheet whose values it must take. Every article is
// priced with its base sheet, the results are condensed into rows of the new sheet (one row per
// manufacturer code, discount family and statistical family while the articles agree, one row
// per article where one differs), and the discount-sheet window opens modally on the new sheet
// inside a transaction of its own: the user's answer on closing keeps or drops the sheet.
//
// Input: "NEWSHEET;" then "group;code;base sheet;" per article (fields trimmed).
//
// The data layer does the parsing, pricing, condensing and the write; the window comes through
// a hook that the widget layer installs (SetFinestraSchedaAlVolo), so this part runs headless.
#include "database/UDMQuillon_Sconti.h"
#include "platform/data/MemTable.h"
#include "platform/data/SqlDatabase.h"

#include <QString>
#include <functional>
#include <vector>

class TDMQuillon;

namespace kelvara {

struct ArticoloAlVolo {
    QString gruppo, codice, schedaBase;
};
struct ElencoAlVolo {
    QString scheda;
    std::vector<ArticoloAlVolo> articoli;
};
// Cuts the input into the new sheet's name and the articles (a last article with fewer than
// three fields takes empty ones).
ElencoAlVolo LeggiElencoAlVolo(QString ele);

// The list-discount text of an article: "(" base + "+" extra ")", each folded discount taken
// to 1 decimal and written with 2 decimals in the Italian format, e.g. "(30,00+10,00)".
QString TestoScontiListino(double baseAcc, double extraAcc);

// Fields of the work table TScheda1 (the rows of the new sheet).
std::vector<kv::FieldDef> CampiTScheda1();

// An article priced with its base sheet.
struct ArticoloPrezzato {
    QString sigla, codFamsco, codFamstat, siglacodice;
    PrezziExport prezzi;
};
// Reads the article of code `codice` in group `gruppo` (the partition its first character
// selects; the group must be one of the catalogue) and prices it with the base sheet. False
// when the group, the partition or the article is missing, or a statement fails.
bool PrezzaArticoloAlVolo(kv::SqlDatabase& db, const ArticoloAlVolo& a, ArticoloPrezzato& out);

// Compares a priced article with the rows of TScheda1 and adds what it needs: 0 a new family
// row was added, 1 the family row already gives the same values (nothing added), 2 an
// article row was added.
int CondensaArticolo(kv::MemTable& TScheda1, const QString& scheda, const QString& gruppo,
                     const ArticoloPrezzato& a);

// Writes the rows of TScheda1 into SCHEDESCONTO on `db`, which must be inside a transaction:
// a stored row with the same six keys is updated, any other is inserted with the next
// generator value. TLookScontiListino (may be null; fields KEYSCONTI, ScontiListino) receives
// each row's list-discount text. False at the first failure (the generator included) with
// `errore`; the caller rolls the transaction back.
bool ScriviSchedaAlVolo(kv::SqlDatabase& db, kv::MemTable& TScheda1, kv::MemTable* TLookScontiListino,
                        QString* errore = nullptr);

// The window: called with the new sheet's name and TScheda1; it opens the sheet in its own
// transaction, writes the rows (ScriviSchedaAlVolo), shows itself modally and answers 1 when
// the sheet is kept, 0 when not, -1 when it could not be written.
using FinestraSchedaAlVolo = std::function<int(const QString& scheda, kv::MemTable& TScheda1)>;
// Installs the window; returns the previous one.
FinestraSchedaAlVolo SetFinestraSchedaAlVolo(FinestraSchedaAlVolo f);

class TSchedaScontiAlVolo {
public:
    TSchedaScontiAlVolo();
    kv::MemTable TScheda1;

    // Parses, prices and condenses (steps before the window). False for an empty input or a
    // sheet name that is not usable.
    bool PreparaScheda(kv::SqlDatabase& db, const QString& ele, QString& scheda);
    // The whole command: -1 for an empty input, an unusable sheet name, no window installed or
    // a failed write; otherwise the window's answer (1 kept, 0 not kept).
    int CreaSchedaScontiAlVolo(kv::SqlDatabase& db, const QString& ele);
};

// The command on the data module's connection (the entry point of the host command
// "CREASCHEDASCONTIALVOLO").
int CreaSchedaScontiAlVolo(TDMQuillon& dm, const QString& ele);
// The work table of the last sheet made on the fly.
kv::MemTable& TScheda1AlVolo();

} // namespace kelvara
