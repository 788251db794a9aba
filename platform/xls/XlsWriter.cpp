#include "platform/xls/XlsWriter.h"

#include "platform/sys/ExportFile.h"
#include "platform/sys/PathGuard.h"
#include "platform/text/ItFormat.h"
#include "platform/xls/CompoundFile.h"

#include <QFile>
#include <QHash>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace kv {

namespace {

// Record types of the workbook stream.
enum : uint16_t {
    rtBof = 0x0809, rtEof = 0x000A, rtCodePage = 0x0042, rtWindow1 = 0x003D, rtDateMode = 0x0022,
    rtFont = 0x0031, rtFormat = 0x041E, rtXf = 0x00E0, rtStyle = 0x0293, rtBoundSheet = 0x0085,
    rtSst = 0x00FC, rtContinue = 0x003C, rtDimensions = 0x0200, rtWindow2 = 0x023E,
    rtLabelSst = 0x00FD, rtNumber = 0x0203, rtRk = 0x027E
};

constexpr size_t MaxRecordData = 8224;
constexpr uint16_t XfDefault = 15, XfDate = 16, XfDateTime = 17;
constexpr uint16_t FmtDate = 164, FmtDateTime = 165;
// Strings remembered for sharing; past this many the memory is cleared and starts again, so
// a long sheet of distinct texts keeps a bounded memory (repeats then may be stored twice,
// which the table allows).
constexpr int SharedStringMemory = 100000;
// Longest text (in bytes) kept whole within two records of the table: a string cut over three
// or more records is misread by common readers (FreeXL among them, which reads past the
// record). Latin-1 texts go one byte a character, others in UTF-16.
constexpr size_t LongestTextBytes = 16400;

void put16(unsigned char* p, uint16_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}
void put32(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
void putDouble(unsigned char* p, double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    for (int i = 0; i < 8; ++i) p[i] = static_cast<unsigned char>(bits >> (8 * i));
}

// The start every cell record shares: its type and data length, then row, column and format.
// The cell's own value follows at r + 10.
void putCellHeader(unsigned char* r, uint16_t type, uint16_t length, int row, int column, uint16_t xf) {
    put16(r, type);
    put16(r + 2, length);
    put16(r + 4, static_cast<uint16_t>(row));
    put16(r + 6, static_cast<uint16_t>(column));
    put16(r + 8, xf);
}

// Byte buffer for the records built in memory (the workbook globals).
struct Bytes {
    std::vector<unsigned char> b;
    void u8(uint8_t v) { b.push_back(v); }
    void u16(uint16_t v) { u8(static_cast<uint8_t>(v)); u8(static_cast<uint8_t>(v >> 8)); }
    void u32(uint32_t v) { u16(static_cast<uint16_t>(v)); u16(static_cast<uint16_t>(v >> 16)); }
    void raw(const void* p, size_t n) {
        const auto* c = static_cast<const unsigned char*>(p);
        b.insert(b.end(), c, c + n);
    }
    // Appends `data` as one record of `type` and empties it for the next record.
    void record(uint16_t type, Bytes& data) {
        u16(type);
        u16(static_cast<uint16_t>(data.b.size()));
        raw(data.b.data(), data.b.size());
        data.b.clear();
    }
    // The data of a BIFF8 BOF record starting a substream of the given kind.
    void bof(uint16_t kind) {
        u16(0x0600); u16(kind); u16(0x0DBB); u16(0x07CC); u32(0); u32(6);
    }
    // Text with a one-byte (short) or two-byte length and the compression flag.
    void text(const QString& s, bool shortLength) {
        bool wide = false;
        for (QChar c : s)
            if (c.unicode() > 0xFF) wide = true;
        if (shortLength) u8(static_cast<uint8_t>(s.size()));
        else u16(static_cast<uint16_t>(s.size()));
        u8(wide ? 1 : 0);
        for (QChar c : s) {
            if (wide) u16(c.unicode());
            else u8(static_cast<uint8_t>(c.unicode()));
        }
    }
};

struct Counter {
    uint64_t n = 0;
    void write(const void*, size_t size) { n += size; }
};

// Cuts the shared-string table into an SST record and CONTINUE records of at most 8,224 bytes
// of data. A string's header never splits; a string whose characters go on in the next record
// starts that record with its compression flag again, and never splits a character. The same
// code counts the table's size as strings arrive and writes it at close.
template <class Out>
class SstChunker {
public:
    explicit SstChunker(Out& out) : out_(out) { rec_.reserve(MaxRecordData); }
    void begin(uint32_t total, uint32_t unique) {
        type_ = rtSst;
        rec_.clear();
        unsigned char h[8];
        put32(h, total);
        put32(h + 4, unique);
        rec_.insert(rec_.end(), h, h + 8);
    }
    void add(bool wide, uint16_t cch, const unsigned char* chars) {
        const size_t cs = wide ? 2 : 1;
        // Start a new record when the string would otherwise run over more than two.
        const size_t bytes = 3 + cch * cs;
        if (MaxRecordData - rec_.size() < 3 + cs || bytes > MaxRecordData - rec_.size() + MaxRecordData - 1) next();
        unsigned char h[3];
        put16(h, cch);
        h[2] = wide ? 1 : 0;
        rec_.insert(rec_.end(), h, h + 3);
        size_t left = cch;
        for (;;) {
            const size_t n = std::min(left, (MaxRecordData - rec_.size()) / cs);
            rec_.insert(rec_.end(), chars, chars + n * cs);
            chars += n * cs;
            left -= n;
            if (left == 0) break;
            next();
            rec_.push_back(wide ? 1 : 0);
        }
    }
    void finish() { flushRecord(); }

private:
    void next() {
        flushRecord();
        type_ = rtContinue;
        rec_.clear();
    }
    void flushRecord() {
        unsigned char h[4];
        put16(h, type_);
        put16(h + 2, static_cast<uint16_t>(rec_.size()));
        out_.write(h, 4);
        out_.write(rec_.data(), rec_.size());
    }
    Out& out_;
    std::vector<unsigned char> rec_;
    uint16_t type_ = rtSst;
};

QString sheetNameOf(const QString& name, int index) {
    QString n = name.left(31);
    for (QChar& c : n)
        if (QStringLiteral("[]:*?/\\").contains(c)) c = QLatin1Char('_');
    if (n.trimmed().isEmpty()) n = QStringLiteral("Foglio%1").arg(index + 1);
    return n;
}

} // namespace

struct XlsWriter::Impl {
    struct Sheet {
        QString name;
        std::unique_ptr<FileSink> cells;
        bool any = false;
        int firstRow = 0, lastRow = 0, firstCol = 0, lastCol = 0;
    };

