#pragma once
// Workbook reader for BIFF8 (Excel 97 and later, the "Workbook" stream of a compound file)
// and BIFF5/BIFF7 (Excel 5.0 and 95, the "Book" stream). Opening reads the workbook globals:
// the date system, the code page of 8-bit texts (BIFF5), the number formats and cell formats
// (which cells hold dates), the sheets (worksheets only) and the shared-string table (BIFF8).
// A sheet's cells are read when it is loaded, into a table of the cells that hold a value
// (about 12 bytes each, texts kept once in a string pool), sorted by row and column. The two
// versions differ in their texts (BIFF5: 8-bit in the workbook's code page, in the cell
// records themselves; BIFF8: UTF-16 or its compressed form, mostly in the shared table) and
// give the same cells.
//
// A damaged file is refused with a text for the user, never read past its records: every
// record's length is checked against the stream and against what the record must hold, a
// string never reads past its records, and a sheet holds at most what a BIFF8 sheet can
// (65,536 rows by 256 columns).
#include "platform/xls/CompoundReader.h"
#include "platform/xls/XlsCodePage.h"
#include "platform/xls/XlsDates.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace kv::xls {

// The number of an RK value (the compact number form of the cell records).
double rkValue(uint32_t rk);

// Texts, each kept once: UTF-16 characters one after the other.
class StringPool {
public:
    uint32_t size() const { return uint32_t(starts_.size()); }
    QString at(uint32_t i) const;
    bool isEmpty(uint32_t i) const { return length(i) == 0; }
    uint32_t length(uint32_t i) const;
    // Adds a text made of the characters appended since the last call; answers its index.
    uint32_t finish();
    // Where the text being appended stands, and a return there (its later characters dropped).
    uint32_t mark() const { return uint32_t(chars_.size()); }
    void rewind(uint32_t mark) { chars_.resize(mark); }
    void append(char16_t c) { chars_.push_back(c); }
    void append(const unsigned char* latin1, size_t n);
    // n bytes, each the character that the table gives it.
    void append(const unsigned char* bytes, size_t n, const char16_t* table);
    void append(QStringView text);
    void appendWide(const unsigned char* utf16le, size_t n);
    void clear();

private:
    std::vector<char16_t> chars_;
    std::vector<uint32_t> starts_;
    uint32_t open_ = 0;
};

enum class Kind : uint8_t { Empty, Number, SharedText, SheetText, Error, Date, DateTime, Time };

#pragma pack(push, 4)
struct Cell {
    double value;   // the number, day number, error code or string index
    uint16_t col;
    Kind kind;
    uint8_t spare;
};
#pragma pack(pop)

class Sheet {
public:
    int rows = 0;
    int columns = 0;
    StringPool texts; // texts of LABEL cells and of formula results
    // The cell at (row, column), or nullptr when it holds nothing.
    const Cell* find(int row, int column) const;
    void clear();

private:
    friend class Workbook;
    std::vector<Cell> cells_;
    std::vector<uint32_t> rowStart_; // rows + 1 entries into cells_
};

class Workbook {
public:
    // Opens the workbook; an error text for the user, empty when it opened.
    QString open(const QString& path);
    void close();
    bool date1904() const { return date1904_; }
    // 8 for Excel 97 and later, 5 for Excel 5.0 and 95 (BIFF7 reads as BIFF5).
    int biff() const { return biff_; }
    QStringList sheetNames() const;
    int sheetCount() const { return int(sheets_.size()); }
    // Reads the cells of a sheet; an error text, empty when read.
    QString load(int index, Sheet& out) const;
    const StringPool& sharedStrings() const { return sst_; }

    static QString textsDamaged();

private:
    struct SheetEntry {
        QString name;
        uint32_t offset = 0;
    };
    QString readGlobals();

    CompoundReader cfb_;
    CfbStream stream_;
    int biff_ = 8;
    CodePage codePage_;
    bool date1904_ = false;
    std::vector<SheetEntry> sheets_;
    std::vector<DateKind> xfKinds_; // per cell format: does it show a date
    StringPool sst_;
};

} // namespace kv::xls
