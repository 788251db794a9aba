#pragma once
// What an attachment has read so far, table by table, from the engine's monitoring tables:
// records read in table order (a natural scan) and records reached through an index. Tests take
// the figures before and after a statement to see how it reads, without timing anything.
#include "platform/data/SqlDatabase.h"

#include <QHash>
#include <QString>

namespace kvtest {

struct Letture {
    qint64 sequenziali = 0;
    qint64 indicizzate = 0;
    qint64 totale() const { return sequenziali + indicizzate; }
};

// The records read by this attachment since it was opened, by table name (upper case).
QHash<QString, Letture> LettureTabelle(kv::SqlDatabase& db);

// What `dopo` adds to `prima` for one table.
Letture LettureTra(const QHash<QString, Letture>& prima, const QHash<QString, Letture>& dopo, const QString& tabella);

} // namespace kvtest
