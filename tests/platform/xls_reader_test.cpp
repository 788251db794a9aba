// The workbook reader on what other programs write and on damaged files: formula results,
// error values, dates at the edges of the calendar and of a day, the date formats, sheets
// that are not worksheets, used ranges that do not match the cells, strings over many
// records, and a clear error (never a crash or a hang) for every kind of damage to the
// compound file and to the workbook's records.
#include "platform/xls/XlsDates.h"
#include "platform/xls/XlsReader.h"
#include "tests/support/BiffBuilder.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

using namespace kv;
using namespace kvtest;
using CT = XlsReader::CellType;

namespace {

uint32_t get32(const QByteArray& b, qsizetype at) {
    return uint32_t(uchar(b[at])) | uint32_t(uchar(b[at + 1])) << 8 | uint32_t(uchar(b[at + 2])) << 16 |
           uint32_t(uchar(b[at + 3])) << 24;
}
void put32(QByteArray& b, qsizetype at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = char(v >> (8 * i));
}

// Where the first record of a type starts in a workbook stream.
qsizetype recordAt(const QByteArray& stream, unsigned type) {
    for (qsizetype at = 0; at + 4 <= stream.size();) {
        const unsigned t = uchar(stream[at]) | uchar(stream[at + 1]) << 8;
        if (t == type) return at;
        at += 4 + (uchar(stream[at + 2]) | uchar(stream[at + 3]) << 8);
    }
    return -1;
}

class XlsRead : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString write(const QString& name, const QByteArray& bytes) {
        const QString p = dir.filePath(name);
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return p;
    }
    // Opens a workbook that must open.
    void openOk(XlsReader& r, const QString& name, const QByteArray& bytes) {
        ASSERT_EQ(r.open(write(name, bytes)), "");
    }
    // Opens a file that must be refused with an error naming it and saying `what`.
    void refused(const QString& name, const QByteArray& bytes, const char* what) {
        XlsReader r;
        const QString e = r.open(write(name, bytes));
        EXPECT_TRUE(e.contains(name)) << name.toStdString() << ": " << e.toStdString();
        EXPECT_TRUE(e.contains(QString::fromUtf8(what))) << name.toStdString() << ": " << e.toStdString();
        EXPECT_FALSE(r.isOpen()) << name.toStdString();
    }
};

QByteArray oneNumberWorkbook(CfbOptions o = {}, int rows = 1) {
    WorkbookBuilder w;
    w.sheet(QStringLiteral("Dati"));
    for (int r = 0; r < rows; ++r) w.number(r, 0, 5 + r);
    return compoundFile(w.stream(), o);
}

} // namespace

TEST_F(XlsRead, FormulasGiveTheirResults) {
    WorkbookBuilder w;
    w.sheet(QStringLiteral("F"));
    const int date = w.xf(14);
    w.formulaNumber(0, 0, 3.25);
    w.formulaNumber(0, 1, 41699, date);
    w.formulaText(0, 2, QStringLiteral("somma"));
    w.formulaText(0, 3, QString(45, QLatin1Char('q')), 15, 10); // the text over five records, widths alternating
    w.formulaBool(0, 4, true);
    w.formulaError(0, 5, 0x07);
    w.formulaEmpty(0, 6);
    // A text formula at (1,0) whose STRING record comes after another cell: no text for it;
    // that STRING record then has no formula before it.
    w.sheetRecord(0x0006, Le().u16(1).u16(0).u16(15).u32(0).u16(0).u16(0xFFFF).u16(0).u32(0).u16(3).u8(0x1E).u16(1).b);
    w.number(1, 1, 9);
    w.sheetRecord(0x0207, Le().text(QStringLiteral("orfano")).b);
    XlsReader r;
    openOk(r, "formule.xls", compoundFile(w.stream()));
    EXPECT_EQ(r.cellText(0, 0), "3,25");
    EXPECT_EQ(r.cellType(0, 1), CT::Date);
    EXPECT_EQ(r.date(0, 1), QDate(2014, 3, 1));
    EXPECT_EQ(r.cellText(0, 2), "somma");
    EXPECT_EQ(r.cellText(0, 3), QString(45, QLatin1Char('q')));
    EXPECT_EQ(r.cellType(0, 4), CT::Number);
    EXPECT_EQ(r.number(0, 4), 1);
    EXPECT_EQ(r.cellType(0, 5), CT::Text);
    EXPECT_EQ(r.cellText(0, 5), "#DIV/0!");
    EXPECT_EQ(r.cellType(0, 6), CT::Empty);
    EXPECT_EQ(r.cellType(1, 0), CT::Empty);
    EXPECT_EQ(r.number(1, 1), 9);
    EXPECT_EQ(r.columnCount(), 7);
}

