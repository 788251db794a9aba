// The pieces the price-list windows share: the search block, the update/interrupt buttons, the
// selection items of the grid's pop-up menu and the rows they tick, and the progress bar.
#include "update/URigaRicerca.h"

#include "platform/data/MemTable.h"
#include "platform/gui/GridModel.h"
#include "platform/gui/GridView.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>
#include <vector>

// CreaRigaRicerca fills campo and bottone through its reference parameters, so both start as null
// and are asserted non-null before use. The field must be parented to w itself, not merely placed
// in a layout.
TEST(RigaRicerca, SearchBlockAndButtons) {
    QWidget w;
    auto* v = new QVBoxLayout(&w);
    QLineEdit* campo = nullptr;
    QPushButton* bottone = nullptr;
    kelvara::CreaRigaRicerca(v, &w, "Cerca un listino", "cerca (F10)", 1, campo, bottone);
    ASSERT_TRUE(campo && bottone);
    EXPECT_EQ(campo->objectName(), "Filtro3");
    EXPECT_EQ(campo->parent(), &w);
    EXPECT_EQ(bottone->text(), "cerca (F10)");
    // Exactly two items go into the vertical layout: the caption label first, then the horizontal
    // row. Any extra item would shift the itemAt indexes checked below.
    ASSERT_EQ(v->count(), 2);
    auto* didascalia = qobject_cast<QLabel*>(v->itemAt(0)->widget());
    ASSERT_TRUE(didascalia);
    EXPECT_EQ(didascalia->text(), "Cerca un listino");
    auto* riga = qobject_cast<QHBoxLayout*>(v->itemAt(1)->layout());
    ASSERT_TRUE(riga);
    EXPECT_EQ(riga->itemAt(0)->widget(), campo);
    // The field sits at index 0 with stretch factor 1, and the button follows it at index 1.
    EXPECT_EQ(riga->stretch(0), 1);
    EXPECT_EQ(riga->itemAt(1)->widget(), bottone);

    QPushButton* aggiorna = nullptr;
    QPushButton* interrompi = nullptr;
    kelvara::CreaBottoniAggiorna(&w, aggiorna, interrompi);
    ASSERT_TRUE(aggiorna && interrompi);
    EXPECT_EQ(aggiorna->objectName(), "BAggiorna");
    // The leading space in " Aggiorna" is part of the expected caption, so trimming the text would
    // fail this check.
    EXPECT_EQ(aggiorna->text(), " Aggiorna");
    EXPECT_EQ(interrompi->objectName(), "BInterrompi");
    EXPECT_EQ(interrompi->text(), "Interrompi");
}

// Each menu item hands its own mode to the callback: 1 selects all, 2 deselects all, 3 inverts.
// Triggering the items in the order 3, 1, 2 and expecting {3, 1, 2} ties each mode to its item
// rather than to the call order.
TEST(RigaRicerca, SelectionItemsCallTheirModes) {
    QWidget w;
    QMenu menu(&w);
    std::vector<int> modi;
    kelvara::AggiungiVociSelezione(&menu, &w, [&modi](int m) { modi.push_back(m); });
    const QList<QAction*> voci = menu.actions();
    // The separator is a QAction in menu.actions(), so two items, one separator and one more item
    // make four.
    ASSERT_EQ(voci.size(), 4);
    EXPECT_EQ(voci[0]->text(), "Seleziona tutto");
    EXPECT_EQ(voci[1]->text(), "Deseleziona tutto");
    EXPECT_TRUE(voci[2]->isSeparator());
    EXPECT_EQ(voci[3]->text(), "Inverti selezione");
    voci[3]->trigger();
    voci[0]->trigger();
    voci[1]->trigger();
    EXPECT_EQ(modi, (std::vector<int>{3, 1, 2}));
}

namespace {

// A table of codes with ticks and progress, shown in a grid.
struct GrigliaCodici {
    // The table holds a three-character code, a one-character tick ("S" or "N") and an integer
    // progress value.
    kv::MemTable t{"TLis"};
    kv::GridView view;
    kv::GridModel* model = nullptr;

