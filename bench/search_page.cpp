// The search page on a large list group (default 1,000,000 articles: three manufacturer codes of
// a third each, one partition each, and 300 small codes of 5 articles spread over the 27
// partitions), where the user waits, each figure beside its limit in the same run and the ratio
// against the goal last:
//  - a broad code prefix (a third of the articles): the first screen shown, against fetching
//    the same first screen of rows alone (its statement prepared once); goal within 3x; the
//    count follows while the page is in use;
//  - the first opening of a page (its code list and a search of one code; no statement of the
//    page prepared yet), against the skip scan of the code list alone, prepared and run; goal
//    within 5x;
//  - a search anywhere and a description search: the first screen shown, against one scan (the
//    count statement alone); goal within 1.2x, the first screen before the count.
// Medians of several runs, as elapsed time and as the CPU time of the window's thread (where the
// embedded engine runs the page's statements; steadier on a busy machine, the count's own
// thread left out); the last line is the worst ratio against its goal.
//
//     bench_search_page [articles (default 1000000)] [folder that keeps the database]
#include "bench/support/BenchTempi.h"
#include "database/UDMQuillon.h"
#include "database/UDMQuillon_Ricerca.h"
#include "database/USigleListino.h"
#include "database/UTabelleListino.h"
#include "mainwindow/UFrameRicercaSuListino.h"
#include "mainwindow/UMainListini.h"
#include "platform/data/SqlQuery.h"
#include "platform/gui/GridQueryModel.h"
#include "platform/gui/GridView.h"
#include "tests/support/ArticleFixture.h"
#include "tests/support/TestDatabase.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

const QString kGruppo = QStringLiteral("LISTINO_GRANDE");
constexpr int kVolte = 5;

kvbench::Tempo misura(const std::function<void()>& f) { return kvbench::MisuraTempo(f, kVolte); }