TEST_F(XlsRead, BooleansAreNumbersAndErrorValuesTheirText) {
    WorkbookBuilder w;
    w.sheet(QStringLiteral("B"));
    const int date = w.xf(14);
    w.boolean(0, 0, true);
    w.boolean(0, 1, false);
    w.boolean(0, 2, true, date); // a date format does not make a boolean a date
    const std::pair<int, const char*> errors[] = {{0x00, "#NULL!"}, {0x07, "#DIV/0!"}, {0x0F, "#VALUE!"}, {0x17, "#REF!"},
                                                  {0x1D, "#NAME?"},  {0x24, "#NUM!"},  {0x2A, "#N/A"}};
    for (int i = 0; i < 7; ++i) w.error(1, i, errors[i].first);
    XlsReader r;
    openOk(r, "booleani.xls", compoundFile(w.stream()));
    EXPECT_EQ(r.value(0, 0), QVariant(1.0));
    EXPECT_EQ(r.value(0, 1), QVariant(0.0));
    EXPECT_EQ(r.cellType(0, 2), CT::Number);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(r.cellText(1, i), errors[i].second);
        bool ok = true;
        r.number(1, i, &ok);
        EXPECT_FALSE(ok) << errors[i].second; // an error value is no price
    }
}

TEST_F(XlsRead, DatesAcrossTheCalendarAndTheDay) {
    struct Case {
        double serial;
        bool date1904;
        int format;           // 14 date, 22 date-time, 21 time
        CT type;
        const char* text;
        double day;           // what dayNumber() gives (days from 1899-12-30 as shown); NAN: not ok
    };
    const Case cases[] = {
        {41699, false, 14, CT::Date, "01/03/2014", 41699},
        {41699.75, false, 14, CT::Date, "01/03/2014", 41699},
        {41699.75, false, 22, CT::DateTime, "01/03/2014 18:00:00", 41699.75},
        {41699.75, false, 21, CT::Time, "18:00:00", 0.75},
        {73109, false, 14, CT::Date, "28/02/2100", 73109},
        {73110, false, 14, CT::Date, "01/03/2100", 73110},        // 2100 is no leap year
        {109575, false, 14, CT::Date, "01/01/2200", 109575},
        {2958465, false, 14, CT::Date, "31/12/9999", 2958465},
        {2958466, false, 14, CT::Number, "2958466", 2958466},     // past the calendar: a number
        {-1, false, 14, CT::Number, "-1", -1},                    // before it: a number
        {-0.25, false, 22, CT::Number, "-0,25", -0.25},
        {61, false, 14, CT::Date, "01/03/1900", 61},
        {59, false, 14, CT::Date, "28/02/1900", 60},              // spreadsheets count 29/02/1900
        {1, false, 14, CT::Date, "01/01/1900", 2},
        {0, false, 14, CT::Date, "31/12/1899", 1},                // the "0 January 1900" before day 1
        {0.5, false, 22, CT::DateTime, "31/12/1899 12:00:00", 1.5},
        {60, false, 14, CT::Date, "1900-02-29", NAN},             // the day that does not exist
        {41699.999999, false, 22, CT::DateTime, "02/03/2014 00:00:00", 41700}, // rounds to the next midnight
        {41699.999999, false, 21, CT::Time, "00:00:00", 0},
        {0.5 / 86400, false, 21, CT::Time, "00:00:01", 1 / 86400.0},
        {1.5, false, 46, CT::Time, "12:00:00", 0.5},              // [h]:mm:ss past a day
        {40237, true, 14, CT::Date, "01/03/2014", 41699},         // 1904 system: day 0 is 1904-01-01
        {40237.5, true, 22, CT::DateTime, "01/03/2014 12:00:00", 41699.5},
        {1, true, 14, CT::Date, "02/01/1904", 1463},
        {0, true, 14, CT::Date, "01/01/1904", 1462},
        {0.5, true, 22, CT::DateTime, "01/01/1904 12:00:00", 1462.5},
        {59, true, 14, CT::Date, "29/02/1904", 1521},             // no day missing in this system
        {60, true, 14, CT::Date, "01/03/1904", 1522},
        {2957003, true, 14, CT::Date, "31/12/9999", 2958465},
        {2957004, true, 14, CT::Number, "2957004", 2957004},
    };
    int n = 0;
    for (const Case& c : cases) {
        WorkbookBuilder w;
        w.date1904 = c.date1904;
        w.sheet(QStringLiteral("D"));
        w.number(0, 0, c.serial, w.xf(c.format));
        XlsReader r;
        const QString name = QStringLiteral("d%1.xls").arg(n++);
        openOk(r, name, compoundFile(w.stream()));
        SCOPED_TRACE(c.text);
        EXPECT_EQ(r.cellType(0, 0), c.type);
        EXPECT_EQ(r.cellText(0, 0), c.text);
        // The number is the one stored, whatever the format shows of it; the day number is
        // what it shows.
        bool ok = false;
        EXPECT_EQ(r.number(0, 0, &ok), c.serial);
        EXPECT_TRUE(ok);
        const double day = r.dayNumber(0, 0, &ok);
        EXPECT_EQ(ok, !std::isnan(c.day));
        if (ok) {
            EXPECT_NEAR(day, c.day, 1e-9);
        }
        if (c.type == CT::Date) {
            EXPECT_EQ(r.value(0, 0).typeId(), QMetaType::QDate);
        }
    }
}

