#pragma once
// What the database benchmarks share: the count of rows asked for, a fresh database to write into,
// the engine's own copy of a
// Metel partition, and the timed "engine alone" run of PSQL blocks against which the client's
// writing is measured. Header only: every bench/*.cpp is a program of its own.

#include "database/UTabelleListino.h"
#include "platform/data/SqlQuery.h"
#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdio>

namespace kvbench {

// How many rows the benchmark writes: its first argument, 200000 without one. When that is not a
// positive number, says `uso` on stderr and gives 0.
inline qint64 RigheRichieste(int argc, char** argv, const char* uso) {
    const qint64 n = argc > 1 ? QByteArray(argv[1]).toLongLong() : 200000;
    if (n <= 0) {
        std::fprintf(stderr, "usage: %s\n", uso);
        return 0;
    }
    return n;
}

// Makes an empty database at `path` and opens it on `db`. Writes are synchronous as in the shipped
// database; KELVARA_BENCH_FORCED_WRITES=0 turns them off. Says why on stderr when it cannot.
inline bool ApriDatabaseNuovo(const QString& path, kv::SqlDatabase& db) {
    QString error;
    const bool forced = qEnvironmentVariable("KELVARA_BENCH_FORCED_WRITES") != QLatin1String("0");
    if (!kelvara::CreaDatabaseVuoto(path, QStringLiteral("ZELVO"), &error, forced)) {
        std::fprintf(stderr, "cannot make the database: %s\n", qPrintable(error));
        return false;
    }
    if (!db.openFile(path)) {
        std::fprintf(stderr, "cannot open: %s\n", qPrintable(db.lastError()));
        return false;
    }
    return true;
}

// The same in "Quillon.FDB" of the folder `dir`.
inline bool ApriDatabaseNuovo(const QTemporaryDir& dir, kv::SqlDatabase& db) {
    return ApriDatabaseNuovo(dir.filePath(QStringLiteral("Quillon.FDB")), db);
}

// A partition named `tabella` identical to the Metel ones: same columns, key, indexes and trigger.
inline void CreaPartizioneMotore(kv::SqlDatabase& db, const QString& tabella) {
    for (const QString& st : kelvara::IstruzioniPartizione(tabella, QStringLiteral("ZELVO"))) db.exec(st);
    db.exec(QStringLiteral("ALTER TABLE %1 ADD CONSTRAINT PK_%1 PRIMARY KEY (SIGLACODICE)").arg(tabella));
}

// The engine alone: runs the PSQL blocks one after the other, stopping at the first that fails
// (said on stderr), in one transaction or, with `commitOgniBlocco`, each block committed on its
// own. Returns whether all ran and the commits held; the seconds taken go to `secondi`.
inline bool EseguiNelMotore(kv::SqlDatabase& db, const QStringList& blocchi, double* secondi,
                            bool commitOgniBlocco = false) {
    QElapsedTimer timer;
    timer.start();
    db.transaction();
    bool ok = true;
    for (const QString& b : blocchi) {
        if (!db.exec(b)) {
            std::fprintf(stderr, "engine loop failed: %s\n", qPrintable(db.lastError()));
            ok = false;
            break;
        }
        if (commitOgniBlocco) {
            ok = db.commit() && ok;
            db.transaction();
        }
    }
    ok = db.commit() && ok;
    *secondi = timer.nsecsElapsed() / 1e9;
    return ok;
}

} // namespace kvbench
