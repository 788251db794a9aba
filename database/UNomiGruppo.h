#pragma once
// List-group names as the database tells them apart, wherever a collision or a deletion is
// decided.
//
// The database does not tell apart names that the program's text comparisons do: a group's
// partition tables are named in upper case ("Prova" and "PROVA" both have PROVA_A .. PROVA_Z,
// "listini_metel" names the Metel partitions as "LISTINI_METEL" does), and its text comparisons
// ignore trailing blanks ("PROVA " = 'PROVA' holds for the catalogue, the discount sheets and the
// layouts). Two spellings with the same ChiaveGruppo() are one group to the database: deleting
// one must not reach the other's rows or tables, and an import must not bring a second spelling
// beside the first.
#include "platform/data/SqlDatabase.h"

#include <QString>
#include <QStringList>

namespace kelvara {

// The name as the database compares it: upper case, trailing blanks dropped.
QString ChiaveGruppo(const QString& gruppo);

// Every spelling of a group in the catalogue (ELENCOLIS), the discount sheets (SCHEDESCONTO),
// and the import layouts (CONFIG_T, CONFIG_D), each exactly as stored (trailing blanks kept).
// Empty on a read error (and *ok false).
QStringList GruppiRegistrati(kv::SqlDatabase& db, bool* ok = nullptr);

// The spellings among `gruppi` that are the same group as `gruppo` to the database but not
// spelled exactly like it.
QStringList Omonimi(const QStringList& gruppi, const QString& gruppo);
// The same over GruppiRegistrati().
QStringList GruppiOmonimi(kv::SqlDatabase& db, const QString& gruppo);

// The exact spellings of the values of a column of one of the four tables above (a DISTINCT of
// the database would take "PROVA " and "PROVA" for one). Empty on an error (and *ok false).
QStringList ValoriDistintiEsatti(kv::SqlDatabase& db, const QString& tabella, const QString& colonna,
                                 bool* ok = nullptr);

// A condition that matches the column's value spelled exactly as the value bound to `nome`
// (trailing blanks count): "<colonna> = :<nome> and char_length(<colonna>) = :<nome>_N"; bind
// both with ValoriGruppoEsatto().
QString CondizioneEsatta(const QString& colonna, const QString& nome);
std::vector<std::pair<QString, QVariant>> ValoriGruppoEsatto(const QString& nome, const QString& valore);

// Deletes the rows of the group spelled exactly `gruppo` from the catalogue, the discount sheets
// and the layouts (only those: another spelling of the same group keeps its rows), each
// statement on its own. False when a statement failed (the others still run).
bool EliminaRigheGruppo(kv::SqlDatabase& db, const QString& gruppo);
// Deletes the catalogue line of one code in the group spelled exactly `gruppo`.
bool EliminaRigaElenco(kv::SqlDatabase& db, const QString& gruppo, const QString& sigla);

} // namespace kelvara