    QString path;
    bool open = false;
    std::vector<Sheet> sheets;
    int current = -1;
    QString error;

    // Shared strings: their bytes go to a spool; the counter follows the table's size.
    std::unique_ptr<FileSink> strings;
    Counter sstSize;
    SstChunker<Counter> sstCount{sstSize};
    uint32_t uniqueStrings = 0;
    uint32_t stringCells = 0;
    QHash<QString, uint32_t> remembered;
    std::vector<unsigned char> scratch;

    void reset() {
        sheets.clear();
        current = -1;
        strings.reset();
        sstSize = Counter();
        sstCount.begin(0, 0);
        uniqueStrings = 0;
        stringCells = 0;
        remembered.clear();
        open = false;
    }

    Sheet* cellSheet(int row, int column) {
        if (!open) {
            error = QStringLiteral("Nessuna cartella di lavoro aperta.");
            return nullptr;
        }
        if (row < 0 || row >= MaxRows || column < 0 || column >= MaxColumns) {
            error = QStringLiteral("Cella fuori dai limiti del foglio (riga %1, colonna %2).").arg(row + 1).arg(column + 1);
            return nullptr;
        }
        if (current < 0) addSheet(QString());
        Sheet& s = sheets[current];
        if (!s.any) {
            s.any = true;
            s.firstRow = s.lastRow = row;
            s.firstCol = s.lastCol = column;
        } else {
            s.firstRow = std::min(s.firstRow, row);
            s.lastRow = std::max(s.lastRow, row);
            s.firstCol = std::min(s.firstCol, column);
            s.lastCol = std::max(s.lastCol, column);
        }
        return &s;
    }

