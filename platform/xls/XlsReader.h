#pragma once
// Workbook (.xls, BIFF2 to BIFF8) reader over FreeXL. open() answers an error text (empty when
// the workbook opened); a damaged or foreign file is an error, never a crash. Rows and columns
// are 0-based and cover the used range of the selected sheet.
//
// Cells are empty, numbers, texts, or dates (date, date-time or time cells: FreeXL hands
// these over as ISO text, read back here into dates and day numbers from 1899-12-30).
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace kv {

class XlsReader {
public:
    enum class CellType { Empty, Number, Text, Date, DateTime, Time };

    XlsReader() = default;
    ~XlsReader();
    XlsReader(const XlsReader&) = delete;
    XlsReader& operator=(const XlsReader&) = delete;

    // Opens the workbook and selects its first sheet; closes any workbook open before.
    QString open(const QString& path);
    void close();
    bool isOpen() const { return handle_ != nullptr; }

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
    // Numeric value: numbers as they are, dates as day numbers from 1899-12-30 (with the
    // time as the fraction), a text that is a number in the Italian or plain form as that
    // number; ok is false (and the result 0) for an empty cell or other text.
    double number(int row, int column, bool* ok = nullptr) const;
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

    QString lastError() const { return error_; }

    // The message for a FreeXL result code.
    static QString errorText(int code);

private:
    struct Raw {
        int type = 0;
        double number = 0;
        QString text;
    };
    Raw raw(int row, int column) const;

    const void* handle_ = nullptr;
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
