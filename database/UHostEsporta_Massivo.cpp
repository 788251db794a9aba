// The bulk pricing of the host (CalcoloMassivo): the articles a table names gathered by
// partition, each partition read by lists of keys or by one range of its key, and the table
// filled with the articles' columns and their prices.
#include "database/UHostEsporta.h"

#include "database/UTabelleListino.h"
#include "platform/data/SqlQuery.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <stdexcept>

namespace kelvara {
namespace {

// The price fields' values in the order of CampiPrezziExport().
constexpr int kCampiPrezzi = 38;
void ValoriPrezziExport(const PrezziExport& p, QVariant* out) {
    int i = 0;
    out[i++] = p.scheda;
    out[i++] = p.przPubblico;
    for (double x : p.sBaseLis) out[i++] = x;
    out[i++] = p.sBaseLisAcc;
    for (double x : p.sSc) out[i++] = x;
    out[i++] = p.sBaseAcc;
    out[i++] = p.substBase;
    out[i++] = p.przNettoBase;
    for (double x : p.sExtraLis) out[i++] = x;
    out[i++] = p.sExtraLisAcc;
    for (double x : p.sSce) out[i++] = x;
    out[i++] = p.sExtraAcc;
    out[i++] = p.substExtra;
    out[i++] = p.przNettissimo;
    for (double x : p.ric) out[i++] = x;
    out[i++] = p.ricAcc;
    out[i++] = p.prezzoVendita;
    out[i++] = p.ricarico;
}

// The article columns the bulk pricing reads: those it hands back, then the price inputs.
const QStringList& colonneMassivo() {
    static const QStringList c = {"SIGLACODICE", "SIGLA", "CODICE", "DESCRIZIONE", "UM", "NPEZZI", "COD_FAMSCO",
                                  "COD_FAMSTAT", "PRZPUBBLICO", "PRZNETTOBASE", "PRZNETTISSIMO", "SC1", "SC2", "SC3",
                                  "SC4", "SC5", "SCACC", "SCE1", "SCE2", "SCE3", "SCE4", "SCE5", "SCEACC"};
    return c;
}
constexpr int kColonneRestituite = 8; // SIGLACODICE .. COD_FAMSTAT

// An article read from its partition: the columns handed back, the price inputs and the sheet
// row that applies to it.
struct ArticoloLetto {
    bool trovato = false;
    QVariant campi[kColonneRestituite];
    ArticoloExport prezzi;
    const RigaSchedaSconti* riga = nullptr;
};

// The articles wanted from one partition, each once, and what was read of them.
struct Partizione {
    QString tabella;
    QString gruppo;            // of the last row naming the partition: its sheet rows price them
    QHash<QString, int> posto; // SIGLACODICE -> index in chiavi and letti
    QStringList chiavi;
    std::vector<ArticoloLetto> letti; // empty while the partition is not read
};

// Texts that many articles share (a manufacturer code, a unit, a family): one copy of each, up
// to a few thousand different ones.
class ValoriComuni {
public:
    QVariant condiviso(QVariant v) {
        if (v.typeId() != QMetaType::QString) return v;
        const QString& t = *static_cast<const QString*>(v.constData());
        const auto it = valori_.constFind(t);
        if (it != valori_.constEnd()) return *it;
        if (valori_.size() < kMassimo) valori_.insert(t, v);
        return v;
    }

private:
    static constexpr qsizetype kMassimo = 4096;
    QHash<QString, QVariant> valori_;
};

// The user tables of the database (names in upper case), for telling which partitions exist.
QSet<QString> tabelleUtente(kv::SqlDatabase& db) {
    kv::SqlQuery q(db, QStringLiteral("select rdb$relation_name from rdb$relations where rdb$view_blr is null and "
                                      "(rdb$system_flag is null or rdb$system_flag = 0)"));
    if (!q.open())
        throw std::runtime_error(QStringLiteral("Lettura delle tabelle non riuscita: %1").arg(q.lastError()).toStdString());
    QSet<QString> t;
    for (bool avanti = q.first(); avanti && !q.eof(); avanti = q.next()) t.insert(q.value(0).toString().trimmed().toUpper());
    if (q.isError())
        throw std::runtime_error(QStringLiteral("Lettura delle tabelle non riuscita: %1").arg(q.lastError()).toStdString());
    return t;
}

// Reads the wanted articles of a partition: by one ordered range of its key when they are many
// and dense in it (the rows in between are skipped here), else by lists of keys.
void leggiPartizione(kv::SqlDatabase& db, Partizione& p, PrezzatoreExport& prezzatore) {
    p.letti.assign(size_t(p.chiavi.size()), ArticoloLetto());
    const QString colonne = colonneMassivo().join(QLatin1Char(','));
    ValoriComuni comuni[kColonneRestituite];
    // Reads the rows of q; with a limit, gives up (false) after reading that many rows.
    auto leggi = [&](kv::SqlQuery& q, qint64 limite) {
        if (!q.open())
            throw std::runtime_error(
                QStringLiteral("Lettura di %1 non riuscita: %2").arg(p.tabella, q.lastError()).toStdString());
        qint64 lette = 0;
        for (bool avanti = q.first(); avanti && !q.eof(); avanti = q.next()) {
            if (limite > 0 && ++lette > limite) return false;
            QVariant chiave = q.value(0);
            const auto it = p.posto.constFind(chiave.toString());
            if (it == p.posto.constEnd()) continue;
            ArticoloLetto& l = p.letti[size_t(*it)];
            if (l.trovato) continue;
            l.trovato = true;
            // The key's own text (equal to the column's); codes, units and families shared
            // among the articles that have the same.
            const QString& siglacodice = it.key();
            l.campi[0] = QVariant(siglacodice);
            for (int c = 1; c < kColonneRestituite; ++c) l.campi[c] = q.value(c);
            for (int c : {1, 4, 6, 7}) l.campi[c] = comuni[c].condiviso(std::move(l.campi[c]));
            ArticoloExport& a = l.prezzi;
            a.przPubblico = q.value(8).toDouble();
            a.przNettoBase = q.value(9).toDouble();
            a.przNettissimo = q.value(10).toDouble();
            for (int i = 0; i < 5; ++i) {
                a.sc[i] = q.value(11 + i).toDouble();
                a.sce[i] = q.value(17 + i).toDouble();
            }
            a.scacc = q.value(16).toDouble();
            a.sceacc = q.value(22).toDouble();
            l.riga = prezzatore.riga({l.campi[1].toString(), l.campi[6].toString(), l.campi[7].toString(), siglacodice},
                                     p.gruppo);
        }
        if (q.isError())
            throw std::runtime_error(
                QStringLiteral("Lettura di %1 non riuscita: %2").arg(p.tabella, q.lastError()).toStdString());
        return true;
    };
    QStringList ordinate;
    if (p.chiavi.size() >= 64) {
        // Many keys: one ordered range of the partition's key, given up once it has read four
        // rows for each wanted one (the keys are then too sparse in it).
        const auto [primo, ultimo] = std::minmax_element(p.chiavi.cbegin(), p.chiavi.cend());
        kv::SqlQuery q(db, QStringLiteral("SELECT ") + colonne + QStringLiteral(" FROM ") + p.tabella +
                               QStringLiteral(" WHERE SIGLACODICE BETWEEN :A AND :B"));
        q.bindValue(QStringLiteral("A"), *primo);
        q.bindValue(QStringLiteral("B"), *ultimo);
        if (leggi(q, 4LL * p.chiavi.size() + 64)) return;
        for (qsizetype k = 0; k < p.chiavi.size(); ++k)
            if (!p.letti[size_t(k)].trovato) ordinate << p.chiavi.at(k);
    } else {
        ordinate = p.chiavi;
    }
    ordinate.sort();
    constexpr int kBlocco = 100;
    for (qsizetype inizio = 0; inizio < ordinate.size(); inizio += kBlocco) {
        const qsizetype quanti = std::min<qsizetype>(kBlocco, ordinate.size() - inizio);
        QString sql = QStringLiteral("SELECT ") + colonne + QStringLiteral(" FROM ") + p.tabella +
                      QStringLiteral(" WHERE SIGLACODICE IN (");
        for (qsizetype k = 0; k < quanti; ++k) sql += (k ? QStringLiteral(",:K") : QStringLiteral(":K")) + QString::number(k);
        sql += QLatin1Char(')');
        kv::SqlQuery q(db, sql);
        for (qsizetype k = 0; k < quanti; ++k) q.bindValue(QStringLiteral("K") + QString::number(k), ordinate.at(inizio + k));
        leggi(q, 0);
    }
}

} // namespace

QString CalcoloMassivo(kv::SqlDatabase& db, kv::MemTable& T, const QString& scheda_sco) {
    const int iListino = T.fieldIndex(QStringLiteral("LISTINO"));
    const int iArticolo = T.fieldIndex(QStringLiteral("ARTICOLO"));
    if (iListino < 0 || iArticolo < 0)
        throw std::runtime_error("La tabella degli articoli non ha i campi LISTINO e ARTICOLO.");
    const int n = T.storedRowCount();
    if (n == 0) return {};
    const QString primoGruppo = T.storedValue(0, iListino).toString().trimmed();

    // The articles wanted from each partition (named by each row's own group), and for each row
    // its partition and place there (-1: none).
    std::vector<Partizione> partizioni;
    std::map<QString, int> perNome;
    std::vector<int> partizioneDi(size_t(n), -1), postoDi(size_t(n), -1);
    QString ultimoGruppo;
    QChar ultimaIniziale;
    int ultimaPartizione = -1;
    bool memoria = false; // the partition of the last group and initial is known
    for (int r = 0; r < n; ++r) {
        const QString gruppo = T.storedValue(r, iListino).toString().trimmed();
        const QString art = T.storedValue(r, iArticolo).toString().trimmed();
        if (art.isEmpty()) continue; // names no partition
        // The partition depends on the group and the code's first character only.
        if (!memoria || art.at(0) != ultimaIniziale || gruppo != ultimoGruppo) {
            const QString tabella = GetNomeTabella(gruppo, art);
            ultimaPartizione = -1;
            if (!tabella.isEmpty()) {
                const auto [it, nuova] = perNome.emplace(tabella, int(partizioni.size()));
                if (nuova) partizioni.push_back(Partizione{tabella, {}, {}, {}, {}});
                ultimaPartizione = it->second;
            }
            ultimoGruppo = gruppo;
            ultimaIniziale = art.at(0);
            memoria = true;
        }
        if (ultimaPartizione < 0) continue;
        Partizione& p = partizioni[size_t(ultimaPartizione)];
        p.gruppo = gruppo;
        auto it = p.posto.constFind(art);
        if (it == p.posto.constEnd()) {
            it = p.posto.insert(art, int(p.chiavi.size()));
            p.chiavi << art;
        }
        partizioneDi[size_t(r)] = ultimaPartizione;
        postoDi[size_t(r)] = *it;
    }
    PrezzatoreExport prezzatore(db, scheda_sco);
    if (!partizioni.empty()) {
        const QSet<QString> esistenti = tabelleUtente(db);
        for (const auto& [tabella, indice] : perNome) // in the order of their names
            if (esistenti.contains(tabella.toUpper())) leggiPartizione(db, partizioni[size_t(indice)], prezzatore);
    }

    // The fields T gains: the article's identification and the price fields it lacks.
    std::vector<kv::FieldDef> nuovi;
    std::vector<int> posizione; // index among a found article's values (columns, then prices)
    const std::vector<kv::FieldDef> record = CampiArticolo();
    auto aggiungi = [&](const kv::FieldDef& f, int pos) {
        if (T.fieldIndex(f.name) >= 0) return;
        for (const auto& g : nuovi)
            if (g.name == f.name) return;
        nuovi.push_back(f);
        posizione.push_back(pos);
    };
    for (int c = 0; c < kColonneRestituite; ++c)
        aggiungi(record[size_t(IndiceCampoArticolo(colonneMassivo().at(c)))], c);
    Q_ASSERT(CampiPrezziExport().size() == size_t(kCampiPrezzi));
    for (int p = 0; p < kCampiPrezzi; ++p) aggiungi(CampiPrezziExport()[size_t(p)], kColonneRestituite + p);

    // T's own values, kept while it is closed to gain the fields.
    const int campiT = T.fieldCount();
    std::vector<QVariant> propri(size_t(n) * size_t(campiT));
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < campiT; ++c) propri[size_t(r) * size_t(campiT) + size_t(c)] = T.storedValue(r, c);
    T.close();
    for (const auto& f : nuovi) T.addField(f);
    T.open();
    // Row by row through one buffer; views hear of the rows once, at the end, and a filter is
    // applied to all of them at once.
    T.disableControls();
    const QString filtro = T.filter();
    try {
        if (!filtro.isEmpty()) T.clearFilter();
        QVariantList riga(campiT + qsizetype(nuovi.size()));
        QVariant prezzi[kCampiPrezzi];
        for (int r = 0; r < n; ++r) {
            QVariant* v = riga.data();
            for (int c = 0; c < campiT; ++c) *v++ = std::move(propri[size_t(r) * size_t(campiT) + size_t(c)]);
            const int pi = partizioneDi[size_t(r)];
            const ArticoloLetto* l = nullptr;
            if (pi >= 0) {
                const Partizione& p = partizioni[size_t(pi)];
                const size_t k = size_t(postoDi[size_t(r)]);
                if (k < p.letti.size() && p.letti[k].trovato) l = &p.letti[k];
            }
            if (l) {
                ValoriPrezziExport(CalcolaPrezziExport(l->prezzi, l->riga), prezzi);
                for (int pos : posizione)
                    *v++ = pos < kColonneRestituite ? l->campi[pos] : std::move(prezzi[pos - kColonneRestituite]);
            } else {
                for (size_t k = 0; k < posizione.size(); ++k) *v++ = QVariant();
            }
            T.appendRowRaw(riga);
        }
        if (!filtro.isEmpty()) T.setFilter(filtro);
    } catch (...) {
        T.enableControls();
        throw;
    }
    T.enableControls();
    T.first();
    return primoGruppo;
}

} // namespace kelvara