TEST(XlsDateFormats, DateAndTimeTokensOutsideQuotesAndBrackets) {
    using xls::DateKind;
    struct Case { const char* code; DateKind kind; };
    const Case cases[] = {
        {"dd/mm/yyyy", DateKind::Date}, {"d-mmm-yy", DateKind::Date}, {"mmmm", DateKind::Date},
        {"yyyy\"年\"m\"月\"d\"日\"", DateKind::Date}, {"[$-410]dd/mm/yyyy", DateKind::Date},
        {"[$-F800]dddd\\,\\ mmmm\\ dd\\,\\ yyyy", DateKind::Date}, {"dd/mm/yyyy;@", DateKind::Date},
        {"DD/MM/YYYY", DateKind::Date},
        {"dd/mm/yyyy hh:mm:ss", DateKind::DateTime}, {"m/d/yy h:mm", DateKind::DateTime},
        {"hh:mm", DateKind::Time}, {"mm:ss", DateKind::Time}, {"[h]:mm:ss", DateKind::Time}, {"[mm]:ss", DateKind::Time},
        {"h:mm AM/PM", DateKind::Time}, {"h A/P", DateKind::Time}, {"[$-409]h:mm:ss AM/PM", DateKind::Time},
        {"0.00", DateKind::None}, {"General", DateKind::None}, {"@", DateKind::None}, {"0.00E+00", DateKind::None},
        {"#,##0.00 \"€\"", DateKind::None}, {"#,##0.00 [$€-410]", DateKind::None}, {"\"day\" 0", DateKind::None},
        {"0\\d", DateKind::None}, {"_-* #,##0.00 €_-", DateKind::None}, {"[Red]0.00;[Blue]-0.00", DateKind::None},
        {"0 \"yd\"", DateKind::None}, {"*d0", DateKind::None}, {"", DateKind::None},
    };
    for (const Case& c : cases) EXPECT_EQ(int(xls::formatKind(QString::fromUtf8(c.code))), int(c.kind)) << c.code;
    for (int id = 0; id < 60; ++id) {
        const DateKind k = xls::builtinFormatKind(id);
        const DateKind expected = id >= 14 && id <= 17 ? DateKind::Date
                                  : id == 22           ? DateKind::DateTime
                                  : (id >= 18 && id <= 21) || (id >= 45 && id <= 47) ? DateKind::Time
                                                                                     : DateKind::None;
        EXPECT_EQ(int(k), int(expected)) << id;
    }
}

TEST_F(XlsRead, OnlyWorksheetsAreSheetsAndSubstreamsHoldNoCells) {
    WorkbookBuilder w;
    w.sheet(QStringLiteral("Grafico"), 2);
    w.sheet(QStringLiteral("Dati"));
    w.number(0, 0, 5);
    w.embeddedChart(); // its own records, a number among them, are not the sheet's cells
    w.number(1, 0, 6);
    w.sheet(QStringLiteral("Macro"), 1);
    w.number(0, 0, 9);
    w.sheet(QStringLiteral("Altro"));
    w.text(0, 0, QStringLiteral("x"));
    XlsReader r;
    openOk(r, "fogli.xls", compoundFile(w.stream()));
    EXPECT_EQ(r.sheetNames(), QStringList({"Dati", "Altro"}));
    EXPECT_EQ(r.number(0, 0), 5);
    EXPECT_EQ(r.number(1, 0), 6);
    EXPECT_EQ(r.rowCount(), 2);
    ASSERT_TRUE(r.selectSheet(QStringLiteral("Altro")));
    EXPECT_EQ(r.cellText(0, 0), "x");
    ASSERT_TRUE(r.selectSheet(0));
    EXPECT_EQ(r.number(1, 0), 6);
}

