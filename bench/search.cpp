// Article search on generated data: for each kind of search, the count and the first page of 50
// rows through PreparaQuery, side by side with the same statements run straight through the
// database driver, prepared once before the runs as the project keeps its statements prepared.
// The ratio comes last on each line, the worst one last of all.
// Usage: bench_search [articles (default 1000000)] [folder]
#include "bench/support/BenchTempi.h"
#include "database/UDMQuillon_Ricerca.h"
#include "database/UTabelleListino.h"
#include "tests/support/ArticleFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace kelvara;

namespace {

double misura(const std::function<void()>& f) { return kvbench::Misura(f, 7); }

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int quanti = argc > 1 ? QString(argv[1]).toInt() : 1000000;
    QTemporaryDir tmp;
    const QString cartella = argc > 2 ? QString(argv[2]) : tmp.path();
    const QString path = cartella + "/bench.FDB";
    QString errore;
    kv::SqlDatabase db;
    if (!QFile::exists(path)) {
        if (!CreaDatabaseVuoto(path, "ZELVO", &errore)) {
            std::fprintf(stderr, "database: %s\n", qPrintable(errore));
            return 1;
        }
        if (!db.openFile(path)) return 1;
        kvtest::OpzioniArticoli o;
        o.quanti = quanti;
        // One manufacturer code per partition letter, so the rows cover all 27.
        o.sigle.clear();
        for (const QString& p : PartizioniListino()) o.sigle << (p == "0" ? QString("3MI") : p + "BC");
        QElapsedTimer e;
        e.start();
        if (!kvtest::ScriviArticoli(db, kvtest::GeneraArticoli("LISTINI_METEL", o), &errore)) {
            std::fprintf(stderr, "articles: %s\n", qPrintable(errore));
            return 1;
        }
        std::printf("%d articles written in %.1f s\n", quanti, e.elapsed() / 1000.0);
    } else if (!db.openFile(path)) {
        return 1;
    }

    struct Caso { const char* nome; QString codice, filtro; bool like, codice2; };
    const std::vector<Caso> casi = {
        {"prefix", "MBCA00", "", false, false},
        {"prefix+code2", "MBCA00", "", false, true},
        {"anywhere", "000123", "", true, false},
        {"description", "", "cavo rosso", false, false},
        {"barcode", "8000000013001", "", false, false},
    };
    std::printf("%-14s %10s %10s %8s %7s\n", "search", "kelvara ms", "raw ms", "hits", "ratio");
    double peggiore = 0;
    for (const Caso& c : casi) {
        int hits = 0;
        const double nostro = misura([&] {
            kv::SqlQuery q(db);
            hits = PreparaQuery(q, "LISTINI_METEL", c.codice, c.filtro, c.like, c.codice2);
            int n = 0;
            for (bool ok = q.first(); ok && !q.eof() && n < 50; ok = q.next()) {
                q.value(0);
                ++n;
            }
        });
        IstruzioniRicerca ir;
        CostruisciRicerca("LISTINI_METEL", c.codice, c.filtro, c.like, c.codice2, ir);
        // Prepared once, outside the runs.
        QSqlQuery conta(db.qt());
        conta.setForwardOnly(true);
        conta.prepare(ir.conteggio);
        QSqlQuery d(db.qt());
        d.setForwardOnly(true);
        d.prepare(ir.dati);
        const double grezzo = misura([&] {
            for (const auto& [n, v] : ir.parametri) conta.bindValue(":" + n, v);
            conta.exec();
            qint64 somma = 0;
            while (conta.next()) somma += conta.value(0).toLongLong();
            conta.finish();
            for (const auto& [n, v] : ir.parametri) d.bindValue(":" + n, v);
            d.exec();
            for (int n = 0; n < 50 && d.next(); ++n) d.value(0);
            d.finish();
        });
        peggiore = std::max(peggiore, nostro / grezzo);
        std::printf("%-14s %10.2f %10.2f %8d %7.2f\n", c.nome, nostro, grezzo, hits, nostro / grezzo);
    }
    std::printf("worst ratio kelvara / raw: %.2f\n", peggiore);
    return 0;
}
