// Reads of an attachment by table, from MON$TABLE_STATS.
#include "tests/support/LettureTabelle.h"

#include "platform/data/SqlQuery.h"

namespace kvtest {

QHash<QString, Letture> LettureTabelle(kv::SqlDatabase& db) {
    QHash<QString, Letture> out;
    // A query of its own opens a transaction of its own, so the monitoring snapshot is new.
    kv::SqlQuery q(db, QStringLiteral(
        "SELECT TRIM(T.MON$TABLE_NAME) AS N, R.MON$RECORD_SEQ_READS AS S, R.MON$RECORD_IDX_READS AS I "
        "FROM MON$TABLE_STATS T JOIN MON$RECORD_STATS R ON R.MON$STAT_ID = T.MON$RECORD_STAT_ID "
        "JOIN MON$ATTACHMENTS A ON A.MON$STAT_ID = T.MON$STAT_ID WHERE A.MON$ATTACHMENT_ID = CURRENT_CONNECTION"));
    if (!q.open()) return out;
    for (bool ok = !q.eof(); ok; ok = q.next()) {
        Letture& l = out[q.text(QStringLiteral("N")).toUpper()];
        l.sequenziali += q.value(QStringLiteral("S")).toLongLong();
        l.indicizzate += q.value(QStringLiteral("I")).toLongLong();
    }
    return out;
}

Letture LettureTra(const QHash<QString, Letture>& prima, const QHash<QString, Letture>& dopo, const QString& tabella) {
    const Letture a = prima.value(tabella.toUpper());
    const Letture b = dopo.value(tabella.toUpper());
    return {b.sequenziali - a.sequenziali, b.indicizzate - a.indicizzate};
}

} // namespace kvtest