TEST_F(XlsRead, UsedRangeCoversEveryCellWhateverTheSheetDeclares) {
    struct Case {
        const char* name;
        uint32_t endRow;
        unsigned endCol;
        int rows, columns;
    };
    // Two cells at (0,0) and (9,4): a smaller declared range grows to them, a larger one that
    // a sheet can hold stands, one beyond what a sheet can hold is not believed.
    const Case cases[] = {{"smaller.xls", 3, 2, 10, 5},
                          {"larger.xls", 100, 20, 100, 20},
                          {"beyond_rows.xls", 70000, 20, 10, 5},
                          {"beyond_columns.xls", 50, 300, 10, 5},
                          {"huge.xls", 0xFFFFFFFFu, 0xFFFF, 10, 5}};
    for (const Case& c : cases) {
        WorkbookBuilder w;
        w.sheet(QStringLiteral("S"));
        w.number(9, 4, 2);
        w.number(0, 0, 1);  // out of order
        w.number(9, 4, 3);  // again: the later one counts
        w.dimensions(0, c.endRow, 0, c.endCol);
        XlsReader r;
        openOk(r, c.name, compoundFile(w.stream()));
        EXPECT_EQ(r.rowCount(), c.rows) << c.name;
        EXPECT_EQ(r.columnCount(), c.columns) << c.name;
        EXPECT_EQ(r.number(0, 0), 1) << c.name;
        EXPECT_EQ(r.number(9, 4), 3) << c.name;
        EXPECT_TRUE(r.isEmpty(5, 2)) << c.name;
    }
}

TEST_F(XlsRead, StringsOverManyRecords) {
    WorkbookBuilder w;
    w.sstRecordLimit = 30; // each record holds a few characters: long strings go over many
    w.richStrings = true;
    w.sheet(QStringLiteral("T"));
    const QString latin = QString(100, QLatin1Char('z')) + QString::fromUtf8("àèìòù");
    const QString wide = QString::fromUtf8("Ж").repeated(70);
    w.text(0, 0, latin);
    w.text(1, 0, wide);
    w.text(2, 0, QString());          // an empty string in the table: an empty cell
    w.text(3, 0, QStringLiteral("ultimo"));
    w.label(4, 0, QString(300, QLatin1Char('L')));
    XlsReader r;
    openOk(r, "lunghi.xls", compoundFile(w.stream()));
    EXPECT_EQ(r.cellText(0, 0), latin);
    EXPECT_EQ(r.cellText(1, 0), wide);
    EXPECT_EQ(r.cellType(2, 0), CT::Empty);
    EXPECT_EQ(r.cellText(3, 0), "ultimo");
    EXPECT_EQ(r.cellText(4, 0), QString(300, QLatin1Char('L')));
}

TEST_F(XlsRead, DamagedWorkbookRecordsAreRefused) {
    struct Case {
        const char* name;
        const char* what;
        std::function<void(WorkbookBuilder&)> make;
    };
    auto sheetWith = [](unsigned type, const QByteArray& data) {
        return [type, data](WorkbookBuilder& w) {
            w.sheet(QStringLiteral("S"));
            w.number(0, 0, 1);
            w.sheetRecord(type, data);
        };
    };
    const Case cases[] = {
        {"sst_index.xls", "tabella dei testi", [](WorkbookBuilder& w) {
             w.text(0, 0, QStringLiteral("a"));
             w.labelSst(1, 0, 5);
         }},
        {"short_number.xls", "danneggiato", sheetWith(0x0203, Le().u16(0).u16(1).u16(15).u16(0).b)},
        {"short_rk.xls", "danneggiato", sheetWith(0x027E, Le().u16(0).u16(1).u16(15).b)},
        {"short_mulrk.xls", "danneggiato", sheetWith(0x00BD, Le().u16(0).u16(1).u16(15).b)},
        {"short_label.xls", "danneggiato", sheetWith(0x0204, Le().u16(0).u16(1).u16(15).u16(50).u8(0).raw("abc").b)},
        {"short_formula.xls", "danneggiato", sheetWith(0x0006, Le().u16(0).u16(1).u16(15).f64(1).b)},
        {"column_256.xls", "danneggiato", sheetWith(0x0203, Le().u16(0).u16(256).u16(15).f64(1).b)},
        {"mulrk_past_256.xls", "danneggiato", sheetWith(0x00BD, Le().u16(0).u16(255).u16(15).u32(2).u16(15).u32(2).u16(256).b)},
        {"only_chart.xls", "non ha fogli", [](WorkbookBuilder& w) { w.sheet(QStringLiteral("G"), 2); }},
    };
    for (const Case& c : cases) {
        WorkbookBuilder w;
        c.make(w);
        refused(c.name, compoundFile(w.stream()), c.what);
    }
}