    // Each pair is a code and its progress value. Every row starts unticked with "N".
    explicit GrigliaCodici(const QList<std::pair<QString, int>>& righe) {
        t.setFields({kv::FieldDef::str("SIGLA", 3), kv::FieldDef::str("SELEZIONATO", 1),
                     kv::FieldDef::of("AVANZAMENTO", kv::FieldType::Integer)});
        t.open();
        for (const auto& [sigla, avanzamento] : righe) {
            t.append();
            t.setValue("SIGLA", sigla);
            t.setValue("SELEZIONATO", "N");
            t.setValue("AVANZAMENTO", avanzamento);
            t.post();
        }
        // The model has the view as its QObject parent, so it is deleted together with the view.
        model = new kv::GridModel(&t, &view);
        view.setGridModel(model);
        view.createColumn("SELEZIONATO");
        view.createColumn("SIGLA");
        view.createColumn("AVANZAMENTO")->setWidth(120);
    }
    ~GrigliaCodici() { view.setGridModel(nullptr); }
    // Reads the stored rows, which the filter does not hide, and joins their ticks in storage
    // order. For example, ABB, GEW and ZZZ ticked out of ABB, BTI, GEW, VIM, ZZZ gives "SNSNS".
    QString spunte() const {
        QString out;
        for (int r = 0; r < t.storedRowCount(); ++r) out += t.storedValue(r, t.fieldIndex("SELEZIONATO")).toString();
        return out;
    }
};

} // namespace

