// The workbook reader on workbooks written by another program, Gnumeric, compared cell by cell
// with xlrd: Excel 5.0/95 (BIFF7) and Excel 97 (BIFF8) workbooks in both date systems and in
// three code pages (xlrd tells BIFF7 from BIFF5 by nothing these files hold: it says 50), with texts, numbers, dates, date-times, times, booleans, error values,
// formula results (texts longer than one record among them), a price under a date format and
// the first days of each date system. The workbooks are in tests/fixtures/xls, made once by
// tests/fixtures/xls/make_fixtures.py (ssconvert of Gnumeric 1.12.55); xlrd is Debian's
// python3-xlrd, which scripts/setup installs.
#include "platform/xls/XlsReader.h"
#include "tests/support/PrintQt.h"
#include "tests/support/Xlrd.h"

#include <QDir>
#include <gtest/gtest.h>
#include <cmath>

using namespace kv;
using namespace kvtest;
using CT = XlsReader::CellType;

namespace {

QString fixture(const char* name) {
    return QDir(qEnvironmentVariable("KELVARA_SOURCE_DIR")).filePath(QStringLiteral("tests/fixtures/xls/") + QLatin1String(name));
}

bool dated(CT t) { return t == CT::Date || t == CT::DateTime || t == CT::Time; }

// xlrd's date and time, to the nearest second as the reader gives them.
QDateTime toSecond(const QString& iso) {
    const QDateTime t = QDateTime::fromString(iso, Qt::ISODateWithMs);
    const int ms = t.time().msec();
    return t.addMSecs(ms >= 500 ? 1000 - ms : -ms);
}

// Every cell of every sheet as the reader and xlrd read it; answers the cells compared.
int compareWithXlrd(const QString& python, const QString& path, int expectedBiff) {
    SCOPED_TRACE(path.toStdString());
    const XlrdBook x = readWithXlrd(python, path);
    EXPECT_EQ(x.error, "");
    EXPECT_EQ(x.biff, expectedBiff) << "the fixture is not of the version it should be";
    XlsReader r;
    EXPECT_EQ(r.open(path), "");
    if (!x.error.isEmpty() || !r.isOpen()) return 0;
    QStringList names;
    for (const XlrdSheet& s : x.sheets) names << s.name;
    EXPECT_EQ(r.sheetNames(), names);
    int compared = 0;
    for (int si = 0; si < int(x.sheets.size()) && si < r.sheetCount(); ++si) {
        const XlrdSheet& s = x.sheets[size_t(si)];
        EXPECT_TRUE(r.selectSheet(si));
        EXPECT_EQ(r.rowCount(), s.rows) << s.name.toStdString();
        EXPECT_EQ(r.columnCount(), s.columns) << s.name.toStdString();
        int valued = 0; // cells xlrd gives a value that the reader must give too
        for (const XlrdCell& c : s.cells) {
            SCOPED_TRACE(QStringLiteral("%1 (%2,%3)").arg(s.name).arg(c.row).arg(c.column).toStdString());
            const CT t = r.cellType(c.row, c.column);
            bool ok = false;
            const double n = r.number(c.row, c.column, &ok);
            ++compared;
            switch (c.type) {
            case 1: // text; an empty text holds nothing
                if (c.value.toString().isEmpty()) {
                    EXPECT_EQ(t, CT::Empty);
                    continue;
                }
                EXPECT_EQ(t, CT::Text);
                EXPECT_EQ(r.cellText(c.row, c.column), c.value.toString());
                break;
            case 2:
                EXPECT_EQ(t, CT::Number);
                EXPECT_EQ(n, c.value.toDouble());
                break;
            case 3: {
                EXPECT_TRUE(dated(t)) << int(t);
                EXPECT_TRUE(ok);
                EXPECT_EQ(n, c.value.toDouble()); // the number as stored, whatever the format shows
                const QDateTime when = QDateTime::fromString(c.dateTime, Qt::ISODateWithMs);
                if (!x.date1904 && std::floor(n) == 60) {
                    // The 29 February 1900 that spreadsheets count: xlrd makes it the 28th.
                    EXPECT_FALSE(r.date(c.row, c.column).isValid());
                    EXPECT_TRUE(r.cellText(c.row, c.column).startsWith(QLatin1String("1900-02-29")));
                } else if (t == CT::Time) {
                    EXPECT_EQ(r.dateTime(c.row, c.column).time(), toSecond(c.dateTime).time());
                } else if (t == CT::Date) {
                    EXPECT_EQ(r.date(c.row, c.column), when.date());
                } else {
                    EXPECT_EQ(r.dateTime(c.row, c.column), toSecond(c.dateTime));
                }
                break;
            }
            case 4:
                EXPECT_EQ(t, CT::Number);
                EXPECT_EQ(n, c.value.toBool() ? 1.0 : 0.0);
                break;
            case 5:
                EXPECT_EQ(t, CT::Text);
                EXPECT_EQ(r.cellText(c.row, c.column), c.value.toString());
                break;
            default: ADD_FAILURE() << "xlrd type " << c.type;
            }
            ++valued;
        }
        // And no cell that xlrd does not see.
        int ours = 0;
        for (int row = 0; row < r.rowCount(); ++row)
            for (int col = 0; col < r.columnCount(); ++col) ours += r.cellType(row, col) != CT::Empty;
        EXPECT_EQ(ours, valued) << s.name.toStdString();
    }
    return compared;
}

class XlsOtherWriters : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(qEnvironmentVariable("KELVARA_SOURCE_DIR").isEmpty()) << "run through ctest";
        python_ = pythonWithXlrd();
        if (python_.isEmpty()) GTEST_SKIP() << "python3-xlrd is not installed (scripts/setup installs it)";
    }
    QString python_;
};