TEST_F(XlsRead, DamagedStreamsAndOldOrProtectedWorkbooksAreRefused) {
    WorkbookBuilder w;
    w.sheet(QStringLiteral("S"));
    w.text(0, 0, QStringLiteral("abcdef"));
    const QByteArray stream = w.stream();

    auto withRecordAfterBof = [&](unsigned type, const QByteArray& data) {
        QByteArray s = stream;
        const int bofEnd = 4 + 16;
        s.insert(bofEnd, Le().u16(type).u16(unsigned(data.size())).raw(data).b);
        // Sheet offsets move with the insertion; the record only needs to be met first.
        return s;
    };
    QByteArray biff4 = stream;
    biff4[4] = 0x00;
    biff4[5] = 0x04; // BOF version 0x0400
    QByteArray biff9 = stream;
    biff9[5] = 0x07; // a version after BIFF8 that no program writes
    QByteArray sstCut = stream;
    const qsizetype sst = recordAt(sstCut, 0x00FC);
    ASSERT_GT(sst, 0);
    sstCut[sst + 4 + 8] = char(60); // the string claims 60 characters: the record holds 6
    QByteArray lengthPastEnd = stream;
    lengthPastEnd.chop(4);
    lengthPastEnd += Le().u16(0x0203).u16(2000).b; // a last record longer than the stream
    QByteArray badOffset = stream;
    const qsizetype bs = recordAt(badOffset, 0x0085);
    ASSERT_GT(bs, 0);
    put32(badOffset, bs + 4, 0x7FFFFFF0u);

    CfbOptions other;
    other.streamName = QStringLiteral("Foglio");
    refused("protetto.xls", compoundFile(withRecordAfterBof(0x002F, Le().u16(1).u16(0x1234).u16(0x5678).b)), "protetto da password");
    refused("biff4.xls", compoundFile(biff4), "troppo vecchio (Excel 4");
    refused("biff9.xls", compoundFile(biff9), "non contiene una cartella di lavoro");
    refused("excel4.xls", Le().u16(0x0409).u16(6).u16(0).u16(0x10).u16(0).raw(QByteArray(1200, '\0')).b, "troppo vecchio");
    refused("altro.xls", compoundFile(stream, other), "non contiene una cartella di lavoro");
    refused("sst_corto.xls", compoundFile(sstCut), "tabella dei testi");
    refused("record_lungo.xls", compoundFile(lengthPastEnd), "danneggiato");
    refused("offset.xls", compoundFile(badOffset), "danneggiato");
}

TEST_F(XlsRead, DamagedCompoundFilesAreRefusedWithoutHanging) {
    // A workbook of many sectors (in order: the stream first, then the tables).
    const QByteArray good = oneNumberWorkbook({}, 2000);
    const uint32_t fatSector = get32(good, 76);
    const qsizetype fat = (qsizetype(fatSector) + 1) * 512;
    const uint32_t dirSector = get32(good, 48);
    {
        XlsReader r;
        openOk(r, "buono.xls", good);
        ASSERT_EQ(r.number(1999, 0), 2004);
    }
    QByteArray loop = good;
    put32(loop, fat + 4 * 3, 1); // the stream's chain goes back from sector 3 to sector 1
    QByteArray selfLoop = good;
    put32(selfLoop, fat + 4 * 0, 0);
    QByteArray dirLoop = good;
    put32(dirLoop, fat + 4 * dirSector, dirSector);
    QByteArray outside = good;
    put32(outside, fat + 4 * 5, 0x00FFFFFF); // a sector far past the end of the file
    QByteArray shortChain = good;
    put32(shortChain, fat + 4 * 5, 0xFFFFFFFEu); // the chain ends before the stream does
    QByteArray fatCount = good;
    put32(fatCount, 44, 0x7FFFFFFF); // more allocation sectors than the file has
    QByteArray fatAtEnd = good;
    put32(fatAtEnd, 76, 0x00FFFFFF);
    QByteArray streamSize = good;
    put32(streamSize, (qsizetype(dirSector) + 1) * 512 + 128 + 120, 0x7FFFFFFF); // the stream claims 2 GB
    QByteArray sectorShift = good;
    sectorShift[30] = 20;
    QByteArray miniShift = good;
    miniShift[32] = 9;

    const std::pair<const char*, QByteArray> damaged[] = {
        {"loop.xls", loop},         {"self_loop.xls", selfLoop}, {"dir_loop.xls", dirLoop},
        {"outside.xls", outside},   {"short_chain.xls", shortChain}, {"fat_count.xls", fatCount},
        {"fat_at_end.xls", fatAtEnd}, {"stream_size.xls", streamSize}, {"mini_shift.xls", miniShift},
    };
    for (const auto& [name, bytes] : damaged) refused(name, bytes, "danneggiato");
    refused("sector_shift.xls", sectorShift, "non è un file XLS");

    // A DIFAT chain that comes back to itself.
    CfbOptions difat;
    difat.extraFatSectors = 400;
    QByteArray difatLoop = oneNumberWorkbook(difat);
    const uint32_t firstDifat = get32(difatLoop, 68);
    ASSERT_GT(get32(difatLoop, 72), 1u);
    put32(difatLoop, (qsizetype(firstDifat) + 1) * 512 + 508, firstDifat);
    refused("difat_loop.xls", difatLoop, "danneggiato");

    // Cut anywhere: after the header, inside the stream, inside the tables.
    for (qsizetype size : {qsizetype(1024), qsizetype(1536), good.size() / 3, good.size() - 1024, good.size() - 1})
        refused(QStringLiteral("cut_%1.xls").arg(size), good.left(size), "");
}

