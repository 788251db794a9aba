#pragma once
// Test workbooks made record by record: a BIFF8 (Excel 97) or BIFF5 (Excel 5.0/95) workbook
// stream (globals, code page, formats, cell formats, sheets and every kind of cell record the
// readers meet in the field) and the compound file around it in the layouts other programs
// write (512- or 4096-byte sectors, the stream in the mini stream, sectors out of order, more
// than one stream). The project's own writer makes only one kind of file; these make the
// others, and damaged ones on purpose.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace kvtest {

// Little-endian byte buffer.
struct Le {
    QByteArray b;
    Le& u8(unsigned v);
    Le& u16(unsigned v);
    Le& u32(uint32_t v);
    Le& f64(double v);
    Le& raw(const QByteArray& bytes);
    // Characters with the compression flag: one byte each when every character fits
    // (or forced), UTF-16 otherwise. shortLength: a one-byte count.
    Le& text(const QString& s, bool shortLength = false, bool forceWide = false);
    // A BIFF5 string: its length in bytes (one byte when shortLength, else two), then the bytes.
    Le& bytes(const QByteArray& s, bool shortLength = false);
};

// The RK form of a number when it has one (whole numbers in 30 bits, or hundredths of them,
// or doubles whose low 34 bits are zero, optionally /100); false otherwise.
bool rkOf(double value, uint32_t* rk);

class WorkbookBuilder {
public:
    WorkbookBuilder();

    bool date1904 = false;
    // 8: Excel 97 and later; 5: Excel 5.0/95 (texts in the code page, in LABEL records, and
    // the older layouts of BOF, BOUNDSHEET, FORMAT, XF, DIMENSIONS and STRING).
    int biff = 8;
    // The CODEPAGE record of a BIFF5 workbook (0: none); its texts are written in it.
    unsigned codePage = 1252;
    // Largest data part of an SST or CONTINUE record (8,224 in the files Excel writes;
    // smaller values cut more strings across records).
    int sstRecordLimit = 8224;
    // Strings of the table with formatting runs and extended data, as Excel writes after edits.
    bool richStrings = false;

    // Number format with its code (ids from 164 for user formats); answers the id.
    void format(int id, const QString& code);
    // A cell format (XF) using the number format id; answers the XF index.
    int xf(int formatId);

    // Adds a sheet: type 0 worksheet, 2 chart, 1 macro sheet; later cells go to it.
    int sheet(const QString& name, int type = 0);

    // Cells of the current sheet.
    void number(int row, int col, double v, int xf = 15);
    void rk(int row, int col, uint32_t rk, int xf = 15);
    // Consecutive cells in one MULRK record: each a (value, xf) written in RK form.
    void mulrk(int row, int firstCol, const std::vector<std::pair<double, int>>& cells);
    // Text through the shared-string table (each call adds a string, repeats included); in
    // BIFF5, which has no such table, a LABEL record.
    void text(int row, int col, const QString& s, int xf = 15);
    void labelSst(int row, int col, uint32_t index, int xf = 15);
    void label(int row, int col, const QString& s, int xf = 15);
    // A text cell with formatting runs (RSTRING), as older writers make rich text.
    void richLabel(int row, int col, const QString& s, int xf = 15);
    void boolean(int row, int col, bool v, int xf = 15);
    void error(int row, int col, int code, int xf = 15);
    void blank(int row, int col, int xf = 15);
    void mulblank(int row, int firstCol, int count, int xf = 15);
    void formulaNumber(int row, int col, double v, int xf = 15);
    // A formula with a text result; the STRING record follows (cut into CONTINUE records of
    // `chunk` characters when given; in BIFF5 of `chunk` bytes, a character of two bytes
    // possibly cut in two, as the records carry bytes).
    void formulaText(int row, int col, const QString& s, int xf = 15, int chunk = 0);
    void formulaBool(int row, int col, bool v, int xf = 15);
    void formulaError(int row, int col, int code, int xf = 15);
    void formulaEmpty(int row, int col, int xf = 15);
    // Any record into the current sheet, after the cells given so far.
    void sheetRecord(unsigned type, const QByteArray& data);
    // DIMENSIONS as given instead of the cells' extent (last values are one past the end).
    void dimensions(uint32_t firstRow, uint32_t endRow, unsigned firstCol, unsigned endCol);
    // Leaves out the DIMENSIONS record of the current sheet.
    void noDimensions();
    // A chart substream inside the current worksheet, as an embedded chart writes.
    void embeddedChart();

    uint32_t sstCount() const { return static_cast<uint32_t>(strings_.size()); }
    // A text in the workbook's code page (BIFF5).
    QByteArray encoded(const QString& s) const;
    // The workbook stream.
    QByteArray stream() const;

private:
    struct Sheet {
        QString name;
        int type = 0;
        QByteArray cells;
        bool dimensionsGiven = false, noDimensions = false;
        uint32_t r0 = 0, r1 = 0;
        unsigned c0 = 0, c1 = 0;
        bool any = false;
        int minRow = 0, maxRow = 0, minCol = 0, maxCol = 0;
    };
    Sheet& cur();
    void cell(unsigned type, int row, int col, int xf, const QByteArray& value, int lastCol = -1);
    QByteArray sstRecords() const;
    QByteArray bof(unsigned kind) const;
    QByteArray cellText(const QString& s) const; // a cell record's string in the workbook's version

    std::vector<std::pair<int, QString>> formats_;
    std::vector<int> xfs_;
    std::vector<QString> strings_;
    std::vector<Sheet> sheets_;
};

struct CfbOptions {
    int sectorShift = 9;            // 9: 512-byte sectors (version 3); 12: 4096 (version 4)
    bool forceMini = false;         // the stream in the mini stream even when large enough not to be
    bool noMini = false;            // a small stream in regular sectors (as the project's writer pads)
    unsigned shuffleSeed = 0;       // sectors in a random order when not 0
    bool summaryStream = true;      // a second, small stream beside the workbook
    QString streamName = QStringLiteral("Workbook");
    int extraFatSectors = 0;        // unused FAT sectors, so that small files use the DIFAT too
    bool difatFromStart = false;    // every FAT sector listed through DIFAT sectors
};

// A compound file holding the stream (and a summary stream when asked).
QByteArray compoundFile(const QByteArray& stream, const CfbOptions& options = {});

} // namespace kvtest
