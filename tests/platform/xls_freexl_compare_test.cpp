// The workbook reader against FreeXL, the reader the project used before: the same workbooks
// read by both give the same sheets, used ranges and cells through every accessor. The
// workbooks are the project's own (a price list with date columns, as the publisher writes
// it) and ones made record by record in the layouts other programs write: both sector sizes,
// sectors out of order, the mini stream, the extended allocation table, shared strings cut
// across records, every kind of number record, the date formats both readers know, the 1904
// date system. Where the two readers differ by design (what FreeXL gets wrong or does not
// read) the reader's own tests hold the cases.
#include "platform/xls/XlsReader.h"
#include "platform/xls/XlsWriter.h"
#include "tests/freexl/FreeXlReference.h"
#include "tests/support/BiffBuilder.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kv;
using namespace kvtest;

namespace {

void save(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QString show(const QVariant& v) { return v.typeName() + QStringLiteral(":") + v.toString(); }

// Opens the workbook with both readers and compares every cell of every sheet.
void compareReaders(const QString& path, int* cellsCompared = nullptr) {
    SCOPED_TRACE(path.toStdString());
    FreeXlReference ref;
    XlsReader ours;
    ASSERT_EQ(ref.open(path), "");
    ASSERT_EQ(ours.open(path), "");
    ASSERT_EQ(ours.sheetNames(), ref.sheetNames());
    int differences = 0, compared = 0;
    for (int s = 0; s < ours.sheetCount(); ++s) {
        ASSERT_TRUE(ref.selectSheet(s));
        ASSERT_TRUE(ours.selectSheet(s));
        EXPECT_EQ(ours.rowCount(), ref.rowCount()) << "sheet " << s;
        EXPECT_EQ(ours.columnCount(), ref.columnCount()) << "sheet " << s;
        for (int r = 0; r < ref.rowCount() + 1; ++r)
            for (int c = 0; c < ref.columnCount() + 1; ++c) {
                ++compared;
                bool okRef = false, okOurs = false;
                const double nRef = ref.number(r, c, &okRef), nOurs = ours.number(r, c, &okOurs);
                // FreeXL gives a date cell as its date and time only, not the number it stores:
                // its day and time are compared.
                const XlsReader::CellType type = ours.cellType(r, c);
                const bool dated = type == XlsReader::CellType::Date || type == XlsReader::CellType::DateTime ||
                                   type == XlsReader::CellType::Time;
                const bool same = int(type) == int(ref.cellType(r, c)) && ours.cellText(r, c) == ref.cellText(r, c) &&
                                  (dated || (okOurs == okRef && nOurs == nRef)) &&
                                  ours.date(r, c) == ref.date(r, c) && ours.dateTime(r, c) == ref.dateTime(r, c) &&
                                  ours.value(r, c) == ref.value(r, c);
                if (!same && ++differences <= 20)
                    ADD_FAILURE() << "sheet " << s << " cell (" << r << "," << c << "): type " << int(ours.cellType(r, c))
                                  << " / " << int(ref.cellType(r, c)) << ", text \"" << ours.cellText(r, c).toStdString()
                                  << "\" / \"" << ref.cellText(r, c).toStdString() << "\", number " << nOurs << " / "
                                  << nRef << ", value " << show(ours.value(r, c)).toStdString() << " / "
                                  << show(ref.value(r, c)).toStdString();
            }
    }
    EXPECT_EQ(differences, 0);
    if (cellsCompared) *cellsCompared = compared;
}

// Cells of every kind both readers read alike, in a sheet of `rows` rows.
void fillCells(WorkbookBuilder& w, int rows, bool date1904) {
    struct Fmt { int id; const char* code; };
    const Fmt custom[] = {{164, "dd/mm/yyyy"}, {165, "dd/mm/yyyy hh:mm:ss"}, {166, "yyyy-mm-dd"}, {167, "d-mmm-yy"},
                          {168, "mmm-yy"}, {169, "[$-410]dd/mm/yyyy"}, {170, "\"Data:\" dd/mm/yyyy"}, {171, "hh:mm"},
                          {172, "[h]:mm:ss"}, {173, "mm:ss"}, {174, "h:mm AM/PM"}, {175, "0.00"},
                          {176, "#,##0.00 \"\xE2\x82\xAC\""}, {177, "General"}, {178, "@"}, {179, "0%"},
                          {180, "dd/mm/yyyy;@"}, {181, "[Red]#,##0.00"}};
    std::vector<int> xfs;
    for (int id : {14, 15, 16, 17, 18, 19, 20, 21, 22, 45, 46, 47, 0, 1, 2, 3, 4, 9, 10, 49}) xfs.push_back(w.xf(id));
    for (const Fmt& f : custom) {
        w.format(f.id, QString::fromUtf8(f.code));
        xfs.push_back(w.xf(f.id));
    }
    const int dateXf = xfs[0];
    const double offset = date1904 ? -1462 : 0;
    for (int r = 0; r < rows; ++r) {
        // A day between 1950 and 2090 with a time of whole seconds away from midnight.
        const double day = 18264 + (r * 397) % 51000 + offset;
        const double serial = day + ((r * 7919) % 86000 + 100) / 86400.0;
        for (size_t k = 0; k < xfs.size(); ++k) w.number(r, int(k), k % 3 == 0 ? day : serial, xfs[k]);
        int c = int(xfs.size());
        w.mulrk(r, c, {{double(r), 15}, {r * 0.25, 15}, {day, dateXf}, {-r * 100.0, 15}, {1.0 + r % 50, xfs[20]}}); // days 1 to 50: FreeXL reads day 0 wrongly
        c += 5;
        w.rk(r, c++, 0x3FF00000u);                       // 1.0 as a double's high bits
        w.rk(r, c++, (uint32_t(r) << 2) | 3u);           // r / 100 as a whole number
        w.number(r, c++, 1234567890.123 + r);
        w.number(r, c++, -0.000123 * r);
        w.text(r, c++, QStringLiteral("Articolo %1").arg(r));
        w.text(r, c++, QString::fromUtf8("Perché più città € %1").arg(r % 17));
        w.text(r, c++, QString::fromUtf8("Ж日本語 %1").arg(r));
        w.label(r, c++, QStringLiteral("etichetta %1").arg(r));
        w.label(r, c++, QString::fromUtf8("Ωμέγα %1").arg(r));
        w.text(r, c++, QStringLiteral("12,50"));         // a number written as text
        w.boolean(r, c++, r % 2 == 0);
        w.blank(r, c++);
        w.mulblank(r, c, 3);
        c += 3;
        if (r % 4 == 0) w.number(r, c, r);               // a column with gaps
        ++c;
        w.number(r, c, 1);
        w.number(r, c, 2);                                 // the same cell twice: the later counts
    }
}

class XlsCompare : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
};

} // namespace

