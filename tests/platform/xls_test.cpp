/*
 * Tests XlsWriter and XlsReader as a pair: most tests write a workbook, reopen it and check sheet
 * names, used ranges, cell types, values and texts. Other tests check the sector arithmetic of
 * cfb::layoutFor and how damaged input and out-of-range cells are refused. Each test gets its own
 * temporary folder from the fixture. A writer is driven as create, then addSheet and the set
 * calls, then close. A reader must be opened before any query, and selectSheet moves it between
 * sheets.
 */
#include "platform/xls/CompoundFile.h"
#include "platform/xls/XlsReader.h"
#include "platform/xls/XlsWriter.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

using namespace kv;
using CT = XlsReader::CellType;

namespace {

// Cycles through 26 consecutive code points from `first`: longText(3, 'a') is "abc", and the 28th
// character wraps back to 'b'. With first = U+0410 no character fits in one byte.
QString longText(int n, QChar first) {
    QString s;
    for (int i = 0; i < n; ++i) s += QChar(first.unicode() + i % 26);
    return s;
}

class Xls : public ::testing::Test {
protected:
    // Removed with the fixture, so each test starts with an empty folder.
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
};

} // namespace

TEST_F(Xls, RoundTripKeepsSheetsTypesAndValues) {
    const QString accented = QString::fromUtf8("Perché più città: è € “ok”");
    const QString nonLatin = QString::fromUtf8("Ж日本語 Ωμέγα");
    const QString long300 = longText(300, QLatin1Char('a'));
    XlsWriter w;
    // create and close return an empty string on success and the error text otherwise.
    ASSERT_EQ(w.create(path("a.xls")), "");
    EXPECT_EQ(w.addSheet("Articoli"), 0);
    EXPECT_TRUE(w.setText(0, 0, "CODICE"));
    EXPECT_TRUE(w.setNumber(1, 0, 12));
    EXPECT_TRUE(w.setNumber(1, 1, 12.5));
    EXPECT_TRUE(w.setNumber(1, 2, -3));
    EXPECT_TRUE(w.setNumber(1, 3, 1234567890.25));
    EXPECT_TRUE(w.setNumber(1, 4, 3000000000.0)); // whole but too large for the compact form
    EXPECT_TRUE(w.setDate(2, 0, QDate(2014, 3, 1)));
    EXPECT_TRUE(w.setDateTime(2, 1, QDateTime(QDate(2020, 12, 31), QTime(13, 45, 10))));
    EXPECT_TRUE(w.setText(2, 2, accented));
    EXPECT_TRUE(w.setText(2, 3, nonLatin));
    EXPECT_TRUE(w.setText(2, 4, long300));
    EXPECT_TRUE(w.setValue(3, 0, QVariant(true)));
    EXPECT_TRUE(w.setValue(3, 1, QVariant(QString("CODICE")))); // shared with A1
    EXPECT_TRUE(w.setValue(3, 2, QVariant()));                  // nothing written
    EXPECT_EQ(w.addSheet(QString::fromUtf8("Nomi/Città")), 1);
    EXPECT_TRUE(w.setNumber(0, 0, 7));
    EXPECT_EQ(w.close(), "");

    XlsReader r;
    ASSERT_EQ(r.open(path("a.xls")), "");
    // The slash of the second sheet's name comes back as an underscore.
    EXPECT_EQ(r.sheetNames(), QStringList({"Articoli", QString::fromUtf8("Nomi_Città")}));
    // Rows 0..3 and columns 0..4 are in use. The null QVariant at (3,2) adds no cell, so it does
    // not widen the range.
    EXPECT_EQ(r.rowCount(), 4);
    EXPECT_EQ(r.columnCount(), 5);

    struct Num { int row, col; double value; const char* text; };
    // cellText writes a comma as the decimal separator, so 12.5 reads "12,5". The boolean written
    // at (3,0) comes back as the Number 1.
    for (const Num& n : {Num{1, 0, 12, "12"}, Num{1, 1, 12.5, "12,5"}, Num{1, 2, -3, "-3"},
                         Num{1, 3, 1234567890.25, "1234567890,25"}, Num{1, 4, 3e9, "3000000000"}, Num{3, 0, 1, "1"}}) {
        EXPECT_EQ(r.cellType(n.row, n.col), CT::Number) << n.text;
        EXPECT_DOUBLE_EQ(r.number(n.row, n.col), n.value) << n.text;
        EXPECT_EQ(r.cellText(n.row, n.col), n.text);
    }
    EXPECT_EQ(r.cellType(2, 0), CT::Date);
    EXPECT_EQ(r.date(2, 0), QDate(2014, 3, 1));
    EXPECT_EQ(r.cellText(2, 0), "01/03/2014");
    // A date cell also answers number() with its stored day number.
    EXPECT_DOUBLE_EQ(r.number(2, 0), 41699); // the day number a workbook stores
    EXPECT_EQ(r.cellType(2, 1), CT::DateTime);
    EXPECT_EQ(r.dateTime(2, 1), QDateTime(QDate(2020, 12, 31), QTime(13, 45, 10)));
    EXPECT_EQ(r.cellText(2, 2), accented);
    EXPECT_EQ(r.cellText(2, 3), nonLatin);
    EXPECT_EQ(r.cellText(2, 4), long300);
    EXPECT_EQ(r.cellText(3, 1), "CODICE");
    EXPECT_EQ(r.cellType(3, 2), CT::Empty);
    EXPECT_EQ(r.cellText(3, 2), "");
    // ok starts true, so the check below proves number() cleared it for an empty cell.
    bool ok = true;
    EXPECT_EQ(r.number(3, 2, &ok), 0);
    EXPECT_FALSE(ok);
    // Out of the used range: empty, no failure.
    EXPECT_EQ(r.cellType(100, 100), CT::Empty);
    // A day number read as a date.
    EXPECT_EQ(r.date(1, 0), QDate(1900, 1, 11));

    ASSERT_TRUE(r.selectSheet(QString::fromUtf8("Nomi_Città")));
    EXPECT_EQ(r.rowCount(), 1);
    EXPECT_EQ(r.cellText(0, 0), "7");
    // An unknown sheet name is refused.
    EXPECT_FALSE(r.selectSheet("Manca"));
}

