#pragma once
// The article record and the price-list partition tables.
//
// The articles of one list group live in 27 partition tables: the group's table prefix ("MET"
// for "LISTINI_METEL", the group name otherwise) followed by "_0" (manufacturer codes beginning
// with a digit) or "_A" .. "_Z". Every partition has the 52 columns of RecordArticolo, nine
// single-column indexes and the price trigger <table>_CFIELDS; only the Metel partitions have a
// primary key (on SIGLACODICE).
//
// Every table name built here passes NomeTabellaValido() before it reaches SQL: names come from
// group names and edition codes only, never from other input.
#include "platform/data/DataSet.h"
#include "platform/data/SqlDatabase.h"
#include <QString>
#include <QStringList>
#include <array>

namespace kv { class ProgressWindow; }

namespace kelvara {

// One column of the article record.
struct CampoArticolo {
    const char* nome;      // column name
    const char* dominio;   // domain of the column
    kv::FieldType tipo;    // field type in datasets
    int dimensione;        // characters, for text
    const char* etichetta; // label in the search grid ("" when the grid shows none)
};

// The 52 columns in table order. Columns 45..52 (index 44..51) are the newer ones: a partition
// of 44 columns has the older layout.
extern const std::array<CampoArticolo, 52> RecordArticolo;
constexpr int NumeroCampiArticolo = 52;
constexpr int NumeroCampiArticoloVecchio = 44;
// Index of a column of the record by name (without regard to case), -1 when missing.
int IndiceCampoArticolo(const QString& nome);
// The record as field definitions (for in-memory tables of the same shape).
std::vector<kv::FieldDef> CampiArticolo();

// The partition letters in order: "0", "A" .. "Z".
const QStringList& PartizioniListino();

// The one guard of table names: letters, digits and "_", beginning with a letter, at most 31
// characters (Firebird's limit). Lower-case letters are accepted (the name is used upper-cased).
bool NomeTabellaValido(const QString& nome);

// Table prefix of a group: "MET" for "LISTINI_METEL" (and "MET"), the group otherwise.
QString PrefissoTabella(const QString& gruppo);

// --- which groups may name partition tables ---
// A group's 27 partition names must never name a table or view that is not one of the group's
// own partitions: dropping or emptying "the group" would otherwise destroy the configuration,
// the catalogue, the discount sheets, the wholesaler tables or another group's articles.
//
// The names of the system's own tables and views (configuration and catalogue tables,
// SCHEDESCONTO, the tables and view of every wholesaler edition), upper case.
const QStringList& TabelleDiSistema();
// Without the database: the prefix forms valid partition names, is not a system name and none
// of its partitions is one. The Metel prefix "MET" passes.
bool PrefissoListinoValido(const QString& prefisso);
// Without the database: the group's prefix passes PrefissoListinoValido, and only the Metel
// group "LISTINI_METEL" has the Metel prefix (a group named "MET" would name its partitions).
bool GruppoListinoValido(const QString& gruppo);
// The guard of a partition's name: `nome` is one of the 27 partitions of `gruppo` (by its
// prefix) and the prefix passes PrefissoListinoValido.
bool NomeTabellaValido(const QString& nome, const QString& gruppo);
// With the database: why the group may not have partitions here, empty when it may. Besides the
// rules above, no relation may be named like the group itself, and an existing relation named
// like one of its partitions must be a base table of articles (with SIGLACODICE).
QString MotivoGruppoNonAmmesso(kv::SqlDatabase& db, const QString& gruppo);
inline bool GruppoListinoAmmesso(kv::SqlDatabase& db, const QString& gruppo) {
    return MotivoGruppoNonAmmesso(db, gruppo).isEmpty();
}
// The same rules for a table prefix (the partition routines below take prefixes).
bool PrefissoListinoAmmesso(kv::SqlDatabase& db, const QString& prefisso);
// True when the table exists as a base table of articles (it has SIGLACODICE): the only tables
// the drops and deletions of a group touch.
bool PartizioneListino(kv::SqlDatabase& db, const QString& tabella);
// The partition table of a manufacturer code in a group; empty when the code is empty or
// begins with a character other than a digit or a letter, or the name fails the guard
// (NomeTabellaValido with the group).
QString GetNomeTabella(const QString& gruppo, const QString& sigla);

// True when the base table exists (ncampi -1) or has exactly ncampi columns. Views and system
// tables count as missing. Name compared in upper case. False on any error.
bool EsisteTabella(kv::SqlDatabase& db, const QString& nome, int ncampi = -1);
// Number of columns of a base table (0 when missing or on error).
int NumeroCampiTabella(kv::SqlDatabase& db, const QString& nome);

// The statements that make one partition (table, key on Metel partitions, indexes, trigger),
// with the edition fixed into the trigger: wholesaler editions keep the net prices as written.
QStringList IstruzioniPartizione(const QString& tabella, const QString& edizione);
bool EdizioneGrossista(const QString& edizione); // "BRENTI", "KORMEL", "DRAVO"

// The partition routines below refuse a prefix that PrefissoListinoAmmesso refuses: they
// create, drop, alter or switch nothing then.
//
// Creates the missing partitions of prefix L; false when a statement failed (that partition's
// remaining statements are skipped, the others still made) or the prefix is refused.
bool CreaTabellaListino(kv::SqlDatabase& db, const QString& L, const QString& edizione);
// Drops every existing partition (only base tables of articles); false when a drop failed (the
// others are still tried) or the prefix is refused.
bool DropTabellaListino(kv::SqlDatabase& db, const QString& L);
// Upgrades the partitions of a group (or prefix) that lack the newer columns: adds the missing
// ones and moves EAN and EANCONFEZIONE to STRINGA50. A missing or half-upgraded partition does
// not stop the others. progress (may be null) advances once per partition upgraded. A refused
// group has nothing to upgrade.
// False when a statement failed (then *errore holds the first error).
bool AdeguaTabellaListino(kv::SqlDatabase& db, const QString& listino, kv::ProgressWindow* progress,
                          QString* errore = nullptr);
// Partitions of a group that need the upgrade (existing, not of 52 columns).
QStringList PartizioniDaAdeguare(kv::SqlDatabase& db, const QString& listino);
// Switches the nine indexes and the price trigger of every existing partition on or off. A
// statement that fails does not stop the others; the result is false then, with the first
// error in *errore. PB (may be null) advances once per partition.
bool AttivaDisattivaIndiciTriggerListino(kv::SqlDatabase& db, const QString& L, bool attiva,
                                         kv::ProgressWindow* PB, QString* errore = nullptr);
// Switches on the partitions' indexes and price triggers found inactive (left so by an import
// that switched them off and did not end: killed, or stopped by a failure). *tabelle gets the
// partitions switched on. False when a statement failed (the others are still tried), with the
// first error in *errore.
bool RiattivaIndiciTriggerRimasti(kv::SqlDatabase& db, QStringList* tabelle, QString* errore);
// The message that tells the user of the partitions switched on again (empty for none).
QString MessaggioIndiciRiattivati(const QStringList& tabelle);
// The message that tells the user the indexes of prefix L could not be switched on again.
QString MessaggioIndiciNonRiattivati(const QString& L, const QString& errore);

// Folder of the schema files (KELVARA_SCHEMA_DIR in the environment, a relative one taken from
// the current folder; else the build's).
QString CartellaSchema();
// Makes the shipped database at path: the schema files, then the Metel partitions of the edition.
// forcedWrites: synchronous writes of the finished file (off only for throw-away copies).
// tabelleEdizione: also the tables the program's first start would make for the edition (the
// partitions of its own list group, its brands, its discounts), made here once, while writes are
// not yet synchronous, instead of at every new installation's first start.
bool CreaDatabaseVuoto(const QString& path, const QString& edizione, QString* errore, bool forcedWrites = true,
                       bool tabelleEdizione = false);

} // namespace kelvara
