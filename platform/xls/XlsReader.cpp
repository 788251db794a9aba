// Workbook reader: the cell accessors over the BIFF reader; see XlsReader.h.
#include "platform/xls/XlsReader.h"

#include "platform/text/ItFormat.h"
#include "platform/xls/BiffReader.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <cmath>
#include <cstring>

namespace kv {

using xls::Kind;

namespace {

QString fileError(const QString& path, const QString& what) {
    // Only the file's name goes into the message, not its full path.
    return QStringLiteral("Impossibile leggere la cartella di lavoro \"%1\": %2").arg(QFileInfo(path).fileName(), what);
}

// Checks the file before it is parsed: present, readable, and a compound file at all.
QString precheck(const QString& path) {
    QFile f(path);
    if (!f.exists()) return fileError(path, QStringLiteral("il file non esiste."));
    if (!f.open(QIODevice::ReadOnly)) return fileError(path, QStringLiteral("il file non è leggibile."));
    const QByteArray head = f.read(8);
    static const char signature[8] = {char(0xD0), char(0xCF), 0x11, char(0xE0), char(0xA1), char(0xB1), 0x1A, char(0xE1)};
    // A compound-file signature is accepted only with at least 1024 bytes behind it; shorter files
    // fall through to the checks below.
    if (head.size() == 8 && std::memcmp(head.constData(), signature, 8) == 0 && f.size() >= 1024) return {};
    // An old workbook of one sheet (BIFF2 to BIFF4) is a bare record stream starting with BOF.
    if (head.size() == 8 && (head[0] == 0x09 && (head[1] == 0x00 || head[1] == 0x02 || head[1] == 0x04)))
        return fileError(path, QStringLiteral("il formato della cartella di lavoro è troppo vecchio (Excel 4 o precedente)."));
    // Any other file, a file under 8 bytes among them, is reported as not being XLS.
    return fileError(path, QStringLiteral("non è un file XLS."));
}

// The text a spreadsheet shows for an error value.
QString errorValueText(int code) {
    switch (code) {
    case 0x00: return QStringLiteral("#NULL!");
    case 0x07: return QStringLiteral("#DIV/0!");
    case 0x0F: return QStringLiteral("#VALUE!");
    case 0x17: return QStringLiteral("#REF!");
    case 0x1D: return QStringLiteral("#NAME?");
    case 0x24: return QStringLiteral("#NUM!");
    // A code not listed above also shows as "#N/A".
    default: return QStringLiteral("#N/A");
    }
}

} // namespace

// A cell as stored, with its date and time worked out for the date kinds.
struct XlsReader::Raw {
    Kind kind = Kind::Empty;
    // For text kinds value holds the index into the shared or the sheet's texts, for errors the
    // error code, otherwise the number.
    double value = 0;
    QDate date;       // Date and DateTime; invalid for the day that does not exist
    QTime time;       // DateTime and Time
    // Set for a date or date-time whose day came out invalid, as day 60 of the 1900 system does.
    bool fictitious = false;
};

QString xlsNumberText(double value) {
    // Catches -0 too, so it never shows as "-0".
    if (value == 0) return QStringLiteral("0");
    // Whole numbers under 1e15 go through qint64: 12.0 gives "12"; larger ones take the shortest
    // form below.
    if (value == std::floor(value) && std::fabs(value) < 1e15) return QString::number(static_cast<qint64>(value));
    // Shortest digits that read back to the same double, in fixed notation, then the decimal
    // comma: 0.1 gives "0,1".
    QString s = QString::number(value, 'f', QLocale::FloatingPointShortest);
    s.replace(QLatin1Char('.'), QLatin1Char(','));
    return s;
}

XlsReader::XlsReader() = default;
XlsReader::~XlsReader() { close(); }

// error_ and path_ are left as they are, so lastError() still answers after close().
void XlsReader::close() {
    book_.reset();
    sheet_.reset();
    sheetNames_.clear();
    current_ = -1;
    rows_ = columns_ = 0;
}

QString XlsReader::open(const QString& path) {
    close();
    error_ = precheck(path);
    if (!error_.isEmpty()) return error_;
    auto book = std::make_unique<xls::Workbook>();
    const QString e = book->open(path);
    // The workbook is kept only when it opened; its error gets the file name in front.
    if (!e.isEmpty()) return error_ = fileError(path, e);
    book_ = std::move(book);
    path_ = path;
    sheetNames_ = book_->sheetNames();
    const QString s = loadSheet(0);
    if (!s.isEmpty()) {
        // A workbook whose first sheet cannot be read is closed again, so isOpen() is false.
        close();
        return error_ = fileError(path, s);
    }
    return {};
}

QString XlsReader::loadSheet(int index) {
    auto sheet = std::make_unique<xls::Sheet>();
    const QString e = book_->load(index, *sheet);
    if (!e.isEmpty()) return e;
    // The sheet is swapped in only when it loaded, so a failed selection keeps the previous sheet
    // and current_.
    sheet_ = std::move(sheet);
    current_ = index;
    rows_ = sheet_->rows;
    columns_ = sheet_->columns;
    return {};
}

bool XlsReader::selectSheet(int index) {
    if (!book_ || index < 0 || index >= sheetNames_.size()) return false;
    if (index == current_) return true;
    const QString e = loadSheet(index);
    if (!e.isEmpty()) error_ = fileError(path_, e);
    return e.isEmpty();
}

// indexOf answers -1 for a missing name, which the bounds check turns into false.
bool XlsReader::selectSheet(const QString& name) { return selectSheet(static_cast<int>(sheetNames_.indexOf(name))); }

XlsReader::Raw XlsReader::raw(int row, int column) const {
    Raw r;
    // No sheet or no stored cell gives an Empty kind.
    if (!sheet_) return r;
    const xls::Cell* c = sheet_->find(row, column);
    if (!c) return r;
    r.kind = c->kind;
    r.value = c->value;
    return r;
}

void XlsReader::resolve(Raw& r) const {
    const bool b1904 = book_->date1904();
    switch (r.kind) {
    case Kind::Date:
        // Only the day is kept; any fraction is dropped.
        r.date = xls::serialDate(int64_t(std::floor(r.value)), b1904);
        break;
    case Kind::DateTime: {
        bool next = false;
        // The time is worked out first because rounding up to midnight moves the date on by one
        // day: 45000.999996 gives 00:00:00 of day 45001.
        r.time = xls::serialTime(r.value, &next);
        r.date = xls::serialDate(int64_t(std::floor(r.value)) + (next ? 1 : 0), b1904);
        break;
    }
    case Kind::Time: {
        bool next = false;
        r.time = xls::serialTime(r.value, &next);
        break;
    }
    default: break;
    }
    r.fictitious = (r.kind == Kind::Date || r.kind == Kind::DateTime) && !r.date.isValid();
}

QString XlsReader::rawText(const Raw& r) const {
    switch (r.kind) {
    case Kind::SharedText: return book_->sharedStrings().at(uint32_t(r.value));
    case Kind::SheetText: return sheet_->texts.at(uint32_t(r.value));
    case Kind::Error: return errorValueText(int(r.value));
    default: return {};
    }
}

XlsReader::CellType XlsReader::cellType(int row, int column) const {
    switch (raw(row, column).kind) {
    case Kind::Number: return CellType::Number;
    case Kind::SharedText:
    case Kind::SheetText:
    case Kind::Error: return CellType::Text;
    case Kind::Date: return CellType::Date;
    case Kind::DateTime: return CellType::DateTime;
    case Kind::Time: return CellType::Time;
    default: return CellType::Empty;
    }
}

QDateTime XlsReader::dateTime(int row, int column) const {
    Raw r = raw(row, column);
    resolve(r);
    switch (r.kind) {
    // A date cell is taken at midnight.
    case Kind::Date: return QDateTime(r.date, QTime(0, 0));
    case Kind::DateTime: return QDateTime(r.date, r.time);
    case Kind::Time: return QDateTime(QDate(1899, 12, 30), r.time);
    case Kind::Number: {
        if (!std::isfinite(r.value)) return {};
        const QDate d = it::fromSerialDate(std::floor(r.value));
        if (!d.isValid()) return {};
        const double frac = r.value - std::floor(r.value);
        // Unlike a date-time cell, a fraction that rounds to a whole day wraps to midnight of the
        // same date through the modulo.
        return QDateTime(d, QTime(0, 0).addMSecs(static_cast<int>(std::llround(frac * 86400000.0) % 86400000)));
    }
    case Kind::SharedText:
    case Kind::SheetText:
    case Kind::Error: {
        // Texts and error texts are trimmed and tried in the Italian form, then ISO; a date found
        // is taken at midnight.
        const QString t = rawText(r).trimmed();
        QDate d = it::parseDate(t);
        if (!d.isValid()) d = QDate::fromString(t, Qt::ISODate);
        return d.isValid() ? QDateTime(d, QTime(0, 0)) : QDateTime();
    }
    default: return {};
    }
}

QDate XlsReader::date(int row, int column) const {
    Raw r = raw(row, column);
    resolve(r);
    switch (r.kind) {
    case Kind::Date:
    case Kind::DateTime: return r.date;
    case Kind::Time: return QDate(1899, 12, 30);
    case Kind::Number: return std::isfinite(r.value) ? it::fromSerialDate(std::floor(r.value)) : QDate();
    case Kind::SharedText:
    case Kind::SheetText:
    // Texts reuse the parsing of dateTime().
    case Kind::Error: return dateTime(row, column).date();
    default: return {};
    }
}

double XlsReader::number(int row, int column, bool* ok) const {
    Raw r = raw(row, column);
    bool good = false;
    double v = 0;
    switch (r.kind) {
    case Kind::Number:
    case Kind::Date:
    case Kind::DateTime:
    case Kind::Time:
        // A date or time cell is a number under a date or time format: the number as stored.
        v = r.value;
        good = true;
        break;
    case Kind::SharedText:
    case Kind::SheetText:
    case Kind::Error:
        // A text that is no number gives 0 with ok false.
        v = it::parseNumber(rawText(r), &good);
        if (!good) v = 0;
        break;
    default: break;
    }
    if (ok) *ok = good;
    return v;
}

double XlsReader::dayNumber(int row, int column, bool* ok) const {
    Raw r = raw(row, column);
    // Only the three date kinds are worked out here; every other cell reads as number() does.
    if (r.kind != Kind::Date && r.kind != Kind::DateTime && r.kind != Kind::Time) return number(row, column, ok);
    // Worked out from the day and the time as they are, never through the local clock.
    resolve(r);
    const QDate d = r.kind == Kind::Time ? QDate(1899, 12, 30) : r.date;
    if (ok) *ok = d.isValid();
    if (!d.isValid()) return 0;
    // A date cell drops its stored fraction (45000.75 gives the day alone) while the other kinds
    // add their time of day in milliseconds.
    return it::toSerialDate(d) + (r.kind == Kind::Date ? 0 : r.time.msecsSinceStartOfDay() / 86400000.0);
}

QString XlsReader::cellText(int row, int column) const {
    Raw r = raw(row, column);
    resolve(r);
    static const QString clock = QStringLiteral("HH:mm:ss");
    // The day that does not exist keeps the ISO form a spreadsheet would give it.
    auto day = [&] { return r.fictitious ? QStringLiteral("1900-02-29") : it::formatDate(r.date); };
    switch (r.kind) {
    case Kind::Number: return xlsNumberText(r.value);
    case Kind::SharedText:
    case Kind::SheetText:
    case Kind::Error: return rawText(r);
    case Kind::Date: return day();
    // Date-times always show the seconds after a space.
    case Kind::DateTime: return day() + QLatin1Char(' ') + r.time.toString(clock);
    case Kind::Time: return r.time.toString(clock);
    default: return {};
    }
}

QVariant XlsReader::value(int row, int column) const {
    const Raw r = raw(row, column);
    switch (r.kind) {
    case Kind::Number: return r.value;
    case Kind::SharedText:
    case Kind::SheetText:
    case Kind::Error: return rawText(r);
    case Kind::Date: return date(row, column);
    case Kind::DateTime:
    // Time cells become QDateTime values on 1899-12-30, as dateTime() gives them.
    case Kind::Time: return dateTime(row, column);
    default: return {};
    }
}

} // namespace kv