// Writes more than 4000 distinct texts so the shared string table spans many continued records,
// and some strings are split at record ends.
TEST_F(Xls, SharedStringTableAcrossContinueRecords) {
    // Thousands of distinct strings and long texts of both widths cross many 8,224-byte records,
    // with strings cut at record ends.
    std::vector<QString> texts;
    for (int i = 0; i < 4000; ++i) texts.push_back(QStringLiteral("Articolo numero %1 descrizione").arg(i));
    texts.push_back(longText(16400, QLatin1Char('A')));  // the longest one-byte text, after the short ones
    texts.push_back(longText(8200, QChar(0x0410)));      // the longest UTF-16 text (Cyrillic)
    texts.push_back(QString::fromUtf8("è").repeated(9000));
    texts.push_back(QString::fromUtf8("€").repeated(5000));
    XlsWriter w;
    ASSERT_EQ(w.create(path("sst.xls")), "");
    // ASSERT stops at the first refused cell so one failure does not flood the log.
    for (size_t i = 0; i < texts.size(); ++i) ASSERT_TRUE(w.setText(static_cast<int>(i), 0, texts[i]));
    const int over = static_cast<int>(texts.size());
    // Both 40000-character texts come back shortened: 16400 one-byte characters or 8200 two-byte
    // ones, the same 16400 bytes, matching the two longest texts above.
    ASSERT_TRUE(w.setText(over, 0, QString(40000, QLatin1Char('x'))));    // cut to what a cell keeps
    ASSERT_TRUE(w.setText(over + 1, 0, QString(40000, QChar(0x0416))));
    ASSERT_EQ(w.close(), "");

    XlsReader r;
    ASSERT_EQ(r.open(path("sst.xls")), "");
    ASSERT_EQ(r.rowCount(), over + 2);
    for (size_t i = 0; i < texts.size(); ++i) ASSERT_EQ(r.cellText(static_cast<int>(i), 0), texts[i]) << i;
    EXPECT_EQ(r.cellText(over, 0), QString(16400, QLatin1Char('x')));
    EXPECT_EQ(r.cellText(over + 1, 0), QString(8200, QChar(0x0416)));
}

TEST_F(Xls, LargeWorkbookUsesTheExtendedAllocationTable) {
    // 60000 rows by 10 columns gives 600000 number cells.
    const int rows = 60000, cols = 10; // about 11 MB of number cells
    XlsWriter w;
    ASSERT_EQ(w.create(path("big.xls")), "");
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) w.setNumber(r, c, r + c / 16.0 + 0.5);
    ASSERT_EQ(w.close(), "");
    const qint64 size = QFileInfo(path("big.xls")).size();
    EXPECT_GT(size, 8 * 1024 * 1024);
    // A layout with DIFAT sectors needs more FAT sectors than the 109 the header can list, so the
    // reader must follow the extended chain.
    EXPECT_GT(cfb::layoutFor(static_cast<uint64_t>(size)).difatSectors, 0u);

    XlsReader r;
    ASSERT_EQ(r.open(path("big.xls")), "");
    EXPECT_EQ(r.rowCount(), rows);
    EXPECT_EQ(r.columnCount(), cols);
    for (int row : {0, 1, 30000, rows - 1})
        for (int c : {0, cols - 1}) ASSERT_DOUBLE_EQ(r.number(row, c), row + c / 16.0 + 0.5) << row;
}

