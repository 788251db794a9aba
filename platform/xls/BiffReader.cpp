// Workbook reader (BIFF5 and BIFF8): records, strings, formats, sheets and cells; see BiffReader.h.
#include "platform/xls/BiffReader.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace kv::xls {

namespace {

enum : uint16_t {
    rtFormula = 0x0006, rtEof = 0x000A, rtDateMode = 0x0022, rtFilePass = 0x002F, rtContinue = 0x003C, rtCodePage = 0x0042,
    rtBoundSheet = 0x0085, rtMulRk = 0x00BD, rtMulBlank = 0x00BE, rtRString = 0x00D6, rtXf = 0x00E0,
    rtSst = 0x00FC, rtLabelSst = 0x00FD, rtDimensions = 0x0200, rtBlank = 0x0201, rtNumber = 0x0203,
    rtLabel = 0x0204, rtBoolErr = 0x0205, rtString = 0x0207, rtRk = 0x027E, rtFormat = 0x041E, rtBof = 0x0809
};

constexpr int MaxRows = 65536;
constexpr int MaxColumns = 256;
constexpr size_t MaxCells = size_t(MaxRows) * MaxColumns;
constexpr size_t ReadAhead = 256 * 1024;

uint16_t le16(const unsigned char* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t le32(const unsigned char* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
double leDouble(const unsigned char* p) {
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = bits << 8 | p[i];
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
}

QString noWorkbook() { return QStringLiteral("il file non contiene una cartella di lavoro valida."); }
QString tooOld() { return QStringLiteral("il formato della cartella di lavoro è troppo vecchio (Excel 4 o precedente)."); }
QString unknownCodePage(unsigned id) {
    return QStringLiteral("la codifica dei testi della cartella di lavoro (code page %1) non è supportata.").arg(id);
}

// Records of a stream read one after the other through a read-ahead buffer. data points
// into the buffer until the next call.
class RecordReader {
public:
    RecordReader(const CfbStream& s, uint64_t pos) : s_(s), next_(pos) { buf_.reserve(ReadAhead + 65540); }

    // The next record; false at the end of the stream, or with failed set when a record
    // runs past the end or the file cannot be read.
    bool next() {
        if (!fill(4)) return false;
        const unsigned char* h = buf_.data() + (next_ - bufStart_);
        const uint16_t t = le16(h), n = le16(h + 2);
        if (!fill(4 + size_t(n))) {
            failed = true;
            return false;
        }
        type = t;
        size = n;
        data = buf_.data() + (next_ - bufStart_) + 4;
        next_ += 4 + size_t(n);
        return true;
    }
    // Takes the next record when it is of that type.
    bool nextIf(uint16_t t) {
        if (!fill(4) || le16(buf_.data() + (next_ - bufStart_)) != t) return false;
        return next();
    }

    uint16_t type = 0;
    uint16_t size = 0;
    const unsigned char* data = nullptr;
    bool failed = false;

private:
    // Makes n bytes from next_ available in the buffer; false when the stream has fewer.
    bool fill(size_t n) {
        if (next_ >= bufStart_ && next_ + n <= bufStart_ + buf_.size()) return true;
        if (next_ > s_.size() || n > s_.size() - next_) return false;
        const size_t len = size_t(std::min<uint64_t>(std::max(n, ReadAhead), s_.size() - next_));
        buf_.resize(len);
        bufStart_ = next_;
        if (!s_.read(next_, buf_.data(), len)) {
            buf_.clear();
            failed = true;
            return false;
        }
        return true;
    }

    const CfbStream& s_;
    std::vector<unsigned char> buf_;
    uint64_t bufStart_ = 0;
    uint64_t next_;
};

// The data of a record and of the CONTINUE records that follow it, read as one: raw bytes
// go on across records; characters go on with a new compression flag at each record.
class Continued {
public:
    explicit Continued(RecordReader& r, size_t skip = 0) : r_(r), p_(r.data + skip), left_(r.size - skip) {}
    bool atEnd() {
        while (left_ == 0)
            if (!more()) return true;
        return false;
    }
    bool bytes(unsigned char* out, size_t n) {
        while (n > 0) {
            if (left_ == 0 && !more()) return false;
            const size_t k = std::min(n, left_);
            std::memcpy(out, p_, k);
            out += k;
            p_ += k;
            left_ -= k;
            n -= k;
        }
        return true;
    }
    bool skip(uint64_t n) {
        while (n > 0) {
            if (left_ == 0 && !more()) return false;
            const size_t k = size_t(std::min<uint64_t>(n, left_));
            p_ += k;
            left_ -= k;
            n -= k;
        }
        return true;
    }
    // cch characters, one byte each or UTF-16 as the flag says, into the pool.
    bool chars(size_t cch, bool wide, StringPool& pool) {
        while (cch > 0) {
            if (left_ == 0) {
                if (!more() || left_ == 0) return false;
                wide = (*p_ & 1) != 0;
                ++p_;
                --left_;
                continue;
            }
            const size_t k = std::min(cch, wide ? left_ / 2 : left_);
            if (k == 0) return false; // half a character at the end of a record
            if (wide) pool.appendWide(p_, k);
            else pool.append(p_, k);
            p_ += wide ? 2 * k : k;
            left_ -= wide ? 2 * k : k;
            cch -= k;
        }
        return true;
    }
    // n bytes of 8-bit text in the code page (BIFF5), going on across records as they are.
    bool codePageChars(size_t n, const CodePage& cp, StringPool& pool) {
        if (!cp.singleByte()) { // a character of two bytes may be cut between records
            std::vector<unsigned char> raw(n);
            if (!bytes(raw.data(), n)) return false;
            pool.append(cp.text(raw.data(), n));
            return true;
        }
        while (n > 0) {
            if (left_ == 0 && !more()) return false;
            const size_t k = std::min(n, left_);
            pool.append(p_, k, cp.table());
            p_ += k;
            left_ -= k;
            n -= k;
        }
        return true;
    }
    // A cell's string in the workbook's version: BIFF8's (a two-byte length and a flag), or
    // BIFF5's (a two-byte length in bytes, then the bytes in the code page).
    bool string(int biff, const CodePage& cp, StringPool& pool) {
        if (biff >= 8) return unicodeString(pool);
        unsigned char h[2];
        return bytes(h, 2) && codePageChars(le16(h), cp, pool);
    }
    // A string with a two-byte length and a flag (formatting runs and extended data skipped).
    bool unicodeString(StringPool& pool, bool shortLength = false) {
        unsigned char h[3];
        if (!bytes(h, shortLength ? 2 : 3)) return false;
        const size_t cch = shortLength ? h[0] : le16(h);
        const uint8_t flags = shortLength ? h[1] : h[2];
        uint64_t after = 0;
        if (flags & 0x08) {
            unsigned char r[2];
            if (!bytes(r, 2)) return false;
            after += uint64_t(le16(r)) * 4;
        }
        if (flags & 0x04) {
            unsigned char e[4];
            if (!bytes(e, 4)) return false;
            after += le32(e);
        }
        return chars(cch, flags & 1, pool) && skip(after);
    }

private:
    bool more() {
        if (!r_.nextIf(rtContinue)) return false;
        p_ = r_.data;
        left_ = r_.size;
        return true;
    }
    RecordReader& r_;
    const unsigned char* p_;
    size_t left_;
};

// The text result of a formula: a STRING record and the CONTINUE records after it, gathered
// into `all`. In BIFF8 Excel starts each CONTINUE with the option byte of the characters
// that follow; some writers (Gnumeric) fill each record to the brim instead, cutting even a
// character of two bytes in half, and go on without it. The first reading that accounts for
// every byte counts; failing both, one that reads every character; else the text is damaged.
// In BIFF5 the bytes go on as they are.
bool formulaText(RecordReader& r, int biff, const CodePage& cp, std::vector<unsigned char>& all, StringPool& pool) {
    all.assign(r.data, r.data + r.size);
    std::vector<size_t> cuts; // where the data of each CONTINUE begins in `all`
    while (r.nextIf(rtContinue)) {
        cuts.push_back(all.size());
        all.insert(all.end(), r.data, r.data + r.size);
    }
    const size_t size = all.size();
    if (biff < 8) {
        if (size < 2 || size - 2 < le16(all.data())) return false;
        const size_t n = le16(all.data());
        if (cp.singleByte()) pool.append(all.data() + 2, n, cp.table());
        else pool.append(cp.text(all.data() + 2, n));
        return true;
    }
    if (size < 3) return false;
    const size_t cch = le16(all.data());
    const uint8_t flags = all[2];
    size_t start = 3, after = 0;
    if (flags & 0x08) { // formatting runs, which a formula's text does not have as a rule
        if (size < start + 2) return false;
        after += size_t(le16(all.data() + start)) * 4;
        start += 2;
    }
    if (flags & 0x04) {
        if (size < start + 4) return false;
        after += le32(all.data() + start);
        start += 4;
    }
    // With option bytes: the characters, and where they end (0 when they are not all there).
    const uint32_t mark = pool.mark();
    auto withOptions = [&]() -> size_t {
        size_t pos = start, left = cch, next = 0;
        bool wide = flags & 1;
        while (next < cuts.size() && cuts[next] < pos) ++next;
        while (left > 0) {
            const size_t end = next < cuts.size() ? cuts[next] : size;
            if (pos == end) {
                if (next >= cuts.size() || pos >= size || all[pos] > 1) return 0;
                wide = all[pos++] == 1;
                ++next;
                continue;
            }
            const size_t k = std::min(left, wide ? (end - pos) / 2 : end - pos);
            if (k == 0) return 0; // half a character at the end of a record
            if (wide) pool.appendWide(all.data() + pos, k);
            else pool.append(all.data() + pos, k);
            pos += wide ? 2 * k : k;
            left -= k;
        }
        return size - pos >= after ? pos : 0;
    };
    const size_t width = (flags & 1) ? 2 : 1;
    const size_t optionsEnd = withOptions();
    if (optionsEnd && (optionsEnd + after == size || start + cch * width + after != size)) return true;
    pool.rewind(mark);
    if (size - start < cch * width + after) return false;
    if (width == 2) pool.appendWide(all.data() + start, cch);
    else pool.append(all.data() + start, cch);
    return true;
}

} // namespace

double rkValue(uint32_t rk) {
    double v;
    if (rk & 2) {
        v = double(int32_t(rk) >> 2);
    } else {
        const uint64_t bits = uint64_t(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&v, &bits, 8);
    }
    return (rk & 1) ? v / 100 : v;
}

// --- StringPool ---

QString StringPool::at(uint32_t i) const {
    if (i >= size()) return {};
    const uint32_t b = starts_[i], e = i + 1 < size() ? starts_[i + 1] : open_;
    return QString(reinterpret_cast<const QChar*>(chars_.data() + b), qsizetype(e - b));
}

uint32_t StringPool::length(uint32_t i) const {
    if (i >= size()) return 0;
    return (i + 1 < size() ? starts_[i + 1] : open_) - starts_[i];
}

uint32_t StringPool::finish() {
    starts_.push_back(open_);
    open_ = uint32_t(chars_.size());
    return size() - 1;
}

void StringPool::append(const unsigned char* latin1, size_t n) { chars_.insert(chars_.end(), latin1, latin1 + n); }

void StringPool::append(const unsigned char* bytes, size_t n, const char16_t* table) {
    const size_t at = chars_.size();
    chars_.resize(at + n);
    for (size_t i = 0; i < n; ++i) chars_[at + i] = table[bytes[i]];
}

void StringPool::append(QStringView text) { chars_.insert(chars_.end(), text.utf16(), text.utf16() + text.size()); }

void StringPool::appendWide(const unsigned char* utf16le, size_t n) {
    for (size_t i = 0; i < n; ++i) chars_.push_back(char16_t(le16(utf16le + 2 * i)));
}

void StringPool::clear() {
    chars_.clear();
    chars_.shrink_to_fit();
    starts_.clear();
    starts_.shrink_to_fit();
    open_ = 0;
}

// --- Sheet ---

const Cell* Sheet::find(int row, int column) const {
    if (row < 0 || column < 0 || row >= rows || size_t(row) + 1 >= rowStart_.size()) return nullptr;
    const uint32_t b = rowStart_[row], e = rowStart_[row + 1];
    if (b == e) return nullptr;
    const Cell* first = cells_.data() + b;
    const Cell* last = cells_.data() + e - 1;
    if (column < first->col || column > last->col) return nullptr;
    // A row without gaps is found at once; others by halving.
    if (uint32_t(last->col - first->col) == e - b - 1) return first + (column - first->col);
    const Cell* it = std::lower_bound(first, last + 1, column, [](const Cell& c, int col) { return c.col < col; });
    return it <= last && it->col == column ? it : nullptr;
}

void Sheet::clear() {
    rows = columns = 0;
    texts.clear();
    cells_.clear();
    cells_.shrink_to_fit();
    rowStart_.clear();
    rowStart_.shrink_to_fit();
}

// --- Workbook ---

QString Workbook::textsDamaged() { return QStringLiteral("la tabella dei testi è danneggiata."); }

void Workbook::close() {
    cfb_ = CompoundReader();
    stream_ = CfbStream();
    sheets_.clear();
    xfKinds_.clear();
    sst_.clear();
    biff_ = 8;
    codePage_ = CodePage();
    date1904_ = false;
}

QStringList Workbook::sheetNames() const {
    QStringList out;
    for (const SheetEntry& s : sheets_) out << s.name;
    return out;
}

QString Workbook::open(const QString& path) {
    close();
    QString e = cfb_.open(path);
    // Excel 97 and later write the "Workbook" stream, Excel 5.0 and 95 the "Book" stream; the
    // version is the one the stream's first record gives.
    if (e.isEmpty()) {
        const bool book = !cfb_.hasStream(QStringLiteral("Workbook")) && cfb_.hasStream(QStringLiteral("Book"));
        e = cfb_.stream(book ? QStringLiteral("Book") : QStringLiteral("Workbook"), stream_);
    }
    if (e.isEmpty()) e = readGlobals();
    if (!e.isEmpty()) close();
    return e;
}

QString Workbook::readGlobals() {
    RecordReader r(stream_, 0);
    if (!r.next()) return r.failed ? CompoundReader::damaged() : noWorkbook();
    if (r.type == 0x0009 || r.type == 0x0209 || r.type == 0x0409) return tooOld(); // BIFF2 to BIFF4
    if (r.type != rtBof || r.size < 4) return noWorkbook();
    const uint16_t version = le16(r.data);
    if (version == 0x0600) biff_ = 8;
    else if (version == 0x0500) biff_ = 5;
    else return version < 0x0500 ? tooOld() : noWorkbook();
    if (le16(r.data + 2) != 0x0005) return noWorkbook();
    // Number formats that the file defines replace the built-in ones of the same number.
    std::vector<int8_t> formats(65536, -1);
    std::vector<uint16_t> xfFormats;
    StringPool scratch;
    // BIFF5 texts wait for the code page, which may come after them: formats and sheet names.
    std::vector<std::pair<uint16_t, QByteArray>> byteFormats;
    std::vector<QByteArray> byteNames;
    unsigned codePage = 1252; // when the workbook does not say: Windows' Western code page
    bool ended = false;
    while (!ended && r.next()) {
        switch (r.type) {
        case rtEof: ended = true; break;
        case rtFilePass: return QStringLiteral("il file è protetto da password.");
        case rtDateMode:
            if (r.size < 2) return CompoundReader::damaged();
            date1904_ = le16(r.data) == 1;
            break;
        case rtCodePage:
            if (r.size < 2) return CompoundReader::damaged();
            codePage = le16(r.data);
            break;
        case rtFormat: {
            if (biff_ < 8) {
                if (r.size < 3 || r.size < 3 + r.data[2]) return CompoundReader::damaged();
                byteFormats.emplace_back(le16(r.data), QByteArray(reinterpret_cast<const char*>(r.data + 3), r.data[2]));
                break;
            }
            if (r.size < 5) return CompoundReader::damaged();
            Continued c(r, 2);
            if (!c.unicodeString(scratch)) return CompoundReader::damaged();
            const uint32_t i = scratch.finish();
            formats[le16(r.data)] = int8_t(formatKind(scratch.at(i)));
            scratch.clear();
            break;
        }
        case rtXf:
            if (r.size < 4) return CompoundReader::damaged();
            xfFormats.push_back(le16(r.data + 2));
            break;
        case rtBoundSheet: {
            if (biff_ < 8) {
                if (r.size < 7 || r.size < 7 + r.data[6]) return CompoundReader::damaged();
                if (r.data[5] == 0) { // worksheets only
                    sheets_.push_back({QString(), le32(r.data)});
                    byteNames.emplace_back(reinterpret_cast<const char*>(r.data + 7), r.data[6]);
                }
                break;
            }
            if (r.size < 8) return CompoundReader::damaged();
            const bool worksheet = r.data[5] == 0;
            Continued c(r, 6);
            if (!c.unicodeString(scratch, true)) return CompoundReader::damaged();
            const uint32_t i = scratch.finish();
            if (worksheet) sheets_.push_back({scratch.at(i), le32(r.data)}); // worksheets only
            scratch.clear();
            break;
        }
        case rtSst: {
            if (biff_ < 8) break; // not of this version
            if (r.size < 8) return textsDamaged();
            const uint32_t unique = le32(r.data + 4);
            Continued c(r, 8);
            for (uint32_t i = 0; i < unique && !c.atEnd(); ++i) {
                if (!c.unicodeString(sst_)) return textsDamaged();
                sst_.finish();
            }
            break;
        }
        default: break;
        }
    }
    if (r.failed) return CompoundReader::damaged();
    if (!ended) return noWorkbook();
    if (biff_ < 8) {
        if (!codePage_.select(codePage)) return unknownCodePage(codePage);
        auto text = [&](const QByteArray& b) { return codePage_.text(reinterpret_cast<const uchar*>(b.constData()), size_t(b.size())); };
        for (const auto& [id, code] : byteFormats) formats[id] = int8_t(formatKind(text(code)));
        for (size_t i = 0; i < sheets_.size(); ++i) sheets_[i].name = text(byteNames[i]);
    }
    xfKinds_.resize(xfFormats.size());
    for (size_t i = 0; i < xfFormats.size(); ++i) {
        const int8_t defined = formats[xfFormats[i]];
        xfKinds_[i] = defined >= 0 ? DateKind(defined) : builtinFormatKind(xfFormats[i]);
    }
    if (sheets_.empty()) return QStringLiteral("la cartella di lavoro non ha fogli.");
    return {};
}

QString Workbook::load(int index, Sheet& out) const {
    out.clear();
    if (index < 0 || index >= sheetCount()) return noWorkbook();
    RecordReader r(stream_, sheets_[size_t(index)].offset);
    if (!r.next() || r.type != rtBof || r.size < 4 || le16(r.data + 2) != 0x0010)
        return r.failed ? CompoundReader::damaged() : QStringLiteral("il foglio \"%1\" è danneggiato.").arg(sheets_[size_t(index)].name);

    std::vector<Cell>& cells = out.cells_;
    std::vector<uint16_t> rowOf;
    {
        // Room for the cells the sheet's records can hold (a cell record takes 14 bytes or
        // more, but for the 6 of each cell of a MULRK), so that the table rarely grows.
        uint64_t end = stream_.size();
        for (const SheetEntry& s : sheets_)
            if (s.offset > sheets_[size_t(index)].offset) end = std::min<uint64_t>(end, s.offset);
        const size_t room = size_t(std::min<uint64_t>((end - std::min<uint64_t>(end, sheets_[size_t(index)].offset)) / 14, MaxCells));
        cells.reserve(room);
        rowOf.reserve(room);
    }
    int maxRow = -1, maxCol = -1;
    int64_t dimRows = -1, dimCols = -1;
    bool tooMany = false, badColumn = false;
    auto extent = [&](int row, int col) {
        if (col >= MaxColumns) badColumn = true;
        maxRow = std::max(maxRow, row);
        maxCol = std::max(maxCol, col);
    };
    auto put = [&](int row, int col, Kind kind, double value) {
        extent(row, col);
        if (badColumn) return;
        if (cells.size() >= MaxCells) {
            tooMany = true;
            return;
        }
        cells.push_back(Cell{value, uint16_t(col), kind, 0});
        rowOf.push_back(uint16_t(row));
    };
    auto number = [&](int row, int col, uint16_t xf, double v) {
        const DateKind k = xf < xfKinds_.size() ? xfKinds_[xf] : DateKind::None;
        Kind kind = Kind::Number;
        if (k != DateKind::None && isDateValue(v, date1904_))
            kind = k == DateKind::Date ? Kind::Date : k == DateKind::DateTime ? Kind::DateTime : Kind::Time;
        put(row, col, kind, v);
    };
    auto sheetText = [&](int row, int col) {
        if (out.texts.length(out.texts.size() - 1) == 0) extent(row, col); // an empty text holds nothing
        else put(row, col, Kind::SheetText, out.texts.size() - 1);
    };
    // A formula whose text result comes in the next STRING record.
    int pendingRow = -1, pendingCol = -1;
    std::vector<unsigned char> scratch;

    int depth = 0;
    bool ended = false;
    while (!ended && !tooMany && !badColumn && r.next()) {
        const unsigned char* d = r.data;
        const uint16_t n = r.size;
        if (r.type == rtBof) {
            ++depth; // an embedded chart or other substream: its records are not cells
            continue;
        }
        if (r.type == rtEof) {
            if (depth == 0) ended = true;
            else --depth;
            continue;
        }
        if (depth > 0) continue;
        // Another cell before the STRING record: the formula's text is not there.
        if (r.type == rtFormula || r.type == rtNumber || r.type == rtRk || r.type == rtMulRk || r.type == rtLabel ||
            r.type == rtLabelSst || r.type == rtBoolErr || r.type == rtBlank || r.type == rtMulBlank || r.type == rtRString)
            pendingRow = -1;
        switch (r.type) {
        case rtDimensions:
            if (n >= 14) {
                dimRows = le32(d + 4);
                dimCols = le16(d + 10);
            } else if (n >= 10) {
                dimRows = le16(d + 2);
                dimCols = le16(d + 6);
            }
            break;
        case rtNumber:
            if (n < 14) return CompoundReader::damaged();
            number(le16(d), le16(d + 2), le16(d + 4), leDouble(d + 6));
            break;
        case rtRk:
            if (n < 10) return CompoundReader::damaged();
            number(le16(d), le16(d + 2), le16(d + 4), rkValue(le32(d + 6)));
            break;
        case rtMulRk: {
            if (n < 12) return CompoundReader::damaged();
            const int row = le16(d), first = le16(d + 2);
            const int count = (n - 6) / 6;
            for (int i = 0; i < count; ++i)
                number(row, first + i, le16(d + 4 + 6 * i), rkValue(le32(d + 6 + 6 * i)));
            break;
        }
        case rtLabelSst: {
            if (n < 10) return CompoundReader::damaged();
            const uint32_t s = le32(d + 6);
            if (s >= sst_.size()) return textsDamaged();
            if (sst_.isEmpty(s)) extent(le16(d), le16(d + 2));
            else put(le16(d), le16(d + 2), Kind::SharedText, s);
            break;
        }
        case rtLabel:
        case rtRString: {
            if (n < (biff_ >= 8 ? 9 : 8)) return CompoundReader::damaged();
            const int row = le16(d), col = le16(d + 2);
            Continued c(r, 6);
            if (!c.string(biff_, codePage_, out.texts)) return CompoundReader::damaged();
            out.texts.finish();
            sheetText(row, col);
            break;
        }
        case rtBoolErr:
            if (n < 8) return CompoundReader::damaged();
            if (d[7]) put(le16(d), le16(d + 2), Kind::Error, d[6]);
            else put(le16(d), le16(d + 2), Kind::Number, d[6] ? 1.0 : 0.0);
            break;
        case rtBlank:
            if (n < 6) return CompoundReader::damaged();
            extent(le16(d), le16(d + 2));
            break;
        case rtMulBlank:
            if (n < 8) return CompoundReader::damaged();
            extent(le16(d), le16(d + 2) + (n - 6) / 2 - 1);
            break;
        case rtFormula: {
            if (n < 20) return CompoundReader::damaged();
            const int row = le16(d), col = le16(d + 2);
            const unsigned char* v = d + 6;
            if (v[6] != 0xFF || v[7] != 0xFF) {
                number(row, col, le16(d + 4), leDouble(v));
            } else if (v[0] == 0) {
                pendingRow = row;
                pendingCol = col;
                extent(row, col);
            } else if (v[0] == 1) {
                put(row, col, Kind::Number, v[2] ? 1.0 : 0.0);
            } else if (v[0] == 2) {
                put(row, col, Kind::Error, v[2]);
            } else {
                extent(row, col); // an empty text
            }
            break;
        }
        case rtString: {
            if (pendingRow < 0) break;
            if (!formulaText(r, biff_, codePage_, scratch, out.texts)) return CompoundReader::damaged();
            out.texts.finish();
            sheetText(pendingRow, pendingCol);
            pendingRow = -1;
            break;
        }
        default: break;
        }
    }
    if (r.failed || badColumn) return CompoundReader::damaged();
    if (tooMany) return QStringLiteral("il foglio \"%1\" ha più celle di quante un foglio ne possa avere.").arg(sheets_[size_t(index)].name);

    // The used range: as the sheet declares it when that fits a sheet, and never smaller
    // than its cells.
    out.rows = maxRow + 1;
    out.columns = maxCol + 1;
    if (dimRows >= 0 && dimRows <= MaxRows && dimCols >= 0 && dimCols <= MaxColumns) {
        out.rows = std::max<int>(out.rows, int(dimRows));
        out.columns = std::max<int>(out.columns, int(dimCols));
    }

    // Cells come in row order as a rule; otherwise they are sorted, and of two cells at the
    // same place the later one counts.
    bool ordered = true;
    for (size_t i = 1; i < cells.size() && ordered; ++i)
        ordered = rowOf[i - 1] < rowOf[i] || (rowOf[i - 1] == rowOf[i] && cells[i - 1].col < cells[i].col);
    if (!ordered) {
        std::vector<uint32_t> order(cells.size());
        std::iota(order.begin(), order.end(), 0u);
        std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
            return rowOf[a] != rowOf[b] ? rowOf[a] < rowOf[b] : cells[a].col < cells[b].col;
        });
        std::vector<Cell> sorted;
        std::vector<uint16_t> sortedRows;
        sorted.reserve(cells.size());
        sortedRows.reserve(cells.size());
        for (size_t i = 0; i < order.size(); ++i) {
            const uint32_t k = order[i];
            if (i + 1 < order.size() && rowOf[order[i + 1]] == rowOf[k] && cells[order[i + 1]].col == cells[k].col)
                continue;
            sorted.push_back(cells[k]);
            sortedRows.push_back(rowOf[k]);
        }
        cells.swap(sorted);
        rowOf.swap(sortedRows);
    }
    if (cells.capacity() > cells.size() + cells.size() / 4) cells.shrink_to_fit();
    out.rowStart_.assign(size_t(out.rows) + 1, 0);
    for (uint16_t row : rowOf) ++out.rowStart_[size_t(row) + 1];
    for (size_t i = 1; i < out.rowStart_.size(); ++i) out.rowStart_[i] += out.rowStart_[i - 1];
    return {};
}

} // namespace kv::xls