void attendiConteggio(TFrameRicercaSuListino* f) {
    while (f->ConteggioInAttesa()) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// The statement of the rows alone: opened, a first screen of rows read.
kvbench::Tempo righeDaSole(kv::SqlDatabase& db, const kelvara::IstruzioniRicerca& r, int righe) {
    kv::SqlQuery q(db, r.dati); // prepared at the first run, kept for the others
    return misura([&] {
        for (const auto& [n, v] : r.parametri) q.bindValue(n, v);
        q.open();
        int n = 0;
        for (bool ok = !q.eof(); ok && n < righe; ok = q.next(), ++n)
            for (int c = 0; c < q.fieldCount(); ++c) q.value(c);
        q.close();
    });
}

// One scan: the count statement alone.
kvbench::Tempo unaScansione(kv::SqlDatabase& db, const kelvara::IstruzioniRicerca& r) {
    return misura([&] { kelvara::ContaRicerca(db, r); });
}

struct Riga {
    QString cosa;
    kvbench::Tempo nostro, limite;
    double obiettivo;
    QString nota;
};

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int quanti = argc > 1 ? QString(argv[1]).toInt() : 1000000;
    const QString conserva = argc > 2 ? QString(argv[2]) : QString();
    const QString copia =
        conserva.isEmpty() ? QString() : QDir(conserva).filePath(QStringLiteral("search_page_%1_v2.fdb").arg(quanti));

    kvtest::TestDatabase::Options opz;
    opz.edition = QStringLiteral("ZELVO");
    opz.createModule = false;
    kvtest::TestDatabase t(opz);
    const bool riusa = !copia.isEmpty() && QFile::exists(copia);
    if (riusa) {
        QFile::remove(t.databasePath());
        if (!QFile::copy(copia, t.databasePath())) return 1;
        QFile::setPermissions(t.databasePath(), QFile::ReadOwner | QFile::WriteOwner);
    }
    if (!t.createModule()) {
        std::fprintf(stderr, "database: %s\n", qPrintable(t.error()));
        return 1;
    }
    kvtest::OpzioniArticoli o;
    o.quanti = quanti;
    o.sigle = {QStringLiteral("ABB"), QStringLiteral("BTI"), QStringLiteral("GEW")};
    if (!riusa) {
        if (!t.dm()->CreaTabellaListino(kGruppo)) return 1;
        QElapsedTimer e;
        e.start();
        QString errore;
        kvtest::OpzioniArticoli piccoli;
        piccoli.quanti = 1500;
        piccoli.sigle.clear();
        for (int k = 0; k < 300; ++k)
            piccoli.sigle << kelvara::PartizioniListino()[k % 27] + QStringLiteral("%1").arg(k / 27, 2, 10, QLatin1Char('0'));
        if (!kvtest::ScriviArticoli(t.db(), kvtest::GeneraArticoli(kGruppo, o), &errore) ||
            !kvtest::ScriviArticoli(t.db(), kvtest::GeneraArticoli(kGruppo, piccoli), &errore)) {
            std::fprintf(stderr, "articles: %s\n", qPrintable(errore));
            return 1;
        }
        std::printf("%d articles written in %.1f s\n", quanti, double(e.elapsed()) / 1000);
        if (!copia.isEmpty()) {
            t.destroyModule();
            QFile::copy(t.databasePath(), copia);
            t.createModule();
        }
    }
    kv::SqlDatabase& db = t.db();
    const kvtest::ArticoloGenerato uno = kvtest::GeneraArticoli(kGruppo, {1, o.sigle, o.seme}).front();
    std::vector<Riga> righe;

    // --- the first opening of a page: its code list and the search of one article ---
    {
        std::vector<double> tempi, cpu;
        int codici = 0;
        for (int i = 0; i <= kVolte; ++i) {
            TWMainListini w;
            w.resize(1200, 700);
            w.show();
            QApplication::processEvents();
            // As in a session that has not opened this page yet: nothing of it prepared.
            db.statementCache()->clear();
            QElapsedTimer m;
            const double c0 = kvbench::CpuThreadMs();
            m.start();
            TFrameRicercaSuListino* f = w.Interroga(kGruppo, uno.siglacodice);
            if (!f) return 1;
            f->GView->viewport()->repaint();
            if (i > 0) {
                tempi.push_back(double(m.nsecsElapsed()) / 1e6);
                cpu.push_back(kvbench::CpuThreadMs() - c0);
            }
            codici = f->EdCodice->count();
            attendiConteggio(f);
        }
        const QString sql = kelvara::IstruzioneSigle(kelvara::PartizioniSigle(db, kGruppo));
        const kvbench::Tempo scansione = misura([&] {
            db.statementCache()->clear();
            kv::SqlQuery q(db, sql);
            q.open();
            for (bool ok = !q.eof(); ok; ok = q.next()) q.value(0);
        });
        const kvbench::Tempo lista = misura([&] { kelvara::SigleListino(db, kGruppo); });
        righe.push_back({QStringLiteral("first opening of a page"), {kvbench::Mediana(tempi), kvbench::Mediana(cpu)},
                         scansione, 5.0,
                         QStringLiteral("%1 codes; the code list alone, prepared %2 ms").arg(codici).arg(lista.ms, 0, 'f', 2)});
    }

    TWMainListini w;
    w.resize(1200, 700);
    w.show();
    QApplication::processEvents();
    TFrameRicercaSuListino* f = w.Interroga(kGruppo, uno.siglacodice);
    if (!f) return 1;
    attendiConteggio(f);

    // A search as the user starts it, timed to its first screen drawn; then to its count.
    auto cerca = [&](const QString& codice, const QString& filtro, int tag, double* conteggioMs) {
        std::vector<double> schermo, cpu, conto;
        for (int i = 0; i <= kVolte; ++i) {
            f->EdCodice->setEditText(codice);
            f->EdFiltro->setText(filtro);
            QElapsedTimer m;
            const double c0 = kvbench::CpuThreadMs();
            m.start();
            f->_BCercaClick(tag);
            f->GView->viewport()->repaint();
            const double primo = double(m.nsecsElapsed()) / 1e6;
            const double primoCpu = kvbench::CpuThreadMs() - c0;
            const bool prima = f->ConteggioInAttesa();
            attendiConteggio(f);
            if (i == 0) continue;
            schermo.push_back(primo);
            cpu.push_back(primoCpu);
            conto.push_back(double(m.nsecsElapsed()) / 1e6);
            if (!prima && f->Modello->fetchedCount() >= f->Modello->pageSize())
                std::fprintf(stderr, "note: the count of '%s' came with the first screen\n", qPrintable(codice + filtro));
        }
        *conteggioMs = kvbench::Mediana(conto);
        return kvbench::Tempo{kvbench::Mediana(schermo), kvbench::Mediana(cpu)};
    };
    auto istruzioni = [&](const QString& codice, const QString& filtro, bool like) {
        kelvara::IstruzioniRicerca r;
        kelvara::CostruisciRicerca(kGruppo, codice, filtro, like, false, r);
        return r;
    };

    // --- a broad prefix: the first screen against its rows alone ---
    {
        double conto = 0;
        const kvbench::Tempo schermo = cerca(QStringLiteral("ABB"), QString(), 0, &conto);
        const int hits = f->QueryLis->tag;
        const kvbench::Tempo sole = righeDaSole(db, istruzioni(QStringLiteral("ABB"), QString(), false), f->Modello->pageSize());
        righe.push_back({QStringLiteral("broad prefix ABB: first screen"), schermo, sole, 3.0,
                         QStringLiteral("%1 hits, %2 rows a screen; the count followed at %3 ms")
                             .arg(hits)
                             .arg(f->Modello->pageSize())
                             .arg(conto, 0, 'f', 1)});
    }
    // --- anywhere and description: the first screen against one scan ---
    struct Caso {
        const char* nome;
        QString codice, filtro;
        bool like;
    } casi[] = {{"anywhere 000123: first screen", QStringLiteral("000123"), QString(), true},
                {"description CAVO ROSSO: first screen", QString(), QStringLiteral("cavo rosso"), false}};
    for (const Caso& c : casi) {
        double conto = 0;
        const kvbench::Tempo schermo = cerca(c.codice, c.filtro, c.like ? 1 : 0, &conto);
        const int hits = f->QueryLis->tag;
        const kelvara::IstruzioniRicerca r = istruzioni(c.codice, c.filtro, c.like);
        const kvbench::Tempo scansione = unaScansione(db, r);
        const kvbench::Tempo sole = righeDaSole(db, r, f->Modello->pageSize());
        righe.push_back({QString::fromLatin1(c.nome), schermo, scansione, 1.2,
                         QStringLiteral("%1 hits; its rows alone %2 ms; the count followed at %3 ms")
                             .arg(hits)
                             .arg(sole.ms, 0, 'f', 1)
                             .arg(conto, 0, 'f', 1)});
    }

    std::printf("search page, %d articles (medians of %d runs; cpu: the window's thread)\n", quanti, kVolte);
    std::printf("%-38s %10s %10s %6s %9s %9s %6s %5s %6s\n", "what", "kelvara ms", "limit ms", "x", "kelv. cpu",
                "limit cpu", "x cpu", "goal", "ratio");
    double peggiore = 0, peggioreCpu = 0;
    for (const Riga& r : righe) {
        const double x = r.nostro.ms / r.limite.ms, xc = r.nostro.cpu / r.limite.cpu;
        peggiore = std::max(peggiore, x / r.obiettivo);
        peggioreCpu = std::max(peggioreCpu, xc / r.obiettivo);
        std::printf("%-38s %10.2f %10.2f %6.2f %9.2f %9.2f %6.2f %4.1fx %6.2f\n", qPrintable(r.cosa), r.nostro.ms,
                    r.limite.ms, x, r.nostro.cpu, r.limite.cpu, xc, r.obiettivo, x / r.obiettivo);
    }
    for (const Riga& r : righe) std::printf("  %s: %s\n", qPrintable(r.cosa), qPrintable(r.nota));
    std::printf("worst ratio against its goal, by cpu time: %.2f\n", peggioreCpu);
    std::printf("worst ratio against its goal (1 or less meets every goal): %.2f\n", peggiore);
    return 0;
}