TEST_F(XlsCompare, PriceListWrittenByTheProjectReadsAlike) {
    XlsWriter w;
    ASSERT_EQ(w.create(path("listino.xls")), "");
    w.addSheet(QStringLiteral("Articoli"));
    const char* header[] = {"SIGLACODICE", "DESCRIZIONE", "NPEZZI", "PRZPUBBLICO", "SC1", "ULTAGGIORNAMENTO",
                            "DATAVAR", "DATADECOR", "ORA", "VUOTA", "NOTE"};
    for (int c = 0; c < 11; ++c) w.setText(0, c, QString::fromLatin1(header[c]));
    for (int r = 1; r <= 3000; ++r) {
        w.setText(r, 0, QStringLiteral("ABB%1").arg(r, 8, 10, QLatin1Char('0')));
        w.setText(r, 1, QString::fromUtf8("Interruttore magnetotermico %1 poli è più").arg(1 + r % 4));
        w.setNumber(r, 2, 1 + r % 12);
        w.setNumber(r, 3, (r % 9973) * 0.37 + 0.01);
        w.setNumber(r, 4, -(r % 50));
        w.setDate(r, 5, QDate(2020, 1, 1).addDays(r % 1500));
        w.setDate(r, 6, QDate(1990, 6, 30).addDays(r * 11));
        w.setDate(r, 7, QDate(2099, 12, 31).addDays(-r));
        w.setDateTime(r, 8, QDateTime(QDate(2024, 2, 29), QTime(0, 0).addSecs(r * 17)));
        if (r % 3 == 0) w.setText(r, 10, QString(200 + r % 300, QChar(0x0410 + r % 32)));
    }
    w.addSheet(QStringLiteral("Nomi/Città"));
    w.setValue(0, 0, QVariant(true));
    w.setValue(1, 1, QVariant(QStringLiteral("ABB00000001")));
    ASSERT_EQ(w.close(), "");
    int compared = 0;
    compareReaders(path("listino.xls"), &compared);
    EXPECT_GT(compared, 3000 * 11);
}

