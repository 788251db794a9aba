#pragma once
// BIFF8 workbook (.xls) writer, streaming. Cells go to a spool file per sheet as they arrive
// and texts to a spooled shared-string table, so a sheet of many rows is written without its
// cells in memory; close() lays out the workbook stream and writes it into a compound file.
//
// Cells: numbers (IEEE doubles; whole numbers that fit are stored compactly), texts (kept as
// they are: Latin-1 texts one byte a character, any other text in UTF-16; at most 16,400
// Latin-1 or 8,200 other characters, longer ones are cut: a longer string would run over
// three records of the string table, which common readers misread), dates and date-times (day numbers from 1899-12-30
// under a "dd/mm/yyyy" or "dd/mm/yyyy hh:mm:ss" format). Rows 0..65,535, columns 0..255.
// Write each sheet's rows in order; the cells of a sheet are stored in the order given.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <memory>

namespace kv {

class XlsWriter {
public:
    static constexpr int MaxRows = 65536;
    static constexpr int MaxColumns = 256;
    // Characters of a Latin-1 text; half as many for other texts.
    static constexpr int MaxTextLength = 16400;

    XlsWriter();
    ~XlsWriter();
    XlsWriter(const XlsWriter&) = delete;
    XlsWriter& operator=(const XlsWriter&) = delete;

    // Starts a workbook that close() will write at path (an existing file is replaced then, in
    // one rename once the workbook is complete). A path no export may replace (the database,
    // the program, its settings: kv::destinationRefusal) is refused. Returns an error text,
    // empty on success.
    QString create(const QString& path);
    bool isOpen() const;

    // Adds a sheet and makes it the current one; the name is cut to 31 characters and the
    // characters a sheet name cannot hold ([]:*?/\) become "_". Answers the sheet's index.
    int addSheet(const QString& name);
    int sheetCount() const;
    // Makes an earlier sheet current again.
    bool selectSheet(int index);

    // Cells of the current sheet (one is added when there is none). A cell out of range is
    // refused (false); an empty text writes nothing.
    bool setNumber(int row, int column, double value);
    bool setText(int row, int column, const QString& text);
    bool setDate(int row, int column, const QDate& date);
    bool setDateTime(int row, int column, const QDateTime& dateTime);
    // By the value's type: numbers, booleans (1/0), dates, date-times, anything else as text;
    // a null or invalid value writes nothing.
    bool setValue(int row, int column, const QVariant& value);

    // Writes the file and frees the spools; returns an error text, empty on success. On an
    // error no partial file is left at the path.
    QString close();
    // Drops the workbook without writing anything.
    void discard();

    // Last error of a cell write or of the spools (disk full...), empty when none.
    QString error() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace kv
