// The search page on a large list group: the time from Interroga to the first page of rows
// shown, how many rows were read for it, and what scrolling on reads. Usage:
// bench_search_page [articles (default 1000000)]
#include "database/UDMQuillon.h"
#include "mainwindow/UFrameRicercaSuListino.h"
#include "mainwindow/UMainListini.h"
#include "platform/gui/GridQueryModel.h"
#include "platform/gui/GridView.h"
#include "tests/support/ArticleFixture.h"
#include "tests/support/TestDatabase.h"

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int quanti = argc > 1 ? QString(argv[1]).toInt() : 1000000;
    const QString gruppo = QStringLiteral("LISTINO_GRANDE");

    kvtest::TestDatabase t(QStringLiteral("ZELVO"));
    if (!t.valid() || !t.dm()->CreaTabellaListino(gruppo)) {
        std::fprintf(stderr, "database: %s\n", qPrintable(t.error()));
        return 1;
    }
    kvtest::OpzioniArticoli o;
    o.quanti = quanti;
    o.sigle = {QStringLiteral("ABB"), QStringLiteral("BTI"), QStringLiteral("GEW")};
    QElapsedTimer e;
    e.start();
    QString errore;
    if (!kvtest::ScriviArticoli(t.db(), kvtest::GeneraArticoli(gruppo, o), &errore)) {
        std::fprintf(stderr, "articles: %s\n", qPrintable(errore));
        return 1;
    }
    std::printf("%d articles written in %.1f s\n", quanti, double(e.elapsed()) / 1000);

    TWMainListini w;
    w.resize(1200, 700);
    w.show();
    QApplication::processEvents();

    auto misura = [&](const char* nome, const QString& codice) {
        QElapsedTimer m;
        m.start();
        TFrameRicercaSuListino* f = w.Interroga(gruppo, codice);
        if (!f) return (TFrameRicercaSuListino*)nullptr;
        f->GView->viewport()->repaint();
        QApplication::processEvents();
        const double ms = double(m.nsecsElapsed()) / 1e6;
        std::printf("%-34s first page shown in %8.1f ms: %d rows read of %d hits\n", nome, ms,
                    f->Modello->fetchedCount(), f->QueryLis ? f->QueryLis->tag : -1);
        return f;
    };
    misura("first open of the page, prefix ABB", QStringLiteral("ABB"));
    TFrameRicercaSuListino* f = misura("page reused, prefix ABBA", QStringLiteral("ABBA"));
    misura("page reused, prefix ABB", QStringLiteral("ABB"));
    if (!f) return 1;

    // Scrolling: each step to the bottom reads one more page.
    QElapsedTimer s;
    s.start();
    for (int i = 0; i < 20; ++i) {
        f->GView->scrollToBottom();
        QApplication::processEvents();
    }
    std::printf("20 scrolls to the bottom: %.1f ms, %d rows read\n", double(s.nsecsElapsed()) / 1e6,
                f->Modello->fetchedCount());
    s.restart();
    f->Modello->fetchAll();
    std::printf("reading every hit: %.1f s, %d rows\n", double(s.elapsed()) / 1000, f->Modello->fetchedCount());
    return 0;
}
