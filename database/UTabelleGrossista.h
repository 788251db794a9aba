#pragma once
// The wholesaler edition tables: AZIENDE<edition> (companies and brands) and TABSCO<edition>
// (discounts and net prices), their default-setting triggers and the view ELENCOSCONTI<edition>.
// Each creator runs its statements in turn, ignoring the failure of any of them, so running it
// on a database that already has some of them adds only what is missing.
#include "platform/data/SqlDatabase.h"
#include <QString>
#include <QStringList>

namespace kelvara {

QStringList IstruzioniAziendeGrossista(const QString& gros);
QStringList IstruzioniScontiGrossista(const QString& gros);
// False only when the edition code cannot form a table name or the connection is closed.
bool CreaTabellaAziendeGrossista(kv::SqlDatabase& db, const QString& gros);
bool CreaTabellaScontiGrossista(kv::SqlDatabase& db, const QString& gros);

} // namespace kelvara
