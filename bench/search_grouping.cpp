// Grouping the search grid of a large result (default 300,000 articles of one code, all hits of
// the search) by a column, as the user does it: the time until the groups are drawn and the
// memory the process takes on for it, against the goals (under 1 s, under 200 MB); then opening
// one group (its first rows read then, the others as the grid shows them). The ratio against
// the goals comes last.
//
//     bench_search_grouping [articles (default 300000)] [column (default COD_FAMSTAT)]
#include "database/UDMQuillon.h"
#include "mainwindow/UFrameRicercaSuListino.h"
#include "mainwindow/UMainListini.h"
#include "platform/data/SqlQuery.h"
#include "platform/gui/GridQueryModel.h"
#include "platform/gui/GridView.h"
#include "tests/support/ArticleFixture.h"
#include "tests/support/TestDatabase.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cstdio>

namespace {

// Resident and peak resident memory of the process, in MB.
double memoriaMb(const char* voce) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& l : f.readAll().split('\n'))
        if (l.startsWith(voce)) return l.mid(int(qstrlen(voce))).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

// From here on the peak is measured anew.
void azzeraPicco() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly)) f.write("5");
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int quanti = argc > 1 ? QString(argv[1]).toInt() : 300000;
    const QString colonna = argc > 2 ? QString(argv[2]).toUpper() : QStringLiteral("COD_FAMSTAT");
    const QString gruppo = QStringLiteral("LISTINO_GRUPPI");

    kvtest::TestDatabase t(QStringLiteral("ZELVO"));
    if (!t.valid() || !t.dm()->CreaTabellaListino(gruppo)) {
        std::fprintf(stderr, "database: %s\n", qPrintable(t.error()));
        return 1;
    }
    {
        kvtest::OpzioniArticoli o;
        o.quanti = quanti;
        o.sigle = {QStringLiteral("ABB")};
        // Statistical families of a realistic spread: a few hundred values.
        o.famiglieStatistiche = 300;
        QString errore;
        if (!kvtest::ScriviArticoli(t.db(), kvtest::GeneraArticoli(gruppo, o), &errore)) {
            std::fprintf(stderr, "articles: %s\n", qPrintable(errore));
            return 1;
        }
    }

    TWMainListini w;
    w.resize(1200, 700);
    w.show();
    QApplication::processEvents();
    TFrameRicercaSuListino* f = w.Interroga(gruppo, QStringLiteral("ABB"));
    if (!f) return 1;
    while (f->ConteggioInAttesa()) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const int hits = f->QueryLis->tag;

    const double prima = memoriaMb("VmRSS:");
    azzeraPicco();
    QElapsedTimer m;
    m.start();
    if (!f->GView->groupBy(colonna)) {
        std::fprintf(stderr, "%s cannot be grouped\n", qPrintable(colonna));
        return 1;
    }
    f->GView->viewport()->repaint();
    QApplication::processEvents();
    const double tGruppi = double(m.nsecsElapsed()) / 1e6;
    const double picco = memoriaMb("VmHWM:") - prima;
    const int gruppi = f->Modello->rowCount();
    const int letti = f->Modello->fetchedCount();

    // Grouped again (the partition's pages in the cache).
    f->GView->groupBy(QString());
    m.restart();
    f->GView->groupBy(colonna);
    f->GView->viewport()->repaint();
    QApplication::processEvents();
    const double tDiNuovo = double(m.nsecsElapsed()) / 1e6;

    // Opening the first group: its rows are read then.
    m.restart();
    f->Modello->setExpanded(f->Modello->groupKey(0), true);
    f->GView->viewport()->repaint();
    const double tApri = double(m.nsecsElapsed()) / 1e6;
    const int righeGruppo = f->Modello->groupSize(0);
    const int lettiGruppo = f->Modello->fetchedCount();
    const double piccoApri = memoriaMb("VmHWM:") - prima;

    std::printf("grouping %d hits by %s (%s)\n", hits, qPrintable(colonna),
                f->Modello->groupedAtSource() ? "groups counted by the database" : "rows read and grouped in memory");
    std::printf("groups shown        : %8.1f ms  %5d groups, %d article rows read, peak memory +%.1f MB\n", tGruppi,
                gruppi, letti, picco);
    std::printf("grouped once more   : %8.1f ms\n", tDiNuovo);
    std::printf("first group opened  : %8.1f ms  %5d rows in it, %d read so far, peak memory +%.1f MB\n", tApri,
                righeGruppo, lettiGruppo, piccoApri);
    const double rt = tGruppi / 1000.0, rm = picco / 200.0;
    std::printf("goal                : under 1000 ms and 200 MB: time %.2f, memory %.2f of the goal\n", rt, rm);
    std::printf("ratio against the goal (1 or less meets it): %.2f\n", std::max(rt, rm));
    return 0;
}