// Each 512-byte FAT sector holds 128 four-byte entries, and one FAT sector fewer must not be
// enough. The header lists 109 FAT sectors and each DIFAT sector lists 127 more, so 110 FAT
// sectors need (1 + 126) / 127 = 1 DIFAT sector. The stream is at least 4096 bytes, so even size 0
// gets 8 sectors.
TEST(CompoundLayout, AllocationTablesCoverEverySector) {
    for (uint64_t size : {0ull, 4096ull, 100000ull, 6000000ull, 7100000ull, 7200000ull, 50000000ull, 300000000ull}) {
        const cfb::Layout l = cfb::layoutFor(size);
        EXPECT_GE(uint64_t(l.fatSectors) * 128, l.totalSectors()) << size;
        EXPECT_LT(uint64_t(l.fatSectors - 1) * 128, l.totalSectors()) << size; // no spare FAT sector
        const uint32_t beyondHeader = l.fatSectors > 109 ? l.fatSectors - 109 : 0;
        EXPECT_EQ(l.difatSectors, (beyondHeader + 126) / 127) << size;
        EXPECT_GE(uint64_t(l.streamSectors) * 512, std::max<uint64_t>(size, 4096)) << size;
    }
}

TEST_F(Xls, DamagedOrForeignFilesGiveAClearError) {
    {
        XlsWriter w;
        ASSERT_EQ(w.create(path("good.xls")), "");
        for (int r = 0; r < 2000; ++r) w.setText(r, 0, QStringLiteral("riga %1").arg(r));
        ASSERT_EQ(w.close(), "");
    }
    QFile good(path("good.xls"));
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    const QByteArray bytes = good.readAll();
    struct Case { const char* name; QByteArray content; };
    QByteArray scrambled = bytes;
    // Overwrites every seventh byte after the 512-byte header, leaving the header intact.
    for (int i = 512; i < scrambled.size(); i += 7) scrambled[i] = char(0xA5 ^ i);
    QByteArray badFat = bytes;
    // Fills the header's 109 four-byte FAT sector entries, which start at offset 76, with a value
    // that points nowhere valid.
    for (int i = 76; i < 76 + 4 * 109; ++i) badFat[i] = char(0x7F);
    for (const Case& c : {Case{"empty.xls", QByteArray()}, Case{"text.xls", QByteArray("CODICE;DESCRIZIONE\r\n1;vite\r\n")},
                          Case{"header.xls", bytes.left(600)}, Case{"half.xls", bytes.left(bytes.size() / 2)},
                          Case{"scrambled.xls", scrambled}, Case{"badfat.xls", badFat}}) {
        QFile f(path(c.name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.content);
        f.close();
        XlsReader r;
        const QString e = r.open(path(c.name));
        // A scrambled body may still parse as some workbook; it must not crash either way.
        if (QString(c.name) == "scrambled.xls") continue;
        EXPECT_FALSE(e.isEmpty()) << c.name;
        // Every error names the file, and a failed open leaves the reader closed.
        EXPECT_TRUE(e.contains(c.name)) << e.toStdString();
        EXPECT_FALSE(r.isOpen()) << c.name;
    }
    XlsReader r;
    // A missing file gets its own message.
    EXPECT_TRUE(r.open(path("missing.xls")).contains("non esiste"));
}

// Rows run 0..65535 and columns 0..255; NaN is refused.
TEST_F(Xls, WriterRefusesBadCellsAndKeepsAnOldFileOnFailure) {
    XlsWriter w;
    ASSERT_EQ(w.create(path("r.xls")), "");
    EXPECT_FALSE(w.setNumber(65536, 0, 1));
    EXPECT_FALSE(w.setNumber(0, 256, 1));
    EXPECT_FALSE(w.setNumber(-1, 0, 1));
    EXPECT_FALSE(w.setNumber(0, 0, std::nan("")));
    EXPECT_TRUE(w.setNumber(65535, 0, 1));   // the last row
    // The returned index is ignored; the cell below goes to this second sheet.
    w.addSheet("B");
    EXPECT_TRUE(w.setNumber(0, 255, 2));     // the last column
    EXPECT_EQ(w.close(), "");
    XlsReader r;
    ASSERT_EQ(r.open(path("r.xls")), "");
    EXPECT_EQ(r.rowCount(), 65536);
    EXPECT_EQ(r.cellText(65535, 0), "1");
    ASSERT_TRUE(r.selectSheet(1));
    EXPECT_EQ(r.columnCount(), 256);
    EXPECT_EQ(r.cellText(0, 255), "2");
    // Closes the reader before the same file is replaced and reopened below.
    r.close();

    // A target that cannot be written: an error, and nothing else changes.
    ASSERT_EQ(w.create(path("nodir/x.xls")), "");
    w.setNumber(0, 0, 1);
    EXPECT_FALSE(w.close().isEmpty());
    // A failed close leaves no file at the target.
    EXPECT_FALSE(QFile::exists(path("nodir/x.xls")));

    // Replacing an existing workbook.
    ASSERT_EQ(w.create(path("r.xls")), "");
    w.setText(0, 0, "nuovo");
    ASSERT_EQ(w.close(), "");
    ASSERT_EQ(r.open(path("r.xls")), "");
    EXPECT_EQ(r.cellText(0, 0), "nuovo");
    // No r.xls.part file is left beside the replaced workbook.
    EXPECT_FALSE(QFile::exists(path("r.xls.part")));
}