    int addSheet(const QString& name) {
        Sheet s;
        s.name = sheetNameOf(name, static_cast<int>(sheets.size()));
        s.cells = std::make_unique<FileSink>();
        if (!s.cells->openTemporary()) error = QStringLiteral("Impossibile creare un file temporaneo.");
        sheets.push_back(std::move(s));
        current = static_cast<int>(sheets.size()) - 1;
        return current;
    }

    // Whole numbers in the RK range go compactly, the rest as doubles.
    void number(Sheet& s, int row, int column, double value, uint16_t xf) {
        if (value == std::floor(value) && value >= -536870912.0 && value <= 536870911.0) {
            unsigned char r[14];
            putCellHeader(r, rtRk, 10, row, column, xf);
            const int32_t i = static_cast<int32_t>(value);
            put32(r + 10, (static_cast<uint32_t>(i) << 2) | 2u);
            s.cells->write(r, sizeof r);
        } else {
            doubleCell(s, row, column, value, xf);
        }
    }

    void doubleCell(Sheet& s, int row, int column, double value, uint16_t xf) {
        unsigned char r[18];
        putCellHeader(r, rtNumber, 14, row, column, xf);
        putDouble(r + 10, value);
        s.cells->write(r, sizeof r);
    }

    uint32_t sharedString(const QString& text) {
        auto it = remembered.constFind(text);
        if (it != remembered.constEnd()) return it.value();
        if (!strings) {
            strings = std::make_unique<FileSink>();
            if (!strings->openTemporary()) error = QStringLiteral("Impossibile creare un file temporaneo.");
        }
        bool wide = false;
        for (QChar c : text)
            if (c.unicode() > 0xFF) {
                wide = true;
                break;
            }
        const auto cch = static_cast<uint16_t>(text.size());
        scratch.resize(3 + size_t(cch) * (wide ? 2 : 1));
        unsigned char* p = scratch.data();
        p[0] = wide ? 1 : 0;
        put16(p + 1, cch);
        unsigned char* c = p + 3;
        if (wide) {
            for (QChar ch : text) {
                put16(c, ch.unicode());
                c += 2;
            }
        } else {
            for (QChar ch : text) *c++ = static_cast<unsigned char>(ch.unicode());
        }
        strings->write(scratch.data(), scratch.size());
        sstCount.add(wide, cch, p + 3);
        const uint32_t index = uniqueStrings++;
        if (remembered.size() >= SharedStringMemory) remembered.clear();
        remembered.insert(text, index);
        return index;
    }

    QString spoolError() const {
        if (strings && !strings->ok()) return QStringLiteral("Errore di scrittura nei file temporanei.");
        for (const Sheet& s : sheets)
            if (!s.cells->ok()) return QStringLiteral("Errore di scrittura nei file temporanei.");
        return {};
    }

    // The globals up to the string table; offsets gets where each sheet's stream offset goes.
    Bytes globalsHead(std::vector<size_t>& offsets) const {
        Bytes g;
        Bytes r;
        auto rec = [&](uint16_t type) { g.record(type, r); };
        r.bof(0x0005);                                   // the workbook globals
        rec(rtBof);
        r.u16(0x04B0);                                   // texts are Unicode
        rec(rtCodePage);
        r.u16(0); r.u16(0); r.u16(0x3A5C); r.u16(0x2328); r.u16(0x0038); r.u16(0); r.u16(0); r.u16(1); r.u16(0x0258);
        rec(rtWindow1);
        r.u16(0);                                        // dates from 1900
        rec(rtDateMode);
        for (int i = 0; i < 5; ++i) {                    // font 4 is never referenced, as usual
            r.u16(200); r.u16(0); r.u16(0x7FFF); r.u16(400); r.u16(0); r.u8(0); r.u8(0); r.u8(0); r.u8(0);
            r.text(QStringLiteral("Arial"), true);
            rec(rtFont);
        }
        r.u16(FmtDate);
        r.text(QStringLiteral("dd/mm/yyyy"), false);
        rec(rtFormat);
        r.u16(FmtDateTime);
        r.text(QStringLiteral("dd/mm/yyyy hh:mm:ss"), false);
        rec(rtFormat);
        auto xf = [&](uint16_t format, bool style) {
            r.u16(0);                                    // font
            r.u16(format);
            r.u16(style ? 0xFFF5 : 0x0001);              // locked; a style, or a cell of style 0
            r.u8(0x20);                                  // bottom aligned
            r.u8(0);
            r.u8(0);
            r.u8(style ? 0xF4 : (format ? 0x04 : 0x00)); // attributes of its own: the format
            r.u32(0); r.u32(0);                          // no borders
            r.u16(0x20C0);                               // default pattern colours
            rec(rtXf);
        };
        for (int i = 0; i < 15; ++i) xf(0, true);
        xf(0, false);                                    // 15: cells
        xf(FmtDate, false);                              // 16: dates
        xf(FmtDateTime, false);                          // 17: dates with time
        r.u16(0x8000); r.u8(0); r.u8(0xFF);              // the built-in Normal style
        rec(rtStyle);
        for (const Sheet& s : sheets) {
            offsets.push_back(g.b.size() + 4);
            r.u32(0);                                    // stream offset, set at close
            r.u8(0); r.u8(0);                            // visible worksheet
            r.text(s.name, true);
            rec(rtBoundSheet);
        }
        return g;
    }

