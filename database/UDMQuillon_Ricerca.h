#pragma once
// The article search over the partition tables of one list group: what the user or the host
// typed (a code, description words, a 13-digit barcode) becomes one statement, opened with rows
// fetched on demand, and a separate count.
//
// Kinds of search, the first that applies:
//  1. barcode: the code as typed is 13 digits: EAN or EANCONFEZIONE equal to it, all 27
//     partitions (the description is ignored);
//  2. anywhere: use_like, or a description without a code: SIGLACODICE or CODICE2 containing the
//     code, all 27 partitions, ordered by SIGLACODICE;
//  3. prefix with the second code: usa_codice2: SIGLACODICE or CODICE2 beginning with the code,
//     all 27 partitions;
//  4. plain prefix: SIGLACODICE beginning with the code, only the partition of the code's first
//     character, ordered by SIGLACODICE.
// Each description word adds "DESCRIZIONE CONTAINING word". Every value is a bound parameter;
// the partitions are joined with UNION ALL.
#include "platform/data/SqlDatabase.h"
#include "platform/data/SqlQuery.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <utility>
#include <vector>

namespace kelvara {

// The code that an empty search looks for: no article code matches it.
inline const QString kCodiceRicercaVuota = QStringLiteral("0/(IUHIGU8768768");

enum class TipoRicerca { Barcode, Ovunque, PrefissoConCodice2, Prefisso };

struct IstruzioniRicerca {
    TipoRicerca tipo = TipoRicerca::Prefisso;
    QString dati;      // the search statement
    QString conteggio; // one count row per partition read
    std::vector<std::pair<QString, QVariant>> parametri; // bound to both statements
    QStringList tabelle; // partitions read
    QString condizione;  // the condition of each partition's select
    QString ordine;      // the order of the rows (" ORDER BY ..."), empty when none is asked
};

// The description words of a search text (upper-cased, "&" and "+" joins folded, cut at
// blanks, "+" and "|", ending at the first empty word).
QStringList ParoleRicerca(const QString& filtro);

// Builds the statements; false when the group names no partition tables or a plain prefix
// search has a code that selects no partition.
bool CostruisciRicerca(const QString& listino, const QString& codice, const QString& filtro, bool use_like,
                       bool usa_codice2, IstruzioniRicerca& out);

// The hit count of a search, on any attachment to the database: the sum of the count
// statement's rows (a barcode search counts its matching rows too); 1 when the count statement
// fails (`riuscito` then false, true otherwise).
int ContaRicerca(kv::SqlDatabase& db, const IstruzioniRicerca& r, bool* riuscito = nullptr);

// Opens Q (on its own connection) with the rows of a search; false when the statement cannot be
// prepared or opened. Every search also removes the lists "BNN" and "ASS" of the group "PELKO"
// from ELENCOLIS. Q.tag is left as it is.
bool ApriRicerca(kv::SqlQuery& Q, const IstruzioniRicerca& r);

// Fills and opens Q (on its own connection) with the search and answers the hit count, also
// kept in Q.tag; -1 when the search cannot be built, prepared or opened. A failing count gives
// 1. The count comes first (ContaRicerca), then the rows (ApriRicerca).
int PreparaQuery(kv::SqlQuery& Q, const QString& listino, const QString& codice, const QString& filtro,
                 bool use_like, bool usa_codice2);

} // namespace kelvara