TEST_F(XlsRead, SmallStreamsInTheMiniStream) {
    CfbOptions v4;
    v4.sectorShift = 12;
    for (const CfbOptions& o : {CfbOptions{}, v4}) {
        const QByteArray file = oneNumberWorkbook(o, 3);
        XlsReader r;
        openOk(r, QStringLiteral("mini_%1.xls").arg(o.sectorShift), file);
        EXPECT_EQ(r.number(2, 0), 7);
        // The mini stream's table damaged: the workbook in it cannot be read.
        QByteArray bad = file;
        const uint32_t miniFat = get32(bad, 60);
        const qsizetype at = (qsizetype(miniFat) + 1) * (qsizetype(1) << o.sectorShift);
        put32(bad, at + 4 * 1, 1);
        refused(QStringLiteral("mini_loop_%1.xls").arg(o.sectorShift), bad, "danneggiato");
    }
}

namespace {

// The same cells of every kind, for a workbook of either version.
void fillBothVersions(WorkbookBuilder& w) {
    w.format(164, QStringLiteral("dd/mm/yyyy"));
    w.format(165, QStringLiteral("\"Ore\" [h]:mm"));
    w.format(166, QString::fromUtf8("#,##0.00 \"€\""));
    const int d = w.xf(164), t = w.xf(165), eur = w.xf(166), dt = w.xf(22), d14 = w.xf(14);
    w.sheet(QStringLiteral("Grafico"), 2);
    w.sheet(QString::fromUtf8("Listino è"));
    for (int r = 0; r < 40; ++r) {
        w.text(r, 0, QStringLiteral("ABB%1").arg(r));
        w.label(r, 1, QString::fromUtf8("Perché più € %1").arg(r));
        w.richLabel(r, 2, QStringLiteral("Ricco %1").arg(r));
        w.number(r, 3, r * 1.25, eur);
        w.rk(r, 4, (uint32_t(r) << 2) | 2u);
        w.mulrk(r, 5, {{double(r), 15}, {43000.0 + r, d}, {r / 4.0, t}});
        w.number(r, 8, 43000.5 + r, dt);
        w.number(r, 9, 45351.75, d14);
        w.formulaNumber(r, 10, r * 3.0);
        w.formulaText(r, 11, QStringLiteral("testo %1").arg(r), 15, r % 2 ? 3 : 0);
        w.formulaBool(r, 12, r % 2);
        w.formulaError(r, 13, 0x07);
        w.formulaEmpty(r, 14);
        w.boolean(r, 15, r % 2);
        w.error(r, 16, 0x2A);
        w.blank(r, 17);
        w.mulblank(r, 18, 2);
    }
    w.embeddedChart();
    w.sheet(QStringLiteral("Due"));
    w.number(0, 0, 1);
    w.label(2, 1, QStringLiteral("fine"));
}

// A formula at (0,0) whose text comes in a STRING record and the CONTINUE records after it,
// and a number under it.
QByteArray formulaTextRecords(const std::vector<QByteArray>& parts) {
    WorkbookBuilder w;
    w.sheet(QStringLiteral("S"));
    w.sheetRecord(0x0006, Le().u16(0).u16(0).u16(15).u32(0).u16(0).u16(0xFFFF).u16(0).u32(0).u16(3).u8(0x1E).u16(1).b);
    for (size_t i = 0; i < parts.size(); ++i) w.sheetRecord(i == 0 ? 0x0207 : 0x003C, parts[i]);
    w.number(1, 0, 7);
    return compoundFile(w.stream());
}

} // namespace