    static uint64_t sheetStreamSize(const Sheet& s) { return 20 + 18 + s.cells->written() + 22 + 4; }

    static void writeSheet(FileSink& out, Sheet& s, bool first) {
        Bytes b;
        Bytes r;
        auto rec = [&](uint16_t type) { b.record(type, r); };
        r.bof(0x0010);                                   // a worksheet
        rec(rtBof);
        if (s.any) {
            r.u32(static_cast<uint32_t>(s.firstRow)); r.u32(static_cast<uint32_t>(s.lastRow + 1));
            r.u16(static_cast<uint16_t>(s.firstCol)); r.u16(static_cast<uint16_t>(s.lastCol + 1));
        } else {
            r.u32(0); r.u32(0); r.u16(0); r.u16(0);
        }
        r.u16(0);
        rec(rtDimensions);
        out.write(b.b.data(), b.b.size());
        s.cells->copyTo(out);
        b.b.clear();
        r.u16(first ? 0x06B6 : 0x00B6); r.u16(0); r.u16(0); r.u16(64); r.u16(0); r.u16(0); r.u16(0); r.u32(0);
        rec(rtWindow2);
        rec(rtEof);
        out.write(b.b.data(), b.b.size());
    }

    QString write() {
        if (sheets.empty()) addSheet(QString());
        sstCount.finish();
        const uint64_t sstBytes = sstSize.n;
        std::vector<size_t> at;
        Bytes head = globalsHead(at);
        // Each sheet's BOUNDSHEET record holds where its BOF lies in the stream.
        uint64_t offset = head.b.size() + sstBytes + 4;
        for (size_t i = 0; i < sheets.size(); ++i) {
            if (offset > 0xFFFFFFFFull) return QStringLiteral("La cartella di lavoro supera la dimensione massima.");
            put32(head.b.data() + at[i], static_cast<uint32_t>(offset));
            offset += sheetStreamSize(sheets[i]);
        }
        const uint64_t total = offset;
        if (strings && !strings->rewind()) return spoolError();
        // Written beside the target and put in its place when complete (ExportFile), so a
        // failed write leaves an existing file of that name as it was.
        ExportFile file(path);
        if (!file.open()) return file.error();
        QString e = writeCompoundFile(file, QStringLiteral("Workbook"), total, [&](FileSink& out) {
            out.write(head.b.data(), head.b.size());
            SstChunker<FileSink> sst(out);
            sst.begin(stringCells, uniqueStrings);
            unsigned char h[3];
            std::vector<unsigned char> chars;
            for (uint32_t i = 0; i < uniqueStrings; ++i) {
                if (strings->read(h, 3) != 3) break;
                const bool wide = h[0] != 0;
                const uint16_t cch = static_cast<uint16_t>(h[1] | (h[2] << 8));
                chars.resize(size_t(cch) * (wide ? 2 : 1));
                if (!chars.empty() && strings->read(chars.data(), chars.size()) != chars.size()) break;
                sst.add(wide, cch, chars.data());
            }
            sst.finish();
            unsigned char eof[4] = {0x0A, 0x00, 0x00, 0x00};
            out.write(eof, 4);
            for (size_t i = 0; i < sheets.size(); ++i) writeSheet(out, sheets[i], i == 0);
        });
        if (e.isEmpty() && !spoolError().isEmpty()) e = spoolError();
        if (!e.isEmpty()) {
            file.cancel();
            return e;
        }
        // One rename replaces the earlier file: there is no moment without a workbook there.
        if (!file.commit()) return file.error();
        return {};
    }
};

XlsWriter::XlsWriter() : d(std::make_unique<Impl>()) {}
XlsWriter::~XlsWriter() = default;

QString XlsWriter::create(const QString& path) {
    d->reset();
    d->error.clear();
    if (path.isEmpty()) return d->error = QStringLiteral("Nome del file XLS mancante.");
    // Never over the database, the program or its settings.
    const QString refusal = destinationRefusal(path);
    if (!refusal.isEmpty()) return d->error = refusal;
    d->path = path;
    d->open = true;
    return {};
}

bool XlsWriter::isOpen() const { return d->open; }

int XlsWriter::addSheet(const QString& name) {
    if (!d->open) return -1;
    return d->addSheet(name);
}

int XlsWriter::sheetCount() const { return static_cast<int>(d->sheets.size()); }

bool XlsWriter::selectSheet(int index) {
    if (index < 0 || index >= sheetCount()) return false;
    d->current = index;
    return true;
}

bool XlsWriter::setNumber(int row, int column, double value) {
    if (!std::isfinite(value)) {
        d->error = QStringLiteral("Valore numerico non valido (riga %1, colonna %2).").arg(row + 1).arg(column + 1);
        return false;
    }
    Impl::Sheet* s = d->cellSheet(row, column);
    if (!s) return false;
    d->number(*s, row, column, value, XfDefault);
    return true;
}

bool XlsWriter::setText(int row, int column, const QString& text) {
    if (text.isEmpty()) return true;
    Impl::Sheet* s = d->cellSheet(row, column);
    if (!s) return false;
    QString t = text;
    if (t.size() > MaxTextLength) {
        const bool wide = std::any_of(t.cbegin(), t.cend(), [](QChar c) { return c.unicode() > 0xFF; });
        qsizetype n = wide ? MaxTextLength / 2 : MaxTextLength;
        if (t.at(n - 1).isHighSurrogate()) --n;
        t.truncate(n);
    }
    const uint32_t index = d->sharedString(t);
    ++d->stringCells;
    unsigned char r[14];
    putCellHeader(r, rtLabelSst, 10, row, column, XfDefault);
    put32(r + 10, index);
    s->cells->write(r, sizeof r);
    return true;
}

bool XlsWriter::setDate(int row, int column, const QDate& date) {
    if (!date.isValid()) return true;
    Impl::Sheet* s = d->cellSheet(row, column);
    if (!s) return false;
    d->number(*s, row, column, it::toSerialDate(date), XfDate);
    return true;
}

bool XlsWriter::setDateTime(int row, int column, const QDateTime& dateTime) {
    if (!dateTime.isValid()) return true;
    Impl::Sheet* s = d->cellSheet(row, column);
    if (!s) return false;
    const double serial = it::toSerialDate(dateTime.date()) + dateTime.time().msecsSinceStartOfDay() / 86400000.0;
    // A whole day would be stored compactly; keep date-times as doubles throughout.
    d->doubleCell(*s, row, column, serial, XfDateTime);
    return true;
}

bool XlsWriter::setValue(int row, int column, const QVariant& value) {
    if (value.isNull() || !value.isValid()) return true;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return setNumber(row, column, value.toDouble());
    case QMetaType::Bool:
        return setNumber(row, column, value.toBool() ? 1.0 : 0.0);
    case QMetaType::QDate:
        return setDate(row, column, value.toDate());
    case QMetaType::QDateTime:
        return setDateTime(row, column, value.toDateTime());
    case QMetaType::QByteArray:
        return true;
    default:
        return setText(row, column, value.toString());
    }
}

QString XlsWriter::close() {
    if (!d->open) return d->error = QStringLiteral("Nessuna cartella di lavoro aperta.");
    QString e = d->spoolError();
    if (e.isEmpty()) e = d->write();
    d->reset();
    d->error = e;
    return e;
}

void XlsWriter::discard() { d->reset(); }

QString XlsWriter::error() const { return d->error; }

} // namespace kv