TEST_F(XlsCompare, LayoutsOfOtherWritersReadAlike) {
    struct Layout {
        const char* name;
        int rows;
        CfbOptions cfb;
        bool date1904;
        int sstLimit;
    };
    CfbOptions v4;
    v4.sectorShift = 12;
    CfbOptions shuffled;
    shuffled.shuffleSeed = 7;
    CfbOptions v4shuffled = v4;
    v4shuffled.shuffleSeed = 11;
    CfbOptions difat;
    difat.extraFatSectors = 120; // more FAT sectors than the header lists: the DIFAT holds the rest
    CfbOptions alone;
    alone.summaryStream = false;
    const Layout layouts[] = {
        {"small_mini.xls", 2, {}, false, 8224},             // under 4,096 bytes: in the mini stream
        {"small_mini_v4.xls", 2, v4, true, 8224},
        {"regular.xls", 60, {}, false, 8224},
        {"regular_v4.xls", 60, v4, false, 8224},
        {"shuffled.xls", 60, shuffled, false, 300},
        {"shuffled_v4.xls", 60, v4shuffled, true, 300},
        {"difat.xls", 40, difat, false, 8224},
        {"only_stream.xls", 30, alone, false, 120},
        {"date1904.xls", 50, shuffled, true, 8224},
    };
    for (const Layout& l : layouts) {
        WorkbookBuilder w;
        w.date1904 = l.date1904;
        w.sstRecordLimit = l.sstLimit;
        w.sheet(QStringLiteral("Primo"));
        fillCells(w, l.rows, l.date1904);
        w.sheet(QString::fromUtf8("Secondo è"));
        w.number(0, 0, 42);
        w.text(3, 2, QStringLiteral("fine"));
        w.dimensions(0, 10, 0, 8); // a used range larger than the cells, as formatted blank cells make it
        w.sheet(QStringLiteral("Senza dimensioni"));
        w.noDimensions();
        w.number(2, 3, 1);
        w.label(4, 1, QStringLiteral("x"));
        const QByteArray stream = w.stream();
        if (QByteArray(l.name).startsWith("small")) {
            ASSERT_LT(stream.size(), 4096 * 2) << l.name; // small enough for a file of few sectors
        }
        save(path(l.name), compoundFile(stream, l.cfb));
        compareReaders(path(l.name));
    }
}

TEST_F(XlsCompare, SharedStringsWithRunsAndExtendedDataReadAlike) {
    WorkbookBuilder w;
    w.richStrings = true;    // formatting runs and extended data after the characters
    w.sstRecordLimit = 64;   // strings, runs and extended data cut across records
    w.sheet(QStringLiteral("Testi"));
    for (int r = 0; r < 300; ++r) {
        w.text(r, 0, QStringLiteral("stringa %1").arg(r));
        w.text(r, 1, QString::fromUtf8("città %1 €").arg(r));
        w.text(r, 2, QString(r % 20 + 1, QLatin1Char('a' + r % 26)));
    }
    save(path("testi.xls"), compoundFile(w.stream()));
    compareReaders(path("testi.xls"));
}