TEST_F(XlsRead, Excel95WorkbooksGiveTheCellsOfExcel97Ones) {
    for (bool date1904 : {false, true}) {
        WorkbookBuilder b5, b8;
        b5.biff = 5;
        b5.date1904 = b8.date1904 = date1904;
        fillBothVersions(b5);
        fillBothVersions(b8);
        // Each in the stream its version's programs write, and in the other one.
        CfbOptions book;
        book.streamName = QStringLiteral("Book");
        const std::pair<QByteArray, QByteArray> pairs[] = {{compoundFile(b5.stream(), book), compoundFile(b8.stream())},
                                                           {compoundFile(b5.stream()), compoundFile(b8.stream(), book)}};
        for (const auto& [f5, f8] : pairs) {
            XlsReader r5, r8;
            openOk(r5, "excel95.xls", f5);
            openOk(r8, "excel97.xls", f8);
            ASSERT_EQ(r5.sheetNames(), QStringList({QString::fromUtf8("Listino è"), "Due"}));
            ASSERT_EQ(r8.sheetNames(), r5.sheetNames());
            EXPECT_EQ(r5.cellText(7, 1), QString::fromUtf8("Perché più € 7"));
            EXPECT_EQ(r5.cellText(7, 11), "testo 7");
            EXPECT_EQ(r5.cellType(7, 6), CT::Date);
            for (int s = 0; s < 2; ++s) {
                ASSERT_TRUE(r5.selectSheet(s));
                ASSERT_TRUE(r8.selectSheet(s));
                ASSERT_EQ(r5.rowCount(), r8.rowCount());
                ASSERT_EQ(r5.columnCount(), r8.columnCount());
                for (int row = 0; row <= r5.rowCount(); ++row)
                    for (int col = 0; col <= r5.columnCount(); ++col) {
                        SCOPED_TRACE(testing::Message() << date1904 << " " << s << " (" << row << "," << col << ")");
                        EXPECT_EQ(r5.cellType(row, col), r8.cellType(row, col));
                        EXPECT_EQ(r5.cellText(row, col), r8.cellText(row, col));
                        EXPECT_EQ(r5.value(row, col), r8.value(row, col));
                        EXPECT_EQ(r5.number(row, col), r8.number(row, col));
                        EXPECT_EQ(r5.dayNumber(row, col), r8.dayNumber(row, col));
                    }
            }
        }
    }
}

