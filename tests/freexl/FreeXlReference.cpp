// FreeXL behind the workbook reader's cell accessors, as the project read workbooks before;
// see FreeXlReference.h.
#include "tests/freexl/FreeXlReference.h"

#include "platform/text/ItFormat.h"
#include "platform/xls/XlsReader.h"

#include <QFile>
#include <cmath>
#include <freexl.h>

namespace kvtest {

// Closing on destruction releases the FreeXL handle; copying is deleted, so the handle is never
// closed twice.
FreeXlReference::~FreeXlReference() { close(); }

void FreeXlReference::close() {
    // close can be called again: handle_ becomes null and the sizes become zero, so every accessor
    // then returns its empty value.
    if (handle_) freexl_close(handle_);
    handle_ = nullptr;
    sheetNames_.clear();
    rows_ = columns_ = 0;
}

QString FreeXlReference::open(const QString& path) {
    // Any workbook already open is dropped first, so a failed open leaves the object empty.
    close();
    const void* h = nullptr;
    const int rc = freexl_open(QFile::encodeName(path).constData(), &h);
    if (rc != FREEXL_OK) {
        // FreeXL may hand back a handle even on failure; it is released here.
        if (h) freexl_close(h);
        return QStringLiteral("FreeXL %1").arg(rc);
    }
    unsigned int sheets = 0;
    if (freexl_get_info(h, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK || sheets == 0) {
        freexl_close(h);
        return QStringLiteral("FreeXL: no sheets");
    }
    handle_ = h;
    // Sheet indices go to FreeXL as unsigned short, so at most 65536 names are kept. A name FreeXL
    // cannot give becomes a null string, so list positions still match sheet indices.
    for (unsigned int i = 0; i < sheets && i <= 0xFFFF; ++i) {
        const char* name = nullptr;
        if (freexl_get_worksheet_name(h, static_cast<unsigned short>(i), &name) != FREEXL_OK) name = nullptr;
        sheetNames_ << (name ? QString::fromUtf8(name) : QString());
    }
    // Selecting sheet 0 makes rowCount and columnCount valid straight after open; if it fails, the
    // whole workbook is closed.
    if (!selectSheet(0)) {
        close();
        return QStringLiteral("FreeXL: first sheet");
    }
    return {};
}

bool FreeXlReference::selectSheet(int index) {
    if (!handle_ || index < 0 || index >= sheetNames_.size()) return false;
    if (freexl_select_active_worksheet(handle_, static_cast<unsigned short>(index)) != FREEXL_OK) return false;
    unsigned int rows = 0;
    unsigned short cols = 0;
    if (freexl_worksheet_dimensions(handle_, &rows, &cols) != FREEXL_OK) return false;
    // The row count is clamped to 0x7FFFFFFF to fit the int that rowCount returns.
    rows_ = static_cast<int>(std::min<unsigned int>(rows, 0x7FFFFFFF));
    columns_ = cols;
    return true;
}

FreeXlReference::Raw FreeXlReference::raw(int row, int column) const {
    Raw r;
    r.type = FREEXL_CELL_NULL;
    // Any cell outside the selected sheet, or any read with no workbook, comes back as a NULL
    // cell.
    if (!handle_ || row < 0 || column < 0 || row >= rows_ || column >= columns_) return r;
    FreeXL_CellValue v;
    if (freexl_get_cell_value(handle_, static_cast<unsigned int>(row), static_cast<unsigned short>(column), &v) != FREEXL_OK)
        return r;
    r.type = v.type;
    switch (v.type) {
    case FREEXL_CELL_INT: r.number = v.value.int_value; break;
    case FREEXL_CELL_DOUBLE: r.number = v.value.double_value; break;
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME:
        // Dates and times stay as FreeXL's text and are parsed by the accessors. Cell types not
        // listed become NULL.
        r.text = v.value.text_value ? QString::fromUtf8(v.value.text_value) : QString();
        break;
    default: r.type = FREEXL_CELL_NULL; break;
    }
    return r;
}

FreeXlReference::CellType FreeXlReference::cellType(int row, int column) const {
    switch (raw(row, column).type) {
    case FREEXL_CELL_INT:
    case FREEXL_CELL_DOUBLE: return CellType::Number;
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT: return CellType::Text;
    case FREEXL_CELL_DATE: return CellType::Date;
    case FREEXL_CELL_DATETIME: return CellType::DateTime;
    case FREEXL_CELL_TIME: return CellType::Time;
    default: return CellType::Empty;
    }
}

QDateTime FreeXlReference::dateTime(int row, int column) const {
    const Raw r = raw(row, column);
    switch (r.type) {
    case FREEXL_CELL_DATE: return QDateTime(QDate::fromString(r.text, Qt::ISODate), QTime(0, 0));
    case FREEXL_CELL_DATETIME: return QDateTime::fromString(r.text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case FREEXL_CELL_TIME: {
        QTime t = QTime::fromString(r.text, QStringLiteral("HH:mm:ss"));
        // A bare time is set on 1899-12-30 so it has a date part; an unparsable time gives an
        // invalid QDateTime.
        return t.isValid() ? QDateTime(QDate(1899, 12, 30), t) : QDateTime();
    }
    case FREEXL_CELL_INT:
    case FREEXL_CELL_DOUBLE: {
        const QDate d = kv::it::fromSerialDate(std::floor(r.number));
        if (!d.isValid()) return {};
        const double frac = r.number - std::floor(r.number);
        // A spreadsheet serial splits into day and fraction: 0.25 is 21,600,000 ms, so 06:00. The
        // modulo turns a fraction that rounds up to a whole day back into 00:00 of the same date,
        // not the next day.
        return QDateTime(d, QTime(0, 0).addMSecs(static_cast<int>(std::llround(frac * 86400000.0) % 86400000)));
    }
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT: {
        QDate d = kv::it::parseDate(r.text.trimmed());
        // Text is tried with kv::it::parseDate first and then as an ISO date; a time part is never
        // kept.
        if (!d.isValid()) d = QDate::fromString(r.text.trimmed(), Qt::ISODate);
        return d.isValid() ? QDateTime(d, QTime(0, 0)) : QDateTime();
    }
    default: return {};
    }
}

QDate FreeXlReference::date(int row, int column) const { return dateTime(row, column).date(); }

double FreeXlReference::number(int row, int column, bool* ok) const {
    const Raw r = raw(row, column);
    bool good = false;
    double v = 0;
    switch (r.type) {
    case FREEXL_CELL_INT:
    case FREEXL_CELL_DOUBLE:
        v = r.number;
        good = true;
        break;
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME: {
        const QDateTime dt = dateTime(row, column);
        if (dt.isValid()) {
            // The inverse of the serial split above: date serial plus ms/86400000, so 06:00 adds
            // 0.25.
            v = kv::it::toSerialDate(dt.date()) + dt.time().msecsSinceStartOfDay() / 86400000.0;
            good = true;
        }
        break;
    }
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
        v = kv::it::parseNumber(r.text, &good);
        // Text that does not parse reads as 0 with *ok false, as an empty cell does.
        if (!good) v = 0;
        break;
    default: break;
    }
    if (ok) *ok = good;
    return v;
}

QString FreeXlReference::cellText(int row, int column) const {
    const Raw r = raw(row, column);
    switch (r.type) {
    case FREEXL_CELL_INT:
    case FREEXL_CELL_DOUBLE: return kv::xlsNumberText(r.number);
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
    case FREEXL_CELL_TIME: return r.text;
    case FREEXL_CELL_DATE: {
        const QDate d = QDate::fromString(r.text, Qt::ISODate);
        // An ISO date text is reformatted with kv::it::formatDate; any other text is returned
        // unchanged.
        return d.isValid() ? kv::it::formatDate(d) : r.text;
    }
    case FREEXL_CELL_DATETIME: {
        const QDateTime dt = QDateTime::fromString(r.text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        return dt.isValid() ? kv::it::formatDate(dt.date()) + QLatin1Char(' ') + dt.time().toString(QStringLiteral("HH:mm:ss"))
                            : r.text;
    }
    default: return {};
    }
}

QVariant FreeXlReference::value(int row, int column) const {
    const Raw r = raw(row, column);
    switch (r.type) {
    case FREEXL_CELL_INT:
    case FREEXL_CELL_DOUBLE: return r.number;
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT: return r.text;
    // Integer cells also come back as double; a DATE becomes a QDate, while DATETIME and TIME
    // become a QDateTime.
    case FREEXL_CELL_DATE: return date(row, column);
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME: return dateTime(row, column);
    default: return {};
    }
}

} // namespace kvtest
