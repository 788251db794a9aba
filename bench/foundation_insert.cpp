// Writing article rows into the Metel partitions: the block writer (rows from the client, indexes
// and price trigger active) against the engine alone (a PSQL loop inside the server writing rows
// of the same shape and lengths into a second, identical set of partitions). Both sides write the
// partitions in the same order, one after the other (partition "0" first, then "A" to "Z"), in one
// transaction. Rows of more than BatchWriter::kBlockParamLimit parameters (these have 28) go one
// statement per row unless KELVARA_BENCH_BLOCK asks for blocks. The ratio comes last.
//
//     bench_foundation_insert [rows]      (default 200000)
#include "bench/support/BenchDatabase.h"
#include "database/UTabelleListino.h"
#include "platform/data/BatchWriter.h"
#include "platform/data/SqlQuery.h"
#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// The columns written, with the expression the engine-side loop uses for row i. Lengths match
// the client's rows: codes of fixed width, a 40-character description, typical Metel fields.
struct Colonna {
    const char* nome;
    const char* espressione; // PSQL, over the loop variable I and the partition letter P
};
const Colonna kColonne[] = {
    {"SIGLACODICE", ":P || 'AB' || LPAD(:I, 12, '0')"},
    {"SIGLA", ":P || 'AB'"},
    {"CODICE", "LPAD(:I, 12, '0')"},
    {"CODICE2", "'C2' || LPAD(:I, 10, '0')"},
    {"EAN", "'80' || LPAD(:I, 11, '0')"},
    {"EANCONFEZIONE", "'81' || LPAD(:I, 11, '0')"},
    {"DESCRIZIONE", "RPAD('INTERRUTTORE MAGNETOTERMICO ' || :I, 40, 'X')"},
    {"UM", "'PZ'"},
    {"NPEZZI", "MOD(:I, 10) + 1"},
    {"PRZPUBBLICO", "(MOD(:I, 1000) + 1) * 1.25"},
    {"SC1", "10"},
    {"SC2", "MOD(:I, 5)"},
    {"RAEE", "0.05"},
    {"QTARAEE", "1"},
    {"RAEEVISIBLE", "'S'"},
    {"ULTAGGIORNAMENTO", "DATEADD(MOD(:I, 365) DAY TO DATE '2024-01-01')"},
    {"COD_FAMSCO", "'FS' || LPAD(MOD(:I, 97), 6, '0')"},
    {"COD_FAMSTAT", "'ST' || LPAD(MOD(:I, 89), 6, '0')"},
    {"LEADTIME", "'1'"},
    {"VALUTA", "'EUR'"},
    {"KIT", "'N'"},
    {"STATO", "'01 - NUOVO'"},
    {"IMMAGINI", "0"},
    {"QUALIFBARCODE", "'1'"},
    {"NLISTINO", "'L2024-01'"},
    {"DESCLISTINO", "'LISTINO GENERALE 2024'"},
    {"DATAVAR", "DATE '2024-01-01'"},
    {"DATADECOR", "DATE '2024-02-01'"},
};

QVariantList rigaCliente(qint64 i, QChar p) {
    const QString n12 = QStringLiteral("%1").arg(i, 12, 10, QChar(u'0'));
    const QString n11 = QStringLiteral("%1").arg(i, 11, 10, QChar(u'0'));
    const QString sigla = QString(p) + QStringLiteral("AB");
    return {sigla + n12,
            sigla,
            n12,
            QStringLiteral("C2%1").arg(i, 10, 10, QChar(u'0')),
            QStringLiteral("80") + n11,
            QStringLiteral("81") + n11,
            (QStringLiteral("INTERRUTTORE MAGNETOTERMICO %1").arg(i)).leftJustified(40, u'X', true),
            QStringLiteral("PZ"),
            int(i % 10 + 1),
            double(i % 1000 + 1) * 1.25,
            10.0,
            double(i % 5),
            0.05,
            1,
            QStringLiteral("S"),
            QDate(2024, 1, 1).addDays(i % 365),
            QStringLiteral("FS%1").arg(i % 97, 6, 10, QChar(u'0')),
            QStringLiteral("ST%1").arg(i % 89, 6, 10, QChar(u'0')),
            QStringLiteral("1"),
            QStringLiteral("EUR"),
            QStringLiteral("N"),
            QStringLiteral("01 - NUOVO"),
            0,
            QStringLiteral("1"),
            QStringLiteral("L2024-01"),
            QStringLiteral("LISTINO GENERALE 2024"),
            QDate(2024, 1, 1),
            QDate(2024, 2, 1)};
}

