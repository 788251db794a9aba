#include "platform/gui/StampaComponenti.h"

#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

struct Griglia {
    QStandardItemModel model{3, 3};
    QTableView view;
    Griglia() {
        model.setHorizontalHeaderLabels({"CODICE", "NASCOSTA", "DESCRIZIONE"});
        const char* righe[3][3] = {{"A1", "segreto", "Vite <M6> & dado"}, {"A2", "segreto", "Rondella"}, {"A3", "segreto", "Tassello"}};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) model.setItem(r, c, new QStandardItem(QString::fromUtf8(righe[r][c])));
        view.setModel(&model);
        view.setColumnHidden(1, true);
        view.horizontalHeader()->moveSection(2, 0); // DESCRIZIONE shown first
    }
};

} // namespace

TEST(GridPrint, DocumentHoldsTheVisibleColumnsInViewOrder) {
    Griglia g;
    auto doc = kv::documentoGriglia(&g.view, "Listino ABB");
    const QString text = doc->toPlainText();
    EXPECT_TRUE(text.startsWith("Listino ABB"));
    EXPECT_TRUE(text.contains("Vite <M6> & dado"));
    EXPECT_FALSE(text.contains("NASCOSTA"));
    EXPECT_FALSE(text.contains("segreto"));
    EXPECT_LT(text.indexOf("DESCRIZIONE"), text.indexOf("CODICE"));
    EXPECT_LT(text.indexOf("Rondella"), text.indexOf("Tassello"));

    QTemporaryDir dir;
    QPrinter pdf(QPrinter::HighResolution);
    pdf.setOutputFormat(QPrinter::PdfFormat);
    pdf.setOutputFileName(dir.filePath("griglia.pdf"));
    kv::stampaGriglia(&g.view, "Listino ABB", &pdf);
    QFile f(dir.filePath("griglia.pdf"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.read(5) == "%PDF-");
}

TEST(GridPrint, PreviewOpensMaximizedAndCloses) {
    Griglia g;
    bool seen = false, maximized = false;
    QString title;
    QTimer closer; // closes the preview as soon as it shows, never leaving it waiting
    closer.setInterval(50);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QPrintPreviewDialog*>(w); d && d->isVisible()) {
                seen = true;
                maximized = d->windowState() & Qt::WindowMaximized;
                title = d->windowTitle();
                d->reject();
            }
    });
    closer.start();
    StampaComponenti(&g.view, "Listino ABB", 0);
    EXPECT_TRUE(seen);
    EXPECT_TRUE(maximized);
    EXPECT_EQ(title.toStdString(), "Listino ABB");
    StampaComponenti(nullptr, "niente", 0); // nothing to print: no window, no error
}
