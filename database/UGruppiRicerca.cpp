// The groups of a search's rows, counted by the database, and the rows of one group.
#include "database/UGruppiRicerca.h"

#include "database/UTabelleListino.h"
#include "platform/data/SqlQuery.h"

namespace kelvara {

namespace {
// Name of the parameter that carries the opened group's value in the statements of groupRows.
const QString kValore = QStringLiteral("GRUPPOVALORE");
}

bool OrdinaRicerca(IstruzioniRicerca& r, const QString& campo, bool discendente) {
    QString colonna;
    for (const kv::FieldDef& d : CampiArticolo())
        if (d.name.compare(campo.trimmed(), Qt::CaseInsensitive) == 0 && d.type != kv::FieldType::Memo &&
            d.type != kv::FieldType::Blob)
            colonna = d.name.toUpper();
    // The last field matching the trimmed name wins; Memo and Blob fields never match, so they
    // cannot order a search.
    if (colonna.isEmpty() || r.dati.isEmpty()) return false;
    QString base = r.dati;
    // Strips the order set by an earlier call, so orders never pile up: "… ORDER BY SIGLA,
    // SIGLACODICE" ordered by "codice" descending becomes "… ORDER BY CODICE DESC, SIGLACODICE".
    if (!r.ordine.isEmpty() && base.endsWith(r.ordine)) base.chop(r.ordine.size());
    QString ordine = QStringLiteral(" ORDER BY ") + colonna + (discendente ? QStringLiteral(" DESC") : QString());
    if (colonna != QLatin1String("SIGLACODICE")) ordine += QStringLiteral(", SIGLACODICE");
    r.dati = base + ordine;
    r.ordine = ordine;
    return true;
}

void TGruppiRicerca::Imposta(const IstruzioniRicerca& r) {
    r_ = r;
    // Without tables or a condition, groups answers false and groupRows null.
    valida_ = !r.tabelle.isEmpty() && !r.condizione.isEmpty();
}

QString TGruppiRicerca::colonna(const QString& field, bool* testo) const {
    const QString f = field.trimmed().toUpper();
    for (const kv::FieldDef& d : CampiArticolo())
        if (d.name.compare(f, Qt::CaseInsensitive) == 0) {
            // Memo and Blob columns give an empty name and leave *testo as it was.
            if (d.type == kv::FieldType::Memo || d.type == kv::FieldType::Blob) return {};
            *testo = kv::isTextual(d.type);
            return d.name.toUpper();
        }
    return {};
}

bool TGruppiRicerca::groups(const QString& field, std::vector<Group>& out) {
    out.clear();
    bool testo = false;
    const QString c = valida_ ? colonna(field, &testo) : QString();
    if (c.isEmpty()) return false;
    QStringList parti;
    for (const QString& t : r_.tabelle)
        parti << QStringLiteral("SELECT %1, COUNT(*) FROM %2 WHERE %3 GROUP BY 1").arg(c, t, r_.condizione);
    kv::SqlQuery q(db_, parti.join(QStringLiteral(" UNION ALL ")));
    for (const auto& [n, v] : r_.parametri) q.bindValue(n, v);
    if (!q.open()) return false;
    for (bool riga = !q.eof(); riga; riga = q.next()) out.push_back({q.value(0), q.value(1).toInt()});
    // A read error answers false even though out may already hold some groups.
    return !q.isError();
}

std::unique_ptr<kv::DataSet> TGruppiRicerca::groupRows(const QString& field, const QVariant& value) {
    bool testo = false;
    const QString c = valida_ ? colonna(field, &testo) : QString();
    if (c.isEmpty()) return nullptr;
    // A null or empty value opens the empty group: for a text column, NULL and '' rows alike.
    const bool vuoto = value.isNull() || value.toString().isEmpty();
    QString cond;
    if (!vuoto) cond = c + QStringLiteral(" = :") + kValore;
    else if (testo) cond = QStringLiteral("(%1 IS NULL OR %1 = '')").arg(c);
    else cond = c + QStringLiteral(" IS NULL");
    QStringList parti;
    for (const QString& t : r_.tabelle)
        parti << QStringLiteral("SELECT * FROM %1 WHERE (%2) AND %3").arg(t, r_.condizione, cond);
    // The search's order follows the whole union, so it sorts the rows of every table together.
    auto q = std::make_unique<kv::SqlQuery>(db_, parti.join(QStringLiteral(" UNION ALL ")) + r_.ordine);
    for (const auto& [n, v] : r_.parametri) q->bindValue(n, v);
    // Bound only when the condition names the parameter.
    if (!vuoto) q->bindValue(kValore, value);
    if (!q->open()) return nullptr;
    return q;
}

} // namespace kelvara
