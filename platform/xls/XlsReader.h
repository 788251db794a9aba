#pragma once
// Workbook (.xls) reader: BIFF8 workbooks (Excel 97 and later) and BIFF5/BIFF7 ones (Excel
// 5.0 and 95, their texts in the code page the workbook names) in their compound file, read
// by the project's own reader (BiffReader, CompoundReader); older workbooks are refused. open() answers an error text (empty
// when the workbook opened); a damaged or foreign file is an error, never a crash. Rows and
// columns are 0-based and cover the used range of the selected sheet; the sheets are the
// workbook's worksheets. Selecting a sheet reads its cells into memory (the cells that hold a
// value, each text once); the workbook's other sheets are read when selected.
//
// Cells are empty, numbers (booleans as 1 and 0), texts (an error value as the text a
// spreadsheet shows, "#N/A"), or dates (date, date-time or time cells: numbers under a date
// or time format, day 1 being 1900-01-01 or, in workbooks of the 1904 date system, day 0
// being 1904-01-01). Formulas give their last computed result.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

namespace kv {

namespace xls {
class Workbook;
class Sheet;
} // namespace xls

class XlsReader {
public:
    enum class CellType { Empty, Number, Text, Date, DateTime, Time };

    XlsReader();
    ~XlsReader();
    XlsReader(const XlsReader&) = delete;
    XlsReader& operator=(const XlsReader&) = delete;

    // Opens the workbook and selects its first sheet; closes any workbook open before.
    QString open(const QString& path);
    void close();
    bool isOpen() const { return book_ != nullptr; }

    int sheetCount() const { return sheetNames_.size(); }
    QStringList sheetNames() const { return sheetNames_; }
    // Selects a sheet by index or by name (exact); false when there is none such.
    bool selectSheet(int index);
    bool selectSheet(const QString& name);
    int currentSheet() const { return current_; }

    // Used range of the selected sheet.
    int rowCount() const { return rows_; }
    int columnCount() const { return columns_; }

    CellType cellType(int row, int column) const;
    bool isEmpty(int row, int column) const { return cellType(row, column) == CellType::Empty; }
    // Numeric value: numbers, and date and time cells, as the workbook stores them (a date
    // cell's day number in the workbook's date system, with its time as the fraction, even
    // where its format shows only the day or only the time); a text that is a number in the
    // Italian or plain form as that number; ok is false (and the result 0) for an empty cell
    // or other text.
    double number(int row, int column, bool* ok = nullptr) const;
    // A day number from 1899-12-30 as the cell shows it, in either date system: a date cell's
    // day (without a time its format does not show), a date-time's day and time, a time's
    // time alone (from day 0); other cells as number() reads them. ok is false for the day
    // that does not exist (29/02/1900) as for an empty cell or a text that is no number.
    double dayNumber(int row, int column, bool* ok = nullptr) const;
    // The cell as text: texts as they are, whole numbers without decimals ("12", never
    // "12.0"), other numbers with the decimal comma and as many digits as they need, dates
    // as dd/MM/yyyy (date-times add hh:mm:ss), empty for an empty cell.
    QString cellText(int row, int column) const;
    // Date of a date cell, or of a number read as a day number from 1899-12-30, or of a
    // text in the Italian or ISO form; an invalid date otherwise.
    QDate date(int row, int column) const;
    QDateTime dateTime(int row, int column) const;
    // Number (double), text (QString), date (QDate) or date-time (QDateTime); null when empty.
    QVariant value(int row, int column) const;

    // The error of the last open() or of a sheet that could not be selected.
    QString lastError() const { return error_; }

private:
    struct Raw;
    Raw raw(int row, int column) const;
    // Works out the date and time of a date, date-time or time cell.
    void resolve(Raw& r) const;
    QString rawText(const Raw& r) const;
    QString loadSheet(int index);

    std::unique_ptr<xls::Workbook> book_;
    std::unique_ptr<xls::Sheet> sheet_;
    QString path_;
    QStringList sheetNames_;
    int current_ = -1;
    int rows_ = 0;
    int columns_ = 0;
    QString error_;
};

// Number as the cell text shows it: whole numbers without decimals, others with the decimal
// comma and the shortest digits that read back to the same number.
QString xlsNumberText(double value);

} // namespace kv
