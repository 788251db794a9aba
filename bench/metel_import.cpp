// Import of a generated Metel list from a local archive (no HTTP) into the Metel partitions, with
// indexes and price trigger active, against the engine alone: a PSQL loop writing rows of the same
// shape into an identical partition in the same run, committing as often as the import does
// (every TAggioListiniMetel::DimensioneArray rows). Also prints the peak memory after a list a
// quarter as long and after the full one: the import streams, so the two should be close. The
// ratio against the engine comes last.
//
//     bench_metel_import [lines]      (default 200000)
#include "bench/support/BenchDatabase.h"
#include "database/UDownload.h"
#include "database/UTabelleListino.h"
#include "platform/data/SqlQuery.h"
#include "tests/support/MetelFixture.h"
#include "update/UAggioListiniMetel.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {

long memoriaPiccoKb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& l : f.readAll().split('\n'))
        if (l.startsWith("VmHWM:")) return l.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

qint64 conta(kv::SqlDatabase& db, const QString& tabella, const QString& sigla) {
    kv::SqlQuery q(db, QStringLiteral("select count(*) from ") + tabella + QStringLiteral(" where SIGLA=:S"));
    q.bindValue(QStringLiteral("S"), sigla);
    return q.open() ? q.value(0).toLongLong() : -1;
}

// The rows of the generated lines, written by the server itself (the same columns and lengths).
const char* const kMotore =
    "EXECUTE BLOCK AS\n"
    "DECLARE VARIABLE I INTEGER;\n"
    "BEGIN\n"
    "  I = %1;\n"
    "  WHILE (I < %2) DO BEGIN\n"
    "    UPDATE OR INSERT INTO MEX_A (SIGLACODICE, SIGLA, CODICE, CODICE2, EAN, EANCONFEZIONE, DESCRIZIONE, UM,\n"
    "      NPEZZI, PRZPUBBLICO, SC1, SC2, SC3, SC4, SC5, SCACC, PRZNETTOBASE, SCE1, SCE2, SCE3, SCE4, SCE5, SCEACC,\n"
    "      PRZNETTISSIMO, RAEE, QTARAEE, RAEEVISIBLE, ULTAGGIORNAMENTO, COD_FAMSCO, FAMSCO, COD_FAMSTAT, FAMSTAT,\n"
    "      LEADTIME, PRODUTTORE, CATEGORIE_MERC, PESORAME, VALRAME, VALUTA, KIT, STATO, IMMAGINI, P1STR, P2STR,\n"
    "      P3STR, ELECTROCOD, QUALIFBARCODE, QUALIFBARCODECONF, NLISTINO, DESCLISTINO, DATAVAR, DATADECOR, FILLER)\n"
    "    VALUES ('MEXC' || LPAD(:I, 7, '0'), 'MEX', 'C' || LPAD(:I, 7, '0'), 'K-C' || LPAD(:I, 7, '0'), '', '80' || LPAD(:I, 11, '0'),\n"
    "      'INTERRUTTORE MAGNETOTERMICO ' || (MOD(:I, 4) + 1) || ' POLI', 'PZ', MOD(:I, 10) + 1,\n"
    "      (100 + MOD(:I * 37, 99900)) / 100.0, 0, 0, 0, 0, 0, 0, (100 + MOD(:I * 37, 99900)) / 100.0, 0, 0, 0, 0, 0, 0,\n"
    "      (100 + MOD(:I * 37, 99900)) / 100.0, 0, 0, 'N', DATE '2014-03-01', 'FS' || MOD(:I, 50), 'FAMIGLIA SCONTO',\n"
    "      'ST' || MOD(:I, 20), 'FAMIGLIA STATISTICA', '1', 'PRODUTTORE DI PROVA', '', 0.125, 0, 'EUR', 'N', 'ATTIVO', 0,\n"
    "      '', '', '', '', 'E', '', 'L2014', 'LISTINO 2014', DATE '2014-02-15', DATE '2014-03-01', '')\n"
    "    MATCHING (SIGLACODICE);\n"
    "    I = I + 1;\n"
    "  END\n"
    "END";

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const qint64 n = kvbench::RigheRichieste(argc, argv, "bench_metel_import [lines]");
    if (n <= 0) return 2;
    QTemporaryDir dir;
    kv::SqlDatabase db;
    if (!kvbench::ApriDatabaseNuovo(dir, db)) return 1;
    // The engine's partition: same columns, key, indexes and trigger as MET_A.
    kvbench::CreaPartizioneMotore(db, QStringLiteral("MEX_A"));

    const QString temp = dir.filePath(QStringLiteral("TEMP"));
    const QString sorgenti = dir.filePath(QStringLiteral("zip"));
    QDir().mkpath(temp);
    TDownload dl;
    kelvara::TAggioListiniMetel imp(db, dl, temp, QString());

    auto importa = [&](const QString& sigla, qint64 righe, double* secondi) {
        const QString zip = kvtest::ScriviZipMETGenerato(sorgenti, sigla, righe);
        const QString dest = imp.NomeArchivio(sigla);
        QFile::remove(dest);
        QFile::copy(zip, dest);
        QFile::remove(zip);
        QElapsedTimer t;
        t.start();
        const bool ok = imp.ImportaArchivio(sigla, dest);
        *secondi = t.nsecsElapsed() / 1e9;
        if (!ok) std::fprintf(stderr, "import of %s failed: %d %s\n", qPrintable(sigla), imp.CodiceErrore, qPrintable(imp.Errore));
        return ok;
    };

    const long memoriaInizio = memoriaPiccoKb();
    double tPiccolo = 0, tGrande = 0;
    importa(QStringLiteral("ACQ"), std::max<qint64>(1, n / 4), &tPiccolo);
    const long memoriaPiccolo = memoriaPiccoKb();
    importa(QStringLiteral("ABB"), n, &tGrande);
    const long memoriaGrande = memoriaPiccoKb();
    const qint64 scritte = conta(db, QStringLiteral("MET_A"), QStringLiteral("ABB"));

    // The engine commits as often as the import: one block of PSQL per array of rows.
    const qint64 passo = kelvara::TAggioListiniMetel::DimensioneArray;
    QStringList blocchi;
    for (qint64 da = 0; da < n; da += passo) blocchi << QString::fromLatin1(kMotore).arg(da).arg(std::min(n, da + passo));
    double tMotore = 0;
    const bool motoreOk = kvbench::EseguiNelMotore(db, blocchi, &tMotore, true);
    const qint64 motore = conta(db, QStringLiteral("MEX_A"), QStringLiteral("MEX"));

    std::printf("lines: %lld, one partition (MET_A), 52 columns, indexes and price trigger active\n",
                static_cast<long long>(n));
    std::printf("Metel import : %8.2f s  %9.0f lines/s  (rows in table %lld, refused %lld)\n", tGrande,
                n / tGrande, static_cast<long long>(scritte), static_cast<long long>(imp.RigheScartate));
    std::printf("engine alone : %8.2f s  %9.0f rows/s   (rows in table %lld, a commit every %lld rows as the import%s)\n",
                tMotore, n / tMotore, static_cast<long long>(motore), static_cast<long long>(passo),
                motoreOk ? "" : ", FAILED");
    std::printf("peak memory  : start %ld KB, after %lld lines %ld KB, after %lld lines %ld KB\n", memoriaInizio,
                static_cast<long long>(std::max<qint64>(1, n / 4)), memoriaPiccolo, static_cast<long long>(n),
                memoriaGrande);
    std::printf("ratio        : %8.2fx the engine alone's time\n", tGrande / tMotore);
    return (scritte == n && motoreOk) ? 0 : 1;
}