// Two readings of one sheet give the same cells in every accessor.
void expectSameCells(const QString& a, const QString& b, int untilRow = -1) {
    SCOPED_TRACE((a + QStringLiteral(" / ") + b).toStdString());
    XlsReader ra, rb;
    ASSERT_EQ(ra.open(a), "");
    ASSERT_EQ(rb.open(b), "");
    ASSERT_EQ(ra.sheetNames(), rb.sheetNames());
    for (int s = 0; s < ra.sheetCount(); ++s) {
        ASSERT_TRUE(ra.selectSheet(s));
        ASSERT_TRUE(rb.selectSheet(s));
        const int rows = std::max(ra.rowCount(), rb.rowCount()), columns = std::max(ra.columnCount(), rb.columnCount());
        for (int r = 0; r < rows && r != untilRow; ++r)
            for (int c = 0; c < columns; ++c) {
                EXPECT_EQ(ra.cellType(r, c), rb.cellType(r, c)) << r << "," << c;
                EXPECT_EQ(ra.cellText(r, c), rb.cellText(r, c)) << r << "," << c;
                EXPECT_EQ(ra.value(r, c), rb.value(r, c)) << r << "," << c;
                EXPECT_EQ(ra.number(r, c), rb.number(r, c)) << r << "," << c;
            }
    }
}

} // namespace

TEST_F(XlsOtherWriters, EveryCellAsXlrdReadsIt) {
    const std::pair<const char*, int> books[] = {
        {"gnumeric_biff7_1900.xls", 50},   {"gnumeric_biff7_1904.xls", 50},  {"gnumeric_biff8_1900.xls", 80},
        {"gnumeric_biff8_1904.xls", 80},   {"gnumeric_biff7_cp1251.xls", 50}, {"gnumeric_biff7_cp932.xls", 50},
    };
    for (const auto& [name, biff] : books) EXPECT_GT(compareWithXlrd(python_, fixture(name), biff), 300) << name;
}

TEST_F(XlsOtherWriters, Excel95AndExcel97CopiesGiveTheSameCells) {
    expectSameCells(fixture("gnumeric_biff7_1900.xls"), fixture("gnumeric_biff8_1900.xls"), 35);
    expectSameCells(fixture("gnumeric_biff7_1904.xls"), fixture("gnumeric_biff8_1904.xls"));
    // The long formula texts that xlrd cannot read (see make_fixtures.py): the Excel 97 copy
    // as the Excel 95 one, which xlrd reads; in the code page of two bytes, the rest of the
    // sheet as in the copy without them, and those whole.
    expectSameCells(fixture("gnumeric_biff7_1900.xls"), fixture("gnumeric_biff8_1900_long.xls"));
    expectSameCells(fixture("gnumeric_biff7_cp932.xls"), fixture("gnumeric_biff7_cp932_long.xls"), 35);
    XlsReader r;
    ASSERT_EQ(r.open(fixture("gnumeric_biff8_1900_long.xls")), "");
    EXPECT_EQ(r.cellText(35, 0), QStringLiteral("abc").repeated(700));
    EXPECT_EQ(r.cellText(35, 1), QString::fromUtf8("€").repeated(4200));
    ASSERT_EQ(r.open(fixture("gnumeric_biff7_cp932_long.xls")), "");
    EXPECT_EQ(r.cellText(35, 0), QStringLiteral("abc").repeated(700));
    EXPECT_EQ(r.cellText(35, 1), QString::fromUtf8("ケ").repeated(4200));
}

TEST_F(XlsOtherWriters, BothDateSystemsGiveTheSameDays) {
    // The sheets hold the same days, stored as each system counts them; the first days of
    // each system, stored as the same numbers, are the system's own.
    for (const char* biff : {"7", "8"}) {
        XlsReader a, b;
        ASSERT_EQ(a.open(fixture((QStringLiteral("gnumeric_biff%1_1900.xls").arg(biff)).toLatin1().constData())), "");
        ASSERT_EQ(b.open(fixture((QStringLiteral("gnumeric_biff%1_1904.xls").arg(biff)).toLatin1().constData())), "");
        for (int row = 1; row <= 30; ++row) {
            EXPECT_EQ(a.date(row, 4), b.date(row, 4)) << row;
            EXPECT_EQ(a.dateTime(row, 5), b.dateTime(row, 5)) << row;
            EXPECT_EQ(a.number(row, 4) - b.number(row, 4), 1462) << row;
            EXPECT_EQ(a.number(row, 9), b.number(row, 9)) << row; // the prices under a date format
        }
        EXPECT_EQ(a.date(32, 0), QDate(1899, 12, 31));
        EXPECT_EQ(a.date(32, 2), QDate(1900, 1, 1));
        EXPECT_EQ(a.cellText(33, 1), "31/12/1899 12:00:00");
        EXPECT_EQ(b.date(32, 0), QDate(1904, 1, 1));
        EXPECT_EQ(b.date(32, 2), QDate(1904, 1, 2));
        EXPECT_EQ(b.cellText(33, 1), "01/01/1904 12:00:00");
        EXPECT_EQ(b.number(33, 1), 0.5);
    }
}
