/*
 * Moves sheets between SCHEDESCONTO and the exchange text. EsportaSchedaSconti reads a sheet's
 * rows in ID order and turns each one into text through LeggiRigaTestoScheda and
 * ScriviRigaTestoScheda. InserisciSchedaSconti parses the text, refuses sheet names that cannot
 * become field names, gives NULL keys of the sheets involved empty texts, and writes every row
 * through one UPDATE OR INSERT matched on the six keys. It opens a transaction only when the
 * connection has none. EliminaSchedaSconti deletes a sheet, except DEFAULT.
 */
#include "database/USchedeScontoTesto.h"

#include "database/UDMQuillon_Sconti.h"
#include "platform/data/BatchWriter.h"
#include "platform/data/SqlDatabase.h"
#include "platform/data/SqlQuery.h"

#include <set>
#include <stdexcept>

namespace {

// The number of rows sent per flush of the batch writer.
constexpr int kRighePerLotto = 1000;
// The keys other than IDSCHEDA, set from NULL to '' before matching.
const char* const kChiavi[] = {"LISTINO", "SIGLA", "FAMSCO", "FAMSTAT", "ARTICOLO"};

QString istruzioneScrittura() {
    QStringList col, par;
    for (const char* c : ColonneTestoScheda()) {
        col << QString::fromLatin1(c);
        par << QLatin1Char(':') + QString::fromLatin1(c);
    }
    // Columns and parameters both come from ColonneTestoScheda, so the i-th parameter binds the
    // i-th value of RigaTestoScheda::valori(). MATCHING turns a row with the same six keys into an
    // update.
    return QStringLiteral("UPDATE OR INSERT INTO SCHEDESCONTO (") + col.join(QStringLiteral(", ")) +
           QStringLiteral(") VALUES (") + par.join(QStringLiteral(", ")) +
           QStringLiteral(") MATCHING (IDSCHEDA, LISTINO, SIGLA, FAMSCO, FAMSTAT, ARTICOLO)");
}

} // namespace

void LeggiRigaTestoScheda(const kv::DataSet& d, RigaTestoScheda& r) {
    r.idScheda = d.text(QStringLiteral("IDSCHEDA"));
    r.listino = d.text(QStringLiteral("LISTINO"));
    r.sigla = d.text(QStringLiteral("SIGLA"));
    r.famsco = d.text(QStringLiteral("FAMSCO"));
    r.famstat = d.text(QStringLiteral("FAMSTAT"));
    r.articolo = d.text(QStringLiteral("ARTICOLO"));
    r.substBase = d.text(QStringLiteral("SUBSTBASE"));
    r.substExtra = d.text(QStringLiteral("SUBSTEXTRA"));
    for (int i = 0; i < 6; ++i) {
        // Indexes 6, 13 and 20 are where the SC, SCE and RIC blocks start in the column order.
        r.sc[size_t(i)] = d.number(QString::fromLatin1(ColonneTestoScheda()[size_t(6 + i)]));
        r.sce[size_t(i)] = d.number(QString::fromLatin1(ColonneTestoScheda()[size_t(13 + i)]));
        r.ric[size_t(i)] = d.number(QString::fromLatin1(ColonneTestoScheda()[size_t(20 + i)]));
    }
}

QString EsportaSchedaSconti(kv::SqlDatabase& db, const QString& scheda) {
    kv::SqlQuery q(db, QStringLiteral("SELECT * FROM SCHEDESCONTO WHERE IDSCHEDA = :A ORDER BY ID"));
    q.bindValue(QStringLiteral("A"), scheda);
    if (!q.open()) throw std::runtime_error(q.lastError().toStdString());
    QString testo;
    for (bool ok = q.first(); ok && !q.eof(); ok = q.next()) {
        RigaTestoScheda r;
        LeggiRigaTestoScheda(q, r);
        testo += ScriviRigaTestoScheda(r);
    }
    // An error met while fetching, and not only at open, also throws, so a partial text is not
    // returned.
    if (q.isError()) throw std::runtime_error(q.lastError().toStdString());
    return testo;
}

QString InserisciSchedaSconti(kv::SqlDatabase& db, const QString& testo) {
    if (testo.trimmed().isEmpty()) return QStringLiteral("NO");
    const std::vector<RigaTestoScheda> righe = LeggiTestoSchedaSconti(testo);
    if (righe.empty()) return QStringLiteral("NO");
    // A sheet's values become fields named after it: a name that cannot (such as "MY-SHEET")
    // would break every article XML once the sheet is activated, so the text is refused.
    for (const RigaTestoScheda& r : righe)
        if (!NomeSchedaUsabileInCampi(r.idScheda)) return QStringLiteral("NO");
    // When the caller already holds a transaction, commit and rollback are left to it. A failure
    // then returns NO without undoing the rows already written.
    const bool mia = !db.inTransaction();
    if (mia && !db.transaction()) return QStringLiteral("NO");
    auto fallisci = [&] {
        if (mia) db.rollback();
        return QStringLiteral("NO");
    };

    // Rows of these sheets written elsewhere with NULL keys take empty texts first, so that the
    // matching below finds them (NULL and '' would be two different keys).
    std::set<QString> schede;
    for (const RigaTestoScheda& r : righe) schede.insert(r.idScheda);
    for (const QString& s : schede)
        for (const char* c : kChiavi) {
            kv::SqlQuery n(db, QStringLiteral("UPDATE SCHEDESCONTO SET %1 = '' WHERE IDSCHEDA = :A AND %1 IS NULL")
                                   .arg(QString::fromLatin1(c)));
            n.bindValue(QStringLiteral("A"), s);
            // The result is not checked; the write below goes ahead either way.
            n.exec();
        }

    kv::BatchWriter w(db, istruzioneScrittura());
    w.setTypesFromTable(QStringLiteral("SCHEDESCONTO"));
    // A failing row fails the write instead of being skipped, so when this function owns the
    // transaction the text is written whole or not at all.
    w.setSkipFailedRows(false);
    if (!w.begin()) return fallisci();
    int nelLotto = 0;
    for (const RigaTestoScheda& r : righe) {
        if (!w.addRow(r.valori())) return fallisci();
        if (++nelLotto == kRighePerLotto) {
            if (!w.flush()) return fallisci();
            nelLotto = 0;
        }
    }
    // failed() is checked as well, so any rejected row turns into NO.
    if (!w.finish() || w.failed() > 0) return fallisci();
    if (mia && !db.commit()) return QStringLiteral("NO");
    return QStringLiteral("OK");
}

bool EliminaSchedaSconti(kv::SqlDatabase& db, const QString& scheda) {
    // The name is compared trimmed and without regard to case, so " default " is refused too.
    if (scheda.trimmed().compare(QLatin1String("DEFAULT"), Qt::CaseInsensitive) == 0) return false;
    kv::SqlQuery q(db, QStringLiteral("DELETE FROM SCHEDESCONTO WHERE IDSCHEDA = :A"));
    q.bindValue(QStringLiteral("A"), scheda);
    return q.exec();
}
