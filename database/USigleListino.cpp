// The codes of a list group's partitions, by a skip scan over the index on SIGLA.
#include "database/USigleListino.h"

#include "database/UTabelleListino.h"
#include "platform/data/SqlQuery.h"

#include <QHash>

namespace kelvara {

namespace {

// A partition's skip scan: the first code, then the first code past each one (its rows skipped
// inside the index by the bound), until there is none.
QString scansione(const QString& cte, const QString& tabella) {
    return QStringLiteral(
               "%1 (SIGLA) AS (SELECT (SELECT FIRST 1 SIGLA FROM %2 WHERE SIGLA >= ASCII_CHAR(1) ORDER BY SIGLA) "
               "FROM RDB$DATABASE UNION ALL SELECT (SELECT FIRST 1 T.SIGLA FROM %2 T WHERE T.SIGLA >= "
               "TRIM(TRAILING FROM %1.SIGLA) || ASCII_CHAR(1) ORDER BY T.SIGLA) FROM %1 WHERE %1.SIGLA IS NOT NULL)")
        .arg(cte, tabella);
}

QStringList leggi(kv::SqlDatabase& db, const QString& sql, bool* ok) {
    QStringList codici;
    kv::SqlQuery q(db, sql);
    *ok = q.open();
    if (!*ok) return codici;
    for (bool riga = !q.eof(); riga; riga = q.next()) {
        const QString c = q.value(0).toString().trimmed();
        if (!c.isEmpty()) codici << c;
    }
    if (q.isError()) {
        *ok = false;
        codici.clear();
    }
    return codici;
}

} // namespace

QString IstruzioneSigle(const QList<PartizioneSigle>& partizioni) {
    QStringList cte, parti;
    for (const PartizioneSigle& p : partizioni) {
        if (!NomeTabellaValido(p.tabella)) return {};
        if (p.scansione) {
            const QString nome = QStringLiteral("SIGLE%1").arg(cte.size());
            cte << scansione(nome, p.tabella);
            parti << QStringLiteral("SELECT SIGLA FROM ") + nome + QStringLiteral(" WHERE SIGLA IS NOT NULL");
        } else {
            parti << QStringLiteral("SELECT DISTINCT SIGLA FROM ") + p.tabella;
        }
    }
    if (parti.isEmpty()) return {};
    QString sql;
    if (!cte.isEmpty()) sql = QStringLiteral("WITH RECURSIVE ") + cte.join(QStringLiteral(", ")) + QLatin1Char(' ');
    return sql + parti.join(QStringLiteral(" UNION ")) + QStringLiteral(" ORDER BY 1");
}

QList<PartizioneSigle> PartizioniSigle(kv::SqlDatabase& db, const QString& gruppo) {
    // One look at the catalogue: the partitions' SIGLA columns, whether their collation is the
    // binary one of their character set, and whether an active ascending index begins with them.
    kv::SqlQuery q(db, QStringLiteral(
        "SELECT TRIM(RF.RDB$RELATION_NAME) AS N, "
        "(SELECT COUNT(*) FROM RDB$COLLATIONS CO JOIN RDB$CHARACTER_SETS CS "
        "ON CS.RDB$CHARACTER_SET_ID = CO.RDB$CHARACTER_SET_ID WHERE CO.RDB$CHARACTER_SET_ID = F.RDB$CHARACTER_SET_ID "
        "AND CO.RDB$COLLATION_ID = COALESCE(RF.RDB$COLLATION_ID, F.RDB$COLLATION_ID, 0) "
        "AND CO.RDB$COLLATION_NAME = CS.RDB$CHARACTER_SET_NAME) AS BINARIA, "
        "(SELECT COUNT(*) FROM RDB$INDICES I JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = I.RDB$INDEX_NAME "
        "WHERE I.RDB$RELATION_NAME = RF.RDB$RELATION_NAME AND S.RDB$FIELD_NAME = 'SIGLA' "
        "AND S.RDB$FIELD_POSITION = 0 AND COALESCE(I.RDB$INDEX_INACTIVE, 0) = 0 "
        "AND COALESCE(I.RDB$INDEX_TYPE, 0) = 0) AS INDICI, "
        "F.RDB$FIELD_TYPE AS TIPO "
        "FROM RDB$RELATION_FIELDS RF JOIN RDB$RELATIONS R ON R.RDB$RELATION_NAME = RF.RDB$RELATION_NAME "
        "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
        "WHERE R.RDB$VIEW_BLR IS NULL AND RF.RDB$RELATION_NAME STARTING WITH :P AND RF.RDB$FIELD_NAME = 'SIGLA'"));
    q.bindValue(QStringLiteral("P"), PrefissoTabella(gruppo).toUpper() + QLatin1Char('_'));
    QHash<QString, bool> trovate;
    if (q.open())
        for (bool riga = !q.eof(); riga; riga = q.next()) {
            const int tipo = q.integer(QStringLiteral("TIPO"));
            const bool testo = tipo == 14 || tipo == 37; // CHAR, VARCHAR
            trovate.insert(q.text(QStringLiteral("N")).toUpper(),
                           testo && q.integer(QStringLiteral("BINARIA")) > 0 && q.integer(QStringLiteral("INDICI")) > 0);
        }
    QList<PartizioneSigle> out;
    for (const QString& p : PartizioniListino()) {
        const QString t = GetNomeTabella(gruppo, p);
        const auto it = trovate.constFind(t.toUpper());
        if (!t.isEmpty() && it != trovate.constEnd()) out.push_back({t, *it});
    }
    return out;
}

QStringList SigleListino(kv::SqlDatabase& db, const QString& gruppo, bool* ok) {
    bool letto = true;
    QStringList codici;
    QList<PartizioneSigle> parti = PartizioniSigle(db, gruppo);
    if (!parti.isEmpty()) {
        codici = leggi(db, IstruzioneSigle(parti), &letto);
        if (!letto) {
            // The engine refused the skip scan (a partition with more codes than its recursion
            // allows): every partition read as before.
            for (PartizioneSigle& p : parti) p.scansione = false;
            codici = leggi(db, IstruzioneSigle(parti), &letto);
        }
    }
    if (ok) *ok = letto;
    return codici;
}

} // namespace kelvara
