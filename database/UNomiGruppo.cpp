// List-group names compared as the database compares them (see UNomiGruppo.h).
#include "database/UNomiGruppo.h"

#include "database/UFunzioniUtili_Query.h"
#include "platform/data/SqlQuery.h"

namespace kelvara {

namespace {

// The tables and columns that hold group names, in the order a group's rows are deleted;
// nothing else reaches the statements below.
struct ColonnaGruppo {
    const char* tabella;
    const char* colonna;
};
// These are the only table and column pairs that colonnaAmmessa lets into the SQL text that
// ValoriDistintiEsatti formats.
constexpr ColonnaGruppo kColonne[] = {
    {"ELENCOLIS", "GRUPPO"}, {"SCHEDESCONTO", "LISTINO"}, {"CONFIG_D", "GRUPPO_CFG_D"}, {"CONFIG_T", "GRUPPO_CFG"}};

// Both names must match exactly, case included.
bool colonnaAmmessa(const QString& tabella, const QString& colonna) {
    for (const ColonnaGruppo& c : kColonne)
        if (tabella == QLatin1String(c.tabella) && colonna == QLatin1String(c.colonna)) return true;
    return false;
}

} // namespace

// Only trailing spaces are dropped, not other blanks: "Prova  " gives "PROVA".
QString ChiaveGruppo(const QString& gruppo) {
    QString k = gruppo.toUpper();
    while (!k.isEmpty() && k.back() == u' ') k.chop(1);
    return k;
}

QStringList ValoriDistintiEsatti(kv::SqlDatabase& db, const QString& tabella, const QString& colonna, bool* ok) {
    if (ok) *ok = false;
    if (!colonnaAmmessa(tabella, colonna)) return {};
    // A closing mark keeps the trailing blanks apart in the DISTINCT.
    kv::SqlQuery q(db, QStringLiteral("select distinct %1 || '|' as G from %2 where %1 is not null").arg(colonna, tabella));
    if (!q.open()) return {};
    QStringList out;
    for (bool riga = q.first(); riga && !q.eof(); riga = q.next()) {
        QString g = q.value(0).toString();
        // Strips the mark that the query appended: a stored "PROVA " arrives as "PROVA |" and is
        // kept as "PROVA ".
        if (g.endsWith(u'|')) g.chop(1);
        if (!out.contains(g)) out << g;
    }
    // ok becomes true only when the query ends without error.
    if (ok) *ok = !q.isError();
    return out;
}

// ok starts true and turns false when any column cannot be read. Values from the columns that were
// read are still returned.
QStringList GruppiRegistrati(kv::SqlDatabase& db, bool* ok) {
    QStringList out;
    if (ok) *ok = true;
    for (const ColonnaGruppo& c : kColonne) {
        bool letto = false;
        for (const QString& g : ValoriDistintiEsatti(db, QLatin1String(c.tabella), QLatin1String(c.colonna), &letto))
            if (!out.contains(g)) out << g;
        if (!letto && ok) *ok = false;
    }
    return out;
}

QStringList Omonimi(const QStringList& gruppi, const QString& gruppo) {
    const QString k = ChiaveGruppo(gruppo);
    QStringList out;
    for (const QString& g : gruppi)
        if (g != gruppo && ChiaveGruppo(g) == k && !out.contains(g)) out << g;
    return out;
}

QStringList GruppiOmonimi(kv::SqlDatabase& db, const QString& gruppo) { return Omonimi(GruppiRegistrati(db), gruppo); }

QString CondizioneEsatta(const QString& colonna, const QString& nome) {
    // For column GRUPPO and name G this gives "GRUPPO = :G and char_length(GRUPPO) = :G_N".
    return QStringLiteral("%1 = :%2 and char_length(%1) = :%2_N").arg(colonna, nome);
}

std::vector<std::pair<QString, QVariant>> ValoriGruppoEsatto(const QString& nome, const QString& valore) {
    // "PROVA " binds G_N to 6, so a stored "PROVA" (length 5) fails the length test even though
    // "=" ignores the blank.
    return {{nome, valore}, {nome + QStringLiteral("_N"), int(valore.size())}};
}

bool EliminaRigheGruppo(kv::SqlDatabase& db, const QString& gruppo) {
    bool ok = true;
    for (const ColonnaGruppo& c : kColonne) {
        const QString sql = QStringLiteral("Delete from %1 where ").arg(QLatin1String(c.tabella)) +
                            CondizioneEsatta(QLatin1String(c.colonna), QStringLiteral("G"));
        // A failure marks the result false but does not stop the remaining deletes.
        if (!EseguiSQL(sql, db, nullptr, false, ValoriGruppoEsatto(QStringLiteral("G"), gruppo))) ok = false;
    }
    return ok;
}

bool EliminaRigaElenco(kv::SqlDatabase& db, const QString& gruppo, const QString& sigla) {
    ValoriSQL v = ValoriGruppoEsatto(QStringLiteral("G"), gruppo);
    v.emplace_back(QStringLiteral("S"), sigla);
    return EseguiSQL(QStringLiteral("Delete from ELENCOLIS where SIGLA=:S and ") +
                         CondizioneEsatta(QStringLiteral("GRUPPO"), QStringLiteral("G")),
                     db, nullptr, false, v);
}

} // namespace kelvara