QString elencoColonne() {
    QStringList c;
    for (const auto& k : kColonne) c << QLatin1String(k.nome);
    return c.join(u',');
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const qint64 n = kvbench::RigheRichieste(argc, argv, "bench_foundation_insert [rows]");
    if (n <= 0) return 2;
    QTemporaryDir dir;
    kv::SqlDatabase db;
    if (!kvbench::ApriDatabaseNuovo(dir, db)) return 1;
    // The second, identical set: same columns, key, indexes and trigger.
    for (const QString& p : kelvara::PartizioniListino()) kvbench::CreaPartizioneMotore(db, QStringLiteral("MEX_") + p);
    const QStringList& parts = kelvara::PartizioniListino();
    const int np = static_cast<int>(parts.size());

    // 1. The block writer, one per partition, in one transaction. KELVARA_BENCH_BLOCK sets the
    // rows per block (default: the writer's).
    const int blockRows = qEnvironmentVariableIntValue("KELVARA_BENCH_BLOCK");
    QElapsedTimer timer;
    timer.start();
    db.transaction();
    std::vector<std::unique_ptr<kv::BatchWriter>> writers;
    QStringList params;
    for (const auto& k : kColonne) params << u':' + QLatin1String(k.nome);
    for (const QString& p : parts) {
        const QString t = QStringLiteral("MET_") + p;
        auto w = std::make_unique<kv::BatchWriter>(
            db, QStringLiteral("UPDATE OR INSERT INTO %1 (%2) VALUES (%3) MATCHING (SIGLACODICE)")
                    .arg(t, elencoColonne(), params.join(u',')));
        w->setTypesFromTable(t);
        if (blockRows > 0) {
            w->setBlockSize(blockRows);
            w->setUseBlocks(true);
        }
        w->begin();
        writers.push_back(std::move(w));
    }
    // Partition by partition, as the engine's loops below: row i belongs to partition i % np.
    for (int part = 0; part < np; ++part)
        for (qint64 i = part; i < n; i += np) writers[static_cast<size_t>(part)]->addRow(rigaCliente(i, parts[part].at(0)));
    qint64 written = 0, failed = 0, blocks = 0;
    for (auto& w : writers) {
        w->finish();
        written += w->written();
        failed += w->failed();
        blocks += w->blocksSent();
    }
    const bool committed = db.commit();
    const double tClient = timer.nsecsElapsed() / 1e9;

    // 2. The engine alone: one PSQL loop per partition, same values, same transaction shape.
    QStringList loops;
    for (int pi = 0; pi < np; ++pi) {
        const QString t = QStringLiteral("MEX_") + parts[pi];
        QStringList expr;
        for (const auto& k : kColonne) expr << QLatin1String(k.espressione);
        const QString block = QStringLiteral(
            "EXECUTE BLOCK AS\n"
            "DECLARE VARIABLE I BIGINT;\n"
            "DECLARE VARIABLE P VARCHAR(1);\n"
            "BEGIN\n"
            "  I = %1; P = '%2';\n"
            "  WHILE (I < %3) DO BEGIN\n"
            "    UPDATE OR INSERT INTO %4 (%5) VALUES (%6) MATCHING (SIGLACODICE);\n"
            "    I = I + %7;\n"
            "  END\n"
            "END").arg(pi).arg(parts[pi].at(0)).arg(n).arg(t, elencoColonne(), expr.join(u',')).arg(np);
        loops << block;
    }
    double tEngine = 0;
    const bool engineOk = kvbench::EseguiNelMotore(db, loops, &tEngine);

    auto count = [&db](const char* prefix) {
        qint64 total = 0;
        for (const QString& p : kelvara::PartizioniListino()) {
            kv::SqlQuery q(db, QStringLiteral("select count(*) from %1_%2").arg(QLatin1String(prefix), p));
            if (q.open()) total += q.value(0).toLongLong();
        }
        return total;
    };
    const qint64 inClient = count("MET"), inEngine = count("MEX");
    std::printf("rows: %lld, columns: %d, partitions: %d, written partition by partition on both sides\n",
                static_cast<long long>(n), static_cast<int>(std::size(kColonne)), np);
    std::printf("block writer sends %s (rows of more than %d parameters go one statement per row)\n",
                writers.empty() || writers[0]->useBlocks() ? "blocks of rows through EXECUTE BLOCK"
                                                           : "one statement per row",
                kv::BatchWriter::kBlockParamLimit);
    std::printf("block writer : %8.2f s  %9.0f rows/s  (written %lld, failed %lld, blocks %lld, committed %s, in tables %lld)\n",
                tClient, n / tClient, static_cast<long long>(written), static_cast<long long>(failed),
                static_cast<long long>(blocks), committed ? "yes" : "no", static_cast<long long>(inClient));
    std::printf("engine alone : %8.2f s  %9.0f rows/s  (%s, in tables %lld)\n", tEngine, n / tEngine,
                engineOk ? "ok" : "FAILED", static_cast<long long>(inEngine));
    std::printf("ratio block writer / engine time: %.2fx (goal: within 1.5x)\n", tClient / tEngine);
    return committed && engineOk ? 0 : 1;
}