// The filter leaves ABB, GEW and ZZZ as the grid's rows 0 to 2 and hides BTI and VIM.
TEST(RigaRicerca, SelectAllTicksOnlyTheRowsTheGridShowsOrSelects) {
    GrigliaCodici g({{"ABB", 0}, {"BTI", 0}, {"GEW", 0}, {"VIM", 0}, {"ZZZ", 0}});
    g.t.setFilter("SIGLA <> 'BTI' AND SIGLA <> 'VIM'");
    ASSERT_EQ(g.model->rowCount(), 3);
    // The focused row alone is no choice: every row shown is ticked, the hidden ones are not.
    g.view.setCurrentIndex(g.model->index(1, 1));
    // No row is selected in the grid. Mode 1 therefore ticks ABB, GEW and ZZZ, which are stored
    // positions 0, 2 and 4.
    kelvara::SelezionaRigheGriglia(g.t, 1, &g.view, "SIGLA");
    EXPECT_EQ(g.spunte(), "SNSNS");
    // Ticking must not clear or change the table's filter: it stays on and three records still
    // pass it.
    EXPECT_TRUE(g.t.filtered());
    EXPECT_EQ(g.t.recordCount(), 3);
    // Without a grid every row is ticked; modes 2 and 3 act on every row of the table.
    kelvara::SelezionaRigheGriglia(g.t, 2, &g.view, "SIGLA");
    EXPECT_EQ(g.spunte(), "NNNNN");
    // Stored rows hidden by the filter are ticked here too, so all five read "S".
    kelvara::SelezionaRigheGriglia(g.t, 1, nullptr, "SIGLA");
    EXPECT_EQ(g.spunte(), "SSSSS");
    // Mode 3 flips every row, turning the five "S" into "N".
    kelvara::SelezionaRigheGriglia(g.t, 3, &g.view, "SIGLA");
    EXPECT_EQ(g.spunte(), "NNNNN");

    // Rows selected in the grid: only those.
    g.view.setSelectionMode(QAbstractItemView::ExtendedSelection);
    g.view.clearSelection();
    for (int r : {0, 2})
        g.view.selectionModel()->select(g.model->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Grid rows 0 and 2 under the filter are ABB and ZZZ, returned in grid order.
    EXPECT_EQ(kelvara::ValoriRigheGriglia(&g.view, "SIGLA"), (QVariantList{"ABB", "ZZZ"}));
    kelvara::SelezionaRigheGriglia(g.t, 1, &g.view, "SIGLA");
    // Only the two selected rows are ticked, at stored positions 0 and 4, giving "SNNNS".
    EXPECT_EQ(g.spunte(), "SNNNS");

    // A grid showing nothing ticks nothing.
    kelvara::SelezionaRigheGriglia(g.t, 2, &g.view, "SIGLA");
    g.t.setFilter("SIGLA = 'XXX'");
    kelvara::SelezionaRigheGriglia(g.t, 1, &g.view, "SIGLA");
    EXPECT_EQ(g.spunte(), "NNNNN");
}

// The four rows carry progress values of 0, 50, 100 and 250.
TEST(RigaRicerca, ProgressIsABarOfLitSegmentsWithoutText) {
    GrigliaCodici g({{"ABB", 0}, {"BTI", 50}, {"GEW", 100}, {"VIM", 250}});
    auto* barra = kelvara::TBarraAvanzamento::Installa(&g.view, "AVANZAMENTO");
    ASSERT_NE(barra, nullptr);
    // A second Installa call for the same grid and field returns the delegate already installed. A
    // field the grid lacks gives nullptr.
    EXPECT_EQ(kelvara::TBarraAvanzamento::Installa(&g.view, "AVANZAMENTO"), barra); // one per grid and field
    EXPECT_EQ(g.view.itemDelegateForColumn(g.model->columnOf("AVANZAMENTO")), barra);
    EXPECT_EQ(kelvara::TBarraAvanzamento::Installa(&g.view, "MANCA"), nullptr);

    int totale = 0, accesi = 0;
    // A 59-by-10 cell is cut into 10 segments, and a progress of 50 lights 5 of them.
    kelvara::TBarraAvanzamento::Segmenti(QRect(0, 0, 59, 10), 50, totale, accesi);
    EXPECT_EQ(totale, 10);
    EXPECT_EQ(accesi, 5);
    // A negative progress lights no segment.
    kelvara::TBarraAvanzamento::Segmenti(QRect(0, 0, 59, 10), -5, totale, accesi);
    EXPECT_EQ(accesi, 0);

    // The grid has to be shown and its events processed before the viewport is grabbed, or the
    // image has nothing painted in it.
    g.view.resize(400, 200);
    g.view.show();
    QApplication::processEvents();
    const QImage img = g.view.viewport()->grab().toImage();
    // When KELVARA_SCREENSHOT is set, the grabbed image is also saved to that path.
    if (!qEnvironmentVariableIsEmpty("KELVARA_SCREENSHOT")) img.save(qEnvironmentVariable("KELVARA_SCREENSHOT"));
    const int col = g.model->columnOf("AVANZAMENTO");
    // Green pixels in the left and right halves of a row's progress cell.
    auto verdi = [&](int row) {
        const QRect r = g.view.visualRect(g.model->index(row, col));
        std::pair<int, int> n{0, 0};
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                // Widget coordinates are scaled by the ratio of image size to viewport size,
                // because the grabbed image can be larger than the viewport on high-DPI screens.
                const QColor c = img.pixelColor(x * img.width() / g.view.viewport()->width(),
                                                y * img.height() / g.view.viewport()->height());
                // A pixel counts as green when green is above 140, blue is below 120 and green
                // exceeds blue by more than 80. It is counted in the left or right half of the
                // cell according to the cell's centre.
                if (c.green() > 140 && c.blue() < 120 && c.green() - c.blue() > 80) (x < r.center().x() ? n.first : n.second)++;
            }
        return n;
    };
    // A progress of 0 paints no green at all.
    EXPECT_EQ(verdi(0), std::make_pair(0, 0));
    const auto mezzo = verdi(1);
    EXPECT_GT(mezzo.first, 50);
    // At 50 the left half is lit, and the right half has under a quarter of the left half's green
    // pixels.
    EXPECT_LT(mezzo.second, mezzo.first / 4);
    const auto pieno = verdi(2);
    // At 100 the right half is lit as well.
    EXPECT_GT(pieno.second, 50);
    EXPECT_EQ(verdi(3), pieno); // above 100 counts as 100
}

// The text is trimmed and uppercased, and each field gets one instr test on its uppercased value,
// all joined with OR inside parentheses.
TEST(RigaRicerca, CondizioneDelTestoCercato) {
    using kelvara::CondizioneTestoCercato;
    EXPECT_EQ(CondizioneTestoCercato(QStringLiteral("  abb "), {"SIGLA", "RAGSOC"}),
              QStringLiteral("(instr(upper(SIGLA), 'ABB') > 0 OR instr(upper(RAGSOC), 'ABB') > 0)"));
    // Text made only of blanks gives "0 = 1", which is always false, so the search finds nothing.
    EXPECT_EQ(CondizioneTestoCercato(QStringLiteral("   "), {"SIGLA"}), QStringLiteral("0 = 1"));
    // A quote stays inside the literal.
    EXPECT_EQ(CondizioneTestoCercato(QStringLiteral("d'x') or 1=1 --"), {"SIGLA"}),
              QStringLiteral("(instr(upper(SIGLA), 'D''X'') OR 1=1 --') > 0)"));
}
