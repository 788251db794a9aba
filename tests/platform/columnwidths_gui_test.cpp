// Column widths of the design font fitted to the font in use: scaled by the ratio of average
// character widths, and never narrower than the caption and the widest formatted value.
#include "platform/data/MemTable.h"
#include "platform/gui/ColumnWidths.h"
#include "platform/gui/GridModel.h"
#include "platform/gui/GridView.h"
#include "tests/support/Schermate.h"

#include <QApplication>
#include <QFontMetrics>
#include <gtest/gtest.h>

// The expected width is the designed width times the font's average character width divided by 5,
// rounded. For example, a designed 52 with an average width of 7 pixels gives qRound(72.8) = 73.
TEST(LarghezzeColonne, DesignedWidthsScaleWithTheAverageCharacterWidth) {
    QFont f = QApplication::font();
    for (int punti : {7, 9, 14}) {
        f.setPointSize(punti);
        const int media = QFontMetrics(f).averageCharWidth();
        // Dividing by 5.0 keeps the product in floating point, so qRound sees the fraction. The
        // point size is streamed into the failure message to show which font size failed.
        for (int progetto : {25, 52, 120}) EXPECT_EQ(kv::widths::scaled(progetto, f), qRound(progetto * media / 5.0)) << punti;
    }
}

TEST(LarghezzeColonne, NoColumnIsNarrowerThanItsCaptionAndItsValues) {
    kv::MemTable t(QStringLiteral("T"));
    kv::FieldDef prezzo = kv::FieldDef::of(QStringLiteral("PREZZO"), kv::FieldType::Money);
    prezzo.displayFormat = QStringLiteral("#,##0.00");
    kv::FieldDef sconto = kv::FieldDef::of(QStringLiteral("SCONTO"), kv::FieldType::Float);
    sconto.displayFormat = QStringLiteral("#,##0.00");
    // The fields cover a date, money and a float with a thousands format, a short and a long
    // string, an integer, and a one-character flag that is shown later as a check box.
    t.setFields({kv::FieldDef::of(QStringLiteral("DATA"), kv::FieldType::Date), prezzo, sconto,
                 kv::FieldDef::str(QStringLiteral("BARCODE"), 13), kv::FieldDef::str(QStringLiteral("CODICE"), 50),
                 kv::FieldDef::of(QStringLiteral("PEZZI"), kv::FieldType::Integer),
                 kv::FieldDef::str(QStringLiteral("SEL"), 1)});
    t.open();
    // The first row holds the widest values: five-digit amounts with a thousands separator and a
    // full 13-digit barcode. The second row holds short ones, so the fitted widths must follow the
    // widest row and not the last one.
    struct Riga {
        QDate data;
        double prezzo, sconto;
        const char *barcode, *codice;
        int pezzi;
    } righe[] = {{QDate(2024, 12, 28), 99999.99, 100, "8012345678901", "3MIA0012345678", 99999},
                 {QDate(2000, 1, 1), 0.5, 0, "1", "ABB", 1}};
    for (const Riga& r : righe) {
        t.append();
        t.setValue(QStringLiteral("DATA"), r.data);
        t.setValue(QStringLiteral("PREZZO"), r.prezzo);
        t.setValue(QStringLiteral("SCONTO"), r.sconto);
        t.setValue(QStringLiteral("BARCODE"), QString::fromLatin1(r.barcode));
        t.setValue(QStringLiteral("CODICE"), QString::fromLatin1(r.codice));
        t.setValue(QStringLiteral("PEZZI"), r.pezzi);
        t.setValue(QStringLiteral("SEL"), QStringLiteral("S"));
        t.post();
    }
    kv::GridView g;
    // The model is given the view as parent, so it is deleted with the view.
    auto* m = new kv::GridModel(&t, &g);
    g.setGridModel(m);
    // Tiny designed widths, and captions longer than them.
    const struct {
        const char* campo;
        const char* caption;
    } colonne[] = {{"DATA", "Data disponibile"}, {"PREZZO", "Prz. list."}, {"SCONTO", "sc. 1"},
                   {"BARCODE", "Barcode"},       {"CODICE", "Articolo"},   {"PEZZI", "NP"},
                   {"SEL", ""}};
    // Every column gets a designed width of 10, below both its caption and its values, so apply
    // must widen each one. The SEL caption is empty, so only the check box's indicator sets its
    // floor.
    for (const auto& c : colonne) {
        kv::GridColumn* col = g.createColumn(QLatin1String(c.campo), QString::fromUtf8(c.caption));
        // The kind is set before apply so that the check box rule is in force when the width is
        // computed.
        if (QLatin1String(c.campo) == QLatin1String("SEL")) col->setKind(kv::GridColumnKind::CheckBox);
        kv::widths::apply(g, col, 10);
    }
    g.resize(1000, 300);
    g.show();
    // Row 0 holds the widest values, and being current it is drawn bold, so the fitted widths must
    // leave room for bold text.
    g.setCurrentIndex(m->index(0, 0)); // the focused row is drawn bold
    // processEvents lets the shown view lay out and paint before the cells are checked.
    QApplication::processEvents();
    // The helper's result is compared with an empty list, so any cell it reports as cut fails the
    // test.
    EXPECT_EQ(kvtest::CelleTroncate(g), QStringList());
    // A check box keeps room for its indicator.
    EXPECT_GE(g.columnWidth(m->columnOf(QStringLiteral("SEL"))),
              g.style()->pixelMetric(QStyle::PM_IndicatorWidth) + 4);
    // A designed width wider than the needs stays as scaled.
    kv::widths::apply(g, g.columnByFieldName(QStringLiteral("PEZZI")), 300);
    // A scaled 300 exceeds every need of PEZZI, so the width must equal the scaled value exactly,
    // with no floor pushing it higher.
    EXPECT_EQ(g.columnByFieldName(QStringLiteral("PEZZI"))->width(), kv::widths::scaled(300, g.font()));
}
