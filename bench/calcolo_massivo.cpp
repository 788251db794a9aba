// Bulk pricing for the host: CalcoloMassivo on 10,000 and 100,000 generated articles priced by
// a discount sheet; prints the time per article (goal: linear, under 20 us per article).
//
//   bench_calcolo_massivo [articles...]   (default 10000 100000)
#include "database/UHostEsporta.h"
#include "database/USchedeScontoTesto.h"
#include "platform/data/MemTable.h"
#include "tests/support/ArticleFixture.h"
#include "tests/support/TestDatabase.h"

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::vector<int> misure;
    for (int i = 1; i < argc; ++i) misure.push_back(QString::fromLocal8Bit(argv[i]).toInt());
    if (misure.empty()) misure = {10000, 100000};

    for (int n : misure) {
        kvtest::TestDatabase t;
        if (!t.valid()) {
            std::fprintf(stderr, "database: %s\n", qPrintable(t.error()));
            return 1;
        }
        kvtest::OpzioniArticoli o;
        o.quanti = n;
        const auto articoli = kvtest::GeneraArticoli(QStringLiteral("LISTINI_METEL"), o);
        QString errore;
        if (!kvtest::ScriviArticoli(t.db(), articoli, &errore)) {
            std::fprintf(stderr, "articles: %s\n", qPrintable(errore));
            return 1;
        }
        InserisciSchedaSconti(t.db(), QStringLiteral("BASE;LISTINI_METEL;ABB;;;;0;0;0;0;0;1000;N;0;0;0;0;0;0;N;0;0;0;0;0;"
                                                     "2000;|BASE;LISTINI_METEL;SIE;;;;0;0;0;0;0;500;S;0;0;0;0;0;0;N;"
                                                     "0;0;0;0;0;1500;|"));
        // Three runs on the same database: the first one also warms the engine's cache.
        for (int giro = 1; giro <= 3; ++giro) {
            kv::MemTable T(QStringLiteral("T"));
            T.addField(kv::FieldDef::str(QStringLiteral("LISTINO"), 50));
            T.addField(kv::FieldDef::str(QStringLiteral("ARTICOLO"), 50));
            T.open();
            for (size_t i = 0; i < articoli.size(); ++i)
                T.appendRowRaw({QStringLiteral("LISTINI_METEL"), articoli[articoli.size() - 1 - i].siglacodice});
            QElapsedTimer tempo;
            tempo.start();
            kelvara::CalcoloMassivo(t.db(), T, QStringLiteral("BASE"));
            const double us = double(tempo.nsecsElapsed()) / 1000.0;
            std::printf("CalcoloMassivo %7d articles, run %d: %9.1f ms, %6.2f us per article (%d rows, %d fields)\n", n,
                        giro, us / 1000, us / n, T.recordCount(), T.fieldCount());
        }
    }
    return 0;
}
