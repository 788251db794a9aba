#pragma once
// The catalogue and configuration tables and their upkeep.
//
// CreaModificaTabelleConfigurazione() brings an older database up to the current layout every
// time the data module starts: missing tables and columns are added, a column on another
// domain is moved to its domain (ALTER TABLE .. ALTER .. TYPE: the system tables of Firebird 3
// are read-only), missing primary and unique keys are added. Every statement's failure is
// ignored; it is simply tried again at the next start.
//
// Columns that make up a table's primary key are created NOT NULL, so that the key can be added
// also to a table the upkeep had to make itself. "USER" (a column of CONFIG_T) is a reserved
// word in Firebird 3 and is written quoted.
#include "platform/data/SqlDatabase.h"
#include <QString>
#include <QStringList>
#include <vector>

namespace kelvara {

struct CampoLayout {
    const char* nome;
    const char* dominio;
};

struct TabellaLayout {
    QString nome;
    std::vector<CampoLayout> campi;
    QString chiave;        // constraint name of the primary key ("" without one)
    QString campiChiave;   // its column list as written in the statement
};

// The tables the upkeep ensures, in its order. With a wholesaler edition the tables
// AZIENDE<edition> and TABSCO<edition> follow.
std::vector<TabellaLayout> LayoutConfigurazione(const QString& edizione);

// Ensures one column on one domain (see above). notNull: declare it NOT NULL when it is made.
void AssicuraCampo(kv::SqlDatabase& db, const QString& tabella, const QString& campo, const QString& dominio,
                   bool notNull = false);
void AssicuraChiavePrimaria(kv::SqlDatabase& db, const QString& tabella, const QString& vincolo, const QString& campi);
void AssicuraChiaveUnica(kv::SqlDatabase& db, const QString& tabella, const QString& vincolo, const QString& campi);
bool EsisteVincolo(kv::SqlDatabase& db, const QString& vincolo);
// True when UNQ1_SCHEDESCONTO is a constraint of SCHEDESCONTO.
bool EsisteUniqueOnSchedeSconto(kv::SqlDatabase& db);
// Domain of a column (trailing blanks trimmed), empty when the column is missing.
QString DominioCampo(kv::SqlDatabase& db, const QString& tabella, const QString& campo);

// The upkeep for an edition (see above). Wholesaler editions: their two tables are made by
// their creators first (with triggers and view), then their columns and keys are ensured.
// Other editions: the missing Metel partitions are created.
void CreaModificaTabelleConfigurazione(kv::SqlDatabase& db, const QString& edizione);

// A component name from a text: A-Z, a-z, digits, "-" and "_" stay, a blank becomes "_",
// anything else is dropped.
QString NomeCompValido(const QString& testo);

// A column name as it must be written in a statement (reserved words quoted).
QString NomeColonnaSql(const QString& campo);

} // namespace kelvara