TEST_F(XlsRead, Excel95TextsInTheCodePageTheWorkbookNames) {
    struct Case {
        unsigned codePage; // 0: no CODEPAGE record
        const char* text;
    };
    const Case cases[] = {
        {1252, "Perché più € “virgolette” œ"}, {32769, "Città €"},        {0, "Città € ÿ"},
        {1250, "Łódź žluťoučký kůň"},           {1251, "Привет, мир ЁЖ"},  {1253, "Καλημέρα"},
        {1254, "Şişli ğı"},                     {1257, "Ąžuolas ū"},        {850, "Perché più ½"},
        {437, "Größe ±"},                        {10000, "Perché più"},      {932, "日本語のテキスト、ｶﾀｶﾅ"},
        {936, "简体中文文本"},                   {949, "한국어 텍스트"},      {950, "繁體中文文字"},
        {65001, "UTF-8 è € 日本"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        SCOPED_TRACE(c.text);
        WorkbookBuilder w;
        w.biff = 5;
        w.codePage = c.codePage;
        // A date format with a quoted text in the code page.
        w.format(164, QLatin1Char('"') + text.left(4) + QStringLiteral("\" dd/mm/yyyy"));
        w.sheet(text.left(12));
        w.label(0, 0, text);
        // The result over many records of 7 bytes: characters of two bytes cut in two.
        w.formulaText(1, 0, text.repeated(30), 15, 7);
        w.number(2, 0, 45000, w.xf(164));
        w.richLabel(3, 0, text);
        ASSERT_EQ(w.encoded(text).size() > 0, true);
        XlsReader r;
        openOk(r, QStringLiteral("cp%1.xls").arg(n++), compoundFile(w.stream()));
        EXPECT_EQ(r.sheetNames(), QStringList({text.left(12)}));
        EXPECT_EQ(r.cellText(0, 0), text);
        EXPECT_EQ(r.cellText(1, 0), text.repeated(30));
        EXPECT_EQ(r.cellType(2, 0), CT::Date);
        EXPECT_EQ(r.cellText(3, 0), text);
    }
    // A code page this reader does not know, or one that cannot hold 8-bit texts (UTF-16), is
    // refused rather than read into the wrong characters.
    for (unsigned id : {1361u, 1200u, 12345u}) {
        WorkbookBuilder w;
        w.biff = 5;
        w.codePage = id;
        w.label(0, 0, QStringLiteral("abc"));
        const QString name = QStringLiteral("cp_%1.xls").arg(id);
        refused(name, compoundFile(w.stream()), QStringLiteral("(code page %1) non è supportata").arg(id).toUtf8().constData());
    }
}

TEST_F(XlsRead, FormulaTextsOverManyRecordsWithOrWithoutOptionBytes) {
    struct Case {
        const char* name;
        std::vector<QByteArray> parts; // the STRING record's data, then each CONTINUE's
        const char* text;              // nullptr: the sheet is damaged
    };
    const Case cases[] = {
        // As Excel writes them: each CONTINUE starts with the width of what follows.
        {"header_alone", {Le().u16(5).u8(0).b, Le().u8(0).raw("hello").b}, "hello"},
        {"widths_change", {Le().u16(4).u8(1).u16('A').b, Le().u8(0).raw("BCD").b}, "ABCD"},
        {"option_bytes_exactly", {Le().u16(2).u8(0).raw("a").b, Le().u8(0).raw("b").b}, "ab"},
        // As Gnumeric writes them: the bytes go on, a character of two bytes cut in half even.
        {"half_a_character", {Le().u16(3).u8(1).u16(0x20AC).u8(0xAC).b, Le().u8(0x20).u16(0x20AC).b}, "€€€"},
        {"low_byte_like_a_flag", {Le().u16(2).u8(1).u16(0x0401).b, Le().u16(0x0401).b}, "ЁЁ"},
        {"compressed_going_on", {Le().u16(6).u8(0).raw("abc").b, Le().raw("def").b}, "abcdef"},
        // Damaged: fewer characters than the length, or a CONTINUE that fits neither way.
        {"too_short", {Le().u16(10).u8(0).raw("abc").b}, nullptr},
        {"bad_continue", {Le().u16(4).u8(1).u16('A').b, Le().u8(5).u8('B').b}, nullptr},
    };
    for (const Case& c : cases) {
        const QString name = QString::fromLatin1(c.name) + QStringLiteral(".xls");
        if (!c.text) {
            refused(name, formulaTextRecords(c.parts), "danneggiato");
            continue;
        }
        XlsReader r;
        openOk(r, name, formulaTextRecords(c.parts));
        EXPECT_EQ(r.cellText(0, 0), QString::fromUtf8(c.text)) << c.name;
        EXPECT_EQ(r.number(1, 0), 7) << c.name;
    }
}

TEST_F(XlsRead, DamagedExcel95RecordsAreRefused) {
    auto sheetWith = [](unsigned type, const QByteArray& data) {
        WorkbookBuilder w;
        w.biff = 5;
        w.sheet(QStringLiteral("S"));
        w.number(0, 0, 1);
        w.sheetRecord(type, data);
        return compoundFile(w.stream());
    };
    // A globals record whose text claims more bytes than it holds.
    auto globalWith = [](unsigned type, int lengthAt) {
        WorkbookBuilder w;
        w.biff = 5;
        w.format(164, QStringLiteral("dd/mm/yyyy"));
        w.sheet(QStringLiteral("Foglio"));
        w.number(0, 0, 1);
        QByteArray s = w.stream();
        const qsizetype at = recordAt(s, type);
        EXPECT_GT(at, 0);
        s[at + 4 + lengthAt] = char(200);
        return compoundFile(s);
    };
    refused("label_short.xls", sheetWith(0x0204, Le().u16(0).u16(1).u16(15).u8(5).b), "danneggiato");
    refused("label_past.xls", sheetWith(0x0204, Le().u16(0).u16(1).u16(15).u16(50).raw("abc").b), "danneggiato");
    refused("rstring_past.xls", sheetWith(0x00D6, Le().u16(0).u16(1).u16(15).u16(9).raw("abc").b), "danneggiato");
    refused("boundsheet_past.xls", globalWith(0x0085, 6), "danneggiato");
    refused("format_past.xls", globalWith(0x041E, 2), "danneggiato");
    WorkbookBuilder w;
    w.biff = 5;
    w.sheet(QStringLiteral("S"));
    w.formulaText(0, 0, QStringLiteral("abcdef"));
    QByteArray s = w.stream();
    const qsizetype at = recordAt(s, 0x0207);
    ASSERT_GT(at, 0);
    s[at + 4] = char(60); // the text claims 60 bytes: the record holds 6
    refused("string_past.xls", compoundFile(s), "danneggiato");
}
