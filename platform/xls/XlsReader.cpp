#include "platform/xls/XlsReader.h"

#include "platform/text/ItFormat.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <cmath>
#include <cstring>
#include <freexl.h>

namespace kv {

namespace {

QString fileError(const QString& path, const QString& what) {
    return QStringLiteral("Impossibile leggere la cartella di lavoro \"%1\": %2").arg(QFileInfo(path).fileName(), what);
}

// Checks the file before FreeXL parses it: present, readable, and a compound file at all.
QString precheck(const QString& path) {
    QFile f(path);
    if (!f.exists()) return fileError(path, QStringLiteral("il file non esiste."));
    if (!f.open(QIODevice::ReadOnly)) return fileError(path, QStringLiteral("il file non è leggibile."));
    const QByteArray head = f.read(8);
    static const char signature[8] = {char(0xD0), char(0xCF), 0x11, char(0xE0), char(0xA1), char(0xB1), 0x1A, char(0xE1)};
    if (head.size() == 8 && std::memcmp(head.constData(), signature, 8) == 0 && f.size() >= 1024) return {};
    // An old workbook of one sheet (BIFF2 to BIFF4) is a bare record stream starting with BOF.
    if (head.size() == 8 && (head[0] == 0x09 && (head[1] == 0x00 || head[1] == 0x02 || head[1] == 0x04))) return {};
    return fileError(path, QStringLiteral("non è un file XLS."));
}

} // namespace

QString xlsNumberText(double value) {
    if (value == 0) return QStringLiteral("0");
    if (value == std::floor(value) && std::fabs(value) < 1e15) return QString::number(static_cast<qint64>(value));
    QString s = QString::number(value, 'f', QLocale::FloatingPointShortest);
    s.replace(QLatin1Char('.'), QLatin1Char(','));
    return s;
}

QString XlsReader::errorText(int code) {
    switch (code) {
    case FREEXL_OK: return {};
    case FREEXL_FILE_NOT_FOUND: return QStringLiteral("il file non esiste o non è leggibile.");
    case FREEXL_INSUFFICIENT_MEMORY: return QStringLiteral("memoria insufficiente.");
    case FREEXL_INVALID_CFBF_HEADER:
    case FREEXL_CFBF_INVALID_SIGNATURE:
    case FREEXL_CFBF_INVALID_SECTOR_SIZE: return QStringLiteral("non è un file XLS.");
    case FREEXL_CFBF_READ_ERROR:
    case FREEXL_CFBF_SEEK_ERROR:
    case FREEXL_CFBF_EMPTY_FAT_CHAIN:
    case FREEXL_CFBF_ILLEGAL_FAT_ENTRY:
    case FREEXL_INVALID_MINI_STREAM:
    case FREEXL_CFBF_ILLEGAL_MINI_FAT_ENTRY: return QStringLiteral("il file è danneggiato o incompleto.");
    case FREEXL_BIFF_INVALID_BOF:
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND: return QStringLiteral("il file non contiene una cartella di lavoro valida.");
    case FREEXL_BIFF_INVALID_SST:
    case FREEXL_BIFF_ILLEGAL_SST_INDEX: return QStringLiteral("la tabella dei testi è danneggiata.");
    case FREEXL_INVALID_CHARACTER:
    case FREEXL_UNSUPPORTED_CHARSET: return QStringLiteral("codifica dei caratteri non supportata.");
    case FREEXL_ILLEGAL_RK_VALUE: return QStringLiteral("un valore numerico è danneggiato.");
    case FREEXL_CRAFTED_FILE: return QStringLiteral("il file è gravemente danneggiato.");
    default: return QStringLiteral("errore %1.").arg(code);
    }
}

XlsReader::~XlsReader() { close(); }

void XlsReader::close() {
    if (handle_) freexl_close(handle_);
    handle_ = nullptr;
    sheetNames_.clear();
    current_ = -1;
    rows_ = columns_ = 0;
}

QString XlsReader::open(const QString& path) {
    close();
    error_ = precheck(path);
    if (!error_.isEmpty()) return error_;
    const void* h = nullptr;
    int rc = freexl_open(QFile::encodeName(path).constData(), &h);
    if (rc != FREEXL_OK) {
        if (h) freexl_close(h);
        return error_ = fileError(path, errorText(rc));
    }
    unsigned int info = 0;
    if (freexl_get_info(h, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED) {
        freexl_close(h);
        return error_ = fileError(path, QStringLiteral("il file è protetto da password."));
    }
    unsigned int sheets = 0;
    if (freexl_get_info(h, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK || sheets == 0) {
        freexl_close(h);
        return error_ = fileError(path, QStringLiteral("la cartella di lavoro non ha fogli."));
    }
    handle_ = h;
    for (unsigned int i = 0; i < sheets && i <= 0xFFFF; ++i) {
        const char* name = nullptr;
        if (freexl_get_worksheet_name(h, static_cast<unsigned short>(i), &name) != FREEXL_OK) name = nullptr;
        sheetNames_ << (name ? QString::fromUtf8(name) : QString());
    }
    if (!selectSheet(0)) {
        close();
        return error_ = fileError(path, QStringLiteral("il primo foglio non è leggibile."));
    }
    return {};
}

bool XlsReader::selectSheet(int index) {
    if (!handle_ || index < 0 || index >= sheetNames_.size()) return false;
    if (freexl_select_active_worksheet(handle_, static_cast<unsigned short>(index)) != FREEXL_OK) return false;
    unsigned int rows = 0;
    unsigned short cols = 0;
    if (freexl_worksheet_dimensions(handle_, &rows, &cols) != FREEXL_OK) return false;
    current_ = index;
    rows_ = static_cast<int>(std::min<unsigned int>(rows, 0x7FFFFFFF));
    columns_ = cols;
    return true;
}

bool XlsReader::selectSheet(const QString& name) { return selectSheet(static_cast<int>(sheetNames_.indexOf(name))); }

XlsReader::Raw XlsReader::raw(int row, int column) const {
    Raw r;
    r.type = FREEXL_CELL_NULL;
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
        r.text = v.value.text_value ? QString::fromUtf8(v.value.text_value) : QString();
        break;
    default: r.type = FREEXL_CELL_NULL; break;
    }
    return r;
}

XlsReader::CellType XlsReader::cellType(int row, int column) const {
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

QDateTime XlsReader::dateTime(int row, int column) const {
    const Raw r = raw(row, column);
    switch (r.type) {
    case FREEXL_CELL_DATE: return QDateTime(QDate::fromString(r.text, Qt::ISODate), QTime(0, 0));
    case FREEXL_CELL_DATETIME: return QDateTime::fromString(r.text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case FREEXL_CELL_TIME: {
        QTime t = QTime::fromString(r.text, QStringLiteral("HH:mm:ss"));
        return t.isValid() ? QDateTime(QDate(1899, 12, 30), t) : QDateTime();
    }
    case FREEXL_CELL_INT:
    case FREEXL_CELL_DOUBLE: {
        const QDate d = it::fromSerialDate(std::floor(r.number));
        if (!d.isValid()) return {};
        const double frac = r.number - std::floor(r.number);
        return QDateTime(d, QTime(0, 0).addMSecs(static_cast<int>(std::llround(frac * 86400000.0) % 86400000)));
    }
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT: {
        QDate d = it::parseDate(r.text.trimmed());
        if (!d.isValid()) d = QDate::fromString(r.text.trimmed(), Qt::ISODate);
        return d.isValid() ? QDateTime(d, QTime(0, 0)) : QDateTime();
    }
    default: return {};
    }
}

QDate XlsReader::date(int row, int column) const { return dateTime(row, column).date(); }

double XlsReader::number(int row, int column, bool* ok) const {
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
            v = it::toSerialDate(dt.date()) + dt.time().msecsSinceStartOfDay() / 86400000.0;
            good = true;
        }
        break;
    }
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
        v = it::parseNumber(r.text, &good);
        if (!good) v = 0;
        break;
    default: break;
    }
    if (ok) *ok = good;
    return v;
}

QString XlsReader::cellText(int row, int column) const {
    const Raw r = raw(row, column);
    switch (r.type) {
    case FREEXL_CELL_INT:
    case FREEXL_CELL_DOUBLE: return xlsNumberText(r.number);
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
    case FREEXL_CELL_TIME: return r.text;
    case FREEXL_CELL_DATE: {
        const QDate d = QDate::fromString(r.text, Qt::ISODate);
        return d.isValid() ? it::formatDate(d) : r.text;
    }
    case FREEXL_CELL_DATETIME: {
        const QDateTime dt = QDateTime::fromString(r.text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        return dt.isValid() ? it::formatDate(dt.date()) + QLatin1Char(' ') + dt.time().toString(QStringLiteral("HH:mm:ss"))
                            : r.text;
    }
    default: return {};
    }
}

QVariant XlsReader::value(int row, int column) const {
    const Raw r = raw(row, column);
    switch (r.type) {
    case FREEXL_CELL_INT:
    case FREEXL_CELL_DOUBLE: return r.number;
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT: return r.text;
    case FREEXL_CELL_DATE: return date(row, column);
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME: return dateTime(row, column);
    default: return {};
    }
}

} // namespace kv
