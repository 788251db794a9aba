// Bulk pricing for the host: CalcoloMassivo on 10,000 and 100,000 generated articles priced by
// a discount sheet; prints the time per article (goal: linear, under 20 us per article).
//
//   bench_calcolo_massivo [articles...]   (default 10000 100000)
//   bench_calcolo_massivo --digest        a varied table (dense and sparse partitions, missing,
//                                         repeated and padded keys, unknown groups, fields T
//                                         already has, sheet rows of every rank) priced once;
//                                         prints a digest of every value of the result, so two
//                                         builds can be compared for identical output.
#include "database/UHostEsporta.h"
#include "database/USchedeScontoTesto.h"
#include "platform/data/MemTable.h"
#include "tests/support/ArticleFixture.h"
#include "tests/support/TestDatabase.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <random>
#include <sys/resource.h>

namespace {

// CPU time of the process (user and system), in microseconds.
double tempoCpu() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e6 + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

// Every value of every row, in order, with its type: two equal digests mean equal tables.
QByteArray digestTabella(kv::MemTable& T, QString* campione) {
    QCryptographicHash h(QCryptographicHash::Sha1);
    for (int c = 0; c < T.fieldCount(); ++c) {
        const kv::FieldDef& f = T.field(c);
        h.addData(QStringLiteral("%1:%2:%3|").arg(f.name).arg(int(f.type)).arg(f.size).toUtf8());
    }
    int r = 0;
    for (bool ok = T.first(); ok && !T.eof(); ok = T.next(), ++r) {
        QString riga;
        for (int c = 0; c < T.fieldCount(); ++c) {
            const QVariant v = T.value(c);
            riga += QString::number(v.typeId()) + QLatin1Char('=');
            if (v.isNull()) riga += QStringLiteral("<null>");
            else if (v.typeId() == QMetaType::Double) riga += QString::number(v.toDouble(), 'g', 17);
            else riga += v.toString();
            riga += QLatin1Char(';');
        }
        h.addData(riga.toUtf8());
        if (campione && r % 997 == 0) *campione += riga + QLatin1Char('\n');
    }
    return h.result().toHex();
}

int digest() {
    kvtest::TestDatabase t;
    if (!t.valid()) {
        std::fprintf(stderr, "database: %s\n", qPrintable(t.error()));
        return 1;
    }
    kvtest::OpzioniArticoli o;
    o.quanti = 20000;
    const auto articoli = kvtest::GeneraArticoli(QStringLiteral("LISTINI_METEL"), o);
    QString errore;
    if (!kvtest::ScriviArticoli(t.db(), articoli, &errore)) {
        std::fprintf(stderr, "articles: %s\n", qPrintable(errore));
        return 1;
    }
    // One row of each rank, two rows of equal rank (the lower ID wins), substitutions both ways.
    const QString a1 = articoli[9 * 10 + 1].siglacodice; // an ABB article
    InserisciSchedaSconti(
        t.db(), QStringLiteral("VERIF;LISTINI_METEL;ABB;;;;10;0;0;0;0;10;N;0;0;0;0;0;5;N;0;0;0;0;0;30;|"
                               "VERIF;LISTINI_METEL;ABB;;;;20;0;0;0;0;20;N;0;0;0;0;0;0;N;0;0;0;0;0;40;|"
                               "VERIF;LISTINI_METEL;SIE;F1;;;0;0;0;0;0;15;S;0;0;0;0;0;7;S;0;0;0;0;0;12,5;|"
                               "VERIF;LISTINI_METEL;;F2;;;0;0;0;0;0;3;N;0;0;0;0;0;0;N;0;0;0;0;0;1;|"
                               "VERIF;LISTINI_METEL;GEW;F0;S1;;0;0;0;0;0;33,333;N;0;0;0;0;0;2;N;0;0;0;0;0;0;|"
                               "VERIF;LISTINI_METEL;;;;") +
            a1 + QStringLiteral(";0;0;0;0;0;50;S;0;0;0;0;0;0;N;0;0;0;0;0;100;|"
                                "ALTRA;LISTINI_METEL;ABB;;;;99;0;0;0;0;99;N;0;0;0;0;0;0;N;0;0;0;0;0;0;|"));

    std::vector<QVariantList> righe;
    const QString metel = QStringLiteral("LISTINI_METEL");
    for (size_t i = 0; i < articoli.size(); ++i) {
        const QString& s = articoli[i].sigla;
        const QString& k = articoli[i].siglacodice;
        // Dense: A, G, 3; sparse (every 11th): S, V; few: Z, B; none of the 0 partition.
        const QChar p = s.at(0);
        if (p == u'A' || p == u'G' || p == u'3') righe.push_back({metel, k, QString::number(i), QVariant()});
        else if ((p == u'S' || p == u'V') && i % 11 == 0) righe.push_back({metel, k, QVariant(), QStringLiteral("X")});
        else if ((p == u'Z' || p == u'B') && i % 400 == 0) righe.push_back({metel, k, QVariant(), QVariant()});
    }
    righe.push_back({metel, QStringLiteral("ABBNONCE"), QVariant(), QVariant()});
    righe.push_back({metel, QStringLiteral("  ") + a1 + QStringLiteral("  "), QVariant(), QVariant()});
    righe.push_back({metel, a1.toLower(), QVariant(), QVariant()});
    righe.push_back({metel, a1, QVariant(), QVariant()});
    righe.push_back({metel, QString(), QVariant(), QVariant()});
    righe.push_back({metel, QVariant(), QVariant(), QVariant()});
    righe.push_back({metel, QStringLiteral("#ABB"), QVariant(), QVariant()});
    righe.push_back({QStringLiteral("NESSUN_GRUPPO"), a1, QVariant(), QVariant()});
    righe.push_back({QStringLiteral(" LISTINI_METEL "), a1, QVariant(), QVariant()});
    righe.push_back({QStringLiteral("X'; DROP"), a1, QVariant(), QVariant()});
    std::mt19937 rng(7);
    std::shuffle(righe.begin(), righe.end(), rng);
    // Once as it is, once with a filter on the table.
    for (const QString& filtro : {QString(), QStringLiteral("NOTE IS NOT NULL OR SCHEDA = 'X'")}) {
        kv::MemTable T(QStringLiteral("T"));
        T.addField(kv::FieldDef::str(QStringLiteral("LISTINO"), 50));
        T.addField(kv::FieldDef::str(QStringLiteral("ARTICOLO"), 50));
        T.addField(kv::FieldDef::str(QStringLiteral("NOTE"), 10));
        T.addField(kv::FieldDef::str(QStringLiteral("SCHEDA"), 20));
        T.open();
        for (const auto& r : righe) T.appendRowRaw(r);
        if (!filtro.isEmpty()) T.setFilter(filtro);
        kelvara::CalcoloMassivo(t.db(), T, QStringLiteral("VERIF"));
        QString campione;
        const QByteArray d = digestTabella(T, &campione);
        if (filtro.isEmpty()) std::printf("%s", campione.toUtf8().constData());
        std::printf("digest %s (%d rows, %d fields, filter \"%s\")\n", d.constData(), T.recordCount(), T.fieldCount(),
                    qPrintable(filtro));
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc > 1 && QByteArray(argv[1]) == "--digest") return digest();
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
            const double cpu0 = tempoCpu();
            tempo.start();
            kelvara::CalcoloMassivo(t.db(), T, QStringLiteral("BASE"));
            const double us = double(tempo.nsecsElapsed()) / 1000.0;
            const double cpu = tempoCpu() - cpu0;
            std::printf("CalcoloMassivo %7d articles, run %d: %9.1f ms, %6.2f us per article, CPU %6.2f us per article "
                        "(%d rows, %d fields)\n",
                        n, giro, us / 1000, us / n, cpu / n, T.recordCount(), T.fieldCount());
        }
    }
    return 0;
}
