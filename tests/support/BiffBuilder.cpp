// Test workbooks made record by record (BIFF8 stream and compound file); see BiffBuilder.h.
#include "tests/support/BiffBuilder.h"

#include "platform/text/Win1252.h"
#include "platform/xls/BiffReader.h"

#include <QStringEncoder>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <random>

namespace kvtest {

// Appends only the low eight bits of `v`; u16, u32 and f64 are all built from this by shifting, so
// higher bits are simply dropped here.
Le& Le::u8(unsigned v) {
    b.append(char(v & 0xFF));
    return *this;
}
// Little-endian: low byte first, so 0x0809 becomes the bytes 09 08; bits above 16 are lost.
Le& Le::u16(unsigned v) { return u8(v).u8(v >> 8); }
Le& Le::u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
// Copies the IEEE bit pattern of the double and emits it least significant byte first, the layout
// NUMBER and FORMULA records carry.
Le& Le::f64(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    for (int i = 0; i < 8; ++i) u8(unsigned(bits >> (8 * i)));
    return *this;
}
Le& Le::raw(const QByteArray& bytes) {
    b.append(bytes);
    return *this;
}
// The count is in characters, not bytes, followed by the flag byte. One character above 0xFF makes
// the whole string two bytes per character: "Città" stays one byte each (à is 0xE0), while a
// single "€" (0x20AC) makes every character wide. With shortLength a count above 255 keeps only
// its low byte.
Le& Le::text(const QString& s, bool shortLength, bool forceWide) {
    const bool wide = forceWide || std::any_of(s.cbegin(), s.cend(), [](QChar c) { return c.unicode() > 0xFF; });
    if (shortLength) u8(unsigned(s.size()));
    else u16(unsigned(s.size()));
    u8(wide ? 1 : 0);
    for (QChar c : s) wide ? u16(c.unicode()) : u8(c.unicode());
    return *this;
}

// Unlike text(), the count here is the byte length of data that is already encoded, and no flag
// byte follows.
Le& Le::bytes(const QByteArray& s, bool shortLength) {
    if (shortLength) u8(unsigned(s.size()));
    else u16(unsigned(s.size()));
    return raw(s);
}

namespace {

// Two encodings are tried. Integer form: a whole value in the signed 30-bit range, shifted left 2,
// with bit 1 set and bit 0 marking /100. For 12.34 with x100, w=1234 gives (1234<<2)|2|1 = 4939.
// Float form: the top 32 bits of the double, possible only when its low 34 bits are zero, which
// also leaves bits 0 and 1 free for the flags. For 0.5 the bits are 0x3FE0000000000000, so
// rk=0x3FE00000.
bool tryRk(double v, bool x100, uint32_t* out) {
    const double w = x100 ? v * 100 : v;
    if (!std::isfinite(w)) return false;
    if (w == std::floor(w) && w >= -536870912.0 && w <= 536870911.0) {
        const uint32_t rk = (uint32_t(int32_t(w)) << 2) | 2u | (x100 ? 1u : 0u);
        // A candidate is kept only when the reader's own decoder gives back exactly `v`, since
        // multiplying by 100 can round.
        if (kv::xls::rkValue(rk) == v) return *out = rk, true;
    }
    uint64_t bits;
    std::memcpy(&bits, &w, 8);
    if ((bits & 0x3FFFFFFFFull) == 0) {
        const uint32_t rk = uint32_t(bits >> 32) | (x100 ? 1u : 0u);
        if (kv::xls::rkValue(rk) == v) return *out = rk, true;
    }
    return false;
}

// A BIFF record: type, then data length as 16 bits, then the data.
QByteArray record(unsigned type, const QByteArray& data) {
    Le r;
    r.u16(type).u16(unsigned(data.size())).raw(data);
    return r.b;
}

} // namespace

// The plain form is tried first, so whole numbers never take the /100 flag: 3 gives (3<<2)|2 = 14.
bool rkOf(double value, uint32_t* rk) { return tryRk(value, false, rk) || tryRk(value, true, rk); }

// Sixteen XFs are reserved with number format 0, so xf() hands out indices from 16 and the default
// xf 15 used by the cell methods always exists. stream() writes the first 15 of them differently
// from the rest.
WorkbookBuilder::WorkbookBuilder() {
    for (int i = 0; i < 16; ++i) xfs_.push_back(0);
}

void WorkbookBuilder::format(int id, const QString& code) { formats_.emplace_back(id, code); }

// Answers the new entry's position; the first call answers 16.
int WorkbookBuilder::xf(int formatId) {
    xfs_.push_back(formatId);
    return int(xfs_.size()) - 1;
}

// The new sheet is last in sheets_, so cur() makes it the target of the cells that follow.
int WorkbookBuilder::sheet(const QString& name, int type) {
    Sheet s;
    s.name = name;
    s.type = type;
    sheets_.push_back(s);
    return int(sheets_.size()) - 1;
}

// Cells given before any sheet() call create a worksheet named "Foglio1".
WorkbookBuilder::Sheet& WorkbookBuilder::cur() {
    if (sheets_.empty()) sheet(QStringLiteral("Foglio1"));
    return sheets_.back();
}

// Writes one cell record into the current sheet and widens the extent used for the default
// DIMENSIONS. MULRK (0xBD) and MULBLANK (0xBE) carry one XF per cell inside `value`, so no shared
// XF goes after the column for them. lastCol lets those records widen the extent to their last
// column.
void WorkbookBuilder::cell(unsigned type, int row, int col, int xf, const QByteArray& value, int lastCol) {
    Sheet& s = cur();
    Le d;
    d.u16(row).u16(col);
    if (type != 0x00BD && type != 0x00BE) d.u16(xf);
    d.raw(value);
    s.cells += record(type, d.b);
    const int last = lastCol < 0 ? col : lastCol;
    // The first cell seeds all four bounds; without this the zero defaults would stretch every
    // extent down to row 0 and column 0.
    if (!s.any) {
        s.any = true;
        s.minRow = s.maxRow = row;
        s.minCol = col;
        s.maxCol = last;
    }
    s.minRow = std::min(s.minRow, row);
    s.maxRow = std::max(s.maxRow, row);
    s.minCol = std::min(s.minCol, col);
    s.maxCol = std::max(s.maxCol, last);
}

void WorkbookBuilder::number(int row, int col, double v, int xf) { cell(0x0203, row, col, xf, Le().f64(v).b); }
void WorkbookBuilder::rk(int row, int col, uint32_t rk, int xf) { cell(0x027E, row, col, xf, Le().u32(rk).b); }

// Each cell is its XF followed by its RK value, and the last column closes the record. Three cells
// from column 2 give last column 4. The fallback RK 2 is the integer form of 0.
void WorkbookBuilder::mulrk(int row, int firstCol, const std::vector<std::pair<double, int>>& cells) {
    Le d;
    for (const auto& [v, x] : cells) {
        uint32_t r = 0;
        if (!rkOf(v, &r)) r = 2; // not representable: the test gives RK-able values
        d.u16(x).u32(r);
    }
    const int last = firstCol + int(cells.size()) - 1;
    d.u16(last);
    cell(0x00BD, row, firstCol, 0, d.b, last);
}

// Maps a code page number to a converter name: 874, 932-950 and 1250-1258 become "windows-N",
// 10000 "macintosh", 65001 "UTF-8", and any other N becomes "cpN" (850 gives "cp850").
QByteArray WorkbookBuilder::encoded(const QString& s) const {
    const bool windows = codePage == 874 || (codePage >= 932 && codePage <= 950) || (codePage >= 1250 && codePage <= 1258);
    const QByteArray name = codePage == 10000 ? QByteArray("macintosh")
                            : codePage == 65001 ? QByteArray("UTF-8")
                                                : (windows ? "windows-" : "cp") + QByteArray::number(codePage);
    QStringEncoder e(name.constData());
    // Windows-1252, and code pages that no converter knows (their tests give plain ASCII).
    if (codePage == 1252 || !e.isValid()) return kv::toWin1252(s);
    return e(s);
}

// BIFF8: a Unicode string with a two-byte character count. BIFF5: the encoded bytes with a
// two-byte byte count.
QByteArray WorkbookBuilder::cellText(const QString& s) const { return biff >= 8 ? Le().text(s).b : Le().bytes(encoded(s)).b; }

// Every call appends, so two equal texts get two SST entries; the index is the string's position
// in strings_.
void WorkbookBuilder::text(int row, int col, const QString& s, int xf) {
    if (biff < 8) return label(row, col, s, xf);
    strings_.push_back(s);
    labelSst(row, col, uint32_t(strings_.size() - 1), xf);
}

void WorkbookBuilder::labelSst(int row, int col, uint32_t index, int xf) { cell(0x00FD, row, col, xf, Le().u32(index).b); }
void WorkbookBuilder::label(int row, int col, const QString& s, int xf) { cell(0x0204, row, col, xf, cellText(s)); }

void WorkbookBuilder::richLabel(int row, int col, const QString& s, int xf) {
    // Two runs: the first character in font 0, the rest in font 1.
    const QByteArray runs = biff >= 8 ? Le().u16(2).u16(0).u16(0).u16(1).u16(1).b : Le().u8(2).u8(0).u8(0).u8(1).u8(1).b;
    cell(0x00D6, row, col, xf, cellText(s) + runs);
}
// BOOLERR carries the value byte, then 0 for a boolean; error() writes the same record type with
// 1.
void WorkbookBuilder::boolean(int row, int col, bool v, int xf) { cell(0x0205, row, col, xf, Le().u8(v).u8(0).b); }
void WorkbookBuilder::error(int row, int col, int code, int xf) { cell(0x0205, row, col, xf, Le().u8(code).u8(1).b); }
void WorkbookBuilder::blank(int row, int col, int xf) { cell(0x0201, row, col, xf, {}); }

// The XFs come one per cell, then the last column: from column 1 with count 3 the last column is
// 3.
void WorkbookBuilder::mulblank(int row, int firstCol, int count, int xf) {
    Le d;
    for (int i = 0; i < count; ++i) d.u16(xf);
    d.u16(firstCol + count - 1);
    cell(0x00BE, row, firstCol, 0, d.b, firstCol + count - 1);
}

namespace {
// The formula "=1" as parsed expression tokens (tInt 1), enough for any reader.
QByteArray formulaTail() { return Le().u16(0).u32(0).u16(3).u8(0x1E).u16(1).b; }
// The eight result bytes of a FORMULA record: when the last two are 0xFFFF they hold no double but
// a kind byte (0 text, 1 boolean, 2 error, 3 empty) with the value in byte 2.
QByteArray special(int kind, int value) {
    return Le().u8(kind).u8(0).u8(value).u8(0).u16(0).u16(0xFFFF).b;
}
} // namespace

void WorkbookBuilder::formulaNumber(int row, int col, double v, int xf) {
    cell(0x0006, row, col, xf, Le().f64(v).raw(formulaTail()).b);
}

// The FORMULA record only marks a text result; the text itself goes into the STRING record
// (0x0207) that must follow it, cut into CONTINUE (0x003C) records when `chunk` asks for it.
void WorkbookBuilder::formulaText(int row, int col, const QString& s, int xf, int chunk) {
    cell(0x0006, row, col, xf, Le().raw(special(0, 0)).raw(formulaTail()).b);
    Sheet& sh = cur();
    if (biff < 8) { // the bytes go on from record to record as they are
        const QByteArray all = Le().bytes(encoded(s)).b;
        // The first record takes the two-byte length plus `chunk` bytes. "ABCDE" with chunk 2 is
        // 05 00 A B C D E: the records hold 05 00 A B, then C D, then E.
        const qsizetype first = chunk > 0 ? std::min<qsizetype>(all.size(), 2 + chunk) : all.size();
        sh.cells += record(0x0207, all.left(first));
        for (qsizetype at = first; at < all.size(); at += chunk) sh.cells += record(0x003C, all.mid(at, chunk));
        return;
    }
    // A chunk that covers the whole string needs no CONTINUE, so the plain string is written.
    if (chunk <= 0 || chunk >= s.size()) {
        sh.cells += record(0x0207, Le().text(s).b);
        return;
    }
    // The first part with the length, then CONTINUE records each starting with its flag.
    Le first;
    // The first part is always written one byte per character (flag 0), whatever the characters.
    first.u16(unsigned(s.size())).u8(0);
    for (QChar c : s.left(chunk)) first.u8(c.unicode());
    sh.cells += record(0x0207, first.b);
    for (qsizetype at = chunk; at < s.size(); at += chunk) {
        Le part;
        // at/chunk numbers the CONTINUE records 1, 2, 3…, and odd ones are wide. For "ABCDEFGH"
        // with chunk 3: ABC narrow in STRING, DEF wide, GH narrow.
        const bool wide = (at / chunk) % 2 == 1; // alternate the widths across records
        part.u8(wide ? 1 : 0);
        for (QChar c : s.mid(at, chunk)) wide ? part.u16(c.unicode()) : part.u8(c.unicode());
        sh.cells += record(0x003C, part.b);
    }
}

void WorkbookBuilder::formulaBool(int row, int col, bool v, int xf) {
    cell(0x0006, row, col, xf, Le().raw(special(1, v)).raw(formulaTail()).b);
}
void WorkbookBuilder::formulaError(int row, int col, int code, int xf) {
    cell(0x0006, row, col, xf, Le().raw(special(2, code)).raw(formulaTail()).b);
}
void WorkbookBuilder::formulaEmpty(int row, int col, int xf) {
    cell(0x0006, row, col, xf, Le().raw(special(3, 0)).raw(formulaTail()).b);
}

void WorkbookBuilder::sheetRecord(unsigned type, const QByteArray& data) { cur().cells += record(type, data); }

// These values are written as they stand in place of the computed extent, and they win even when
// cells exist.
void WorkbookBuilder::dimensions(uint32_t firstRow, uint32_t endRow, unsigned firstCol, unsigned endCol) {
    Sheet& s = cur();
    s.dimensionsGiven = true;
    s.r0 = firstRow;
    s.r1 = endRow;
    s.c0 = firstCol;
    s.c1 = endCol;
}

void WorkbookBuilder::noDimensions() { cur().noDimensions = true; }

// The BIFF5 BOF carries version 0x0500 in 8 bytes; BIFF8 carries 0x0600 in 16. `kind` is 0x0005
// for the globals, and stream() picks the sheet kinds.
QByteArray WorkbookBuilder::bof(unsigned kind) const {
    if (biff < 8) return record(0x0809, Le().u16(0x0500).u16(kind).u16(0x0DBB).u16(0x07CC).b);
    return record(0x0809, Le().u16(0x0600).u16(kind).u16(0x0DBB).u16(0x07CC).u32(0).u32(6).b);
}

// A BOF of chart kind opens a substream that ends at its own EOF (0x000A), so its records sit
// among the sheet's cells until that EOF.
void WorkbookBuilder::embeddedChart() {
    Sheet& s = cur();
    s.cells += bof(0x0020);
    s.cells += record(0x1001, Le().u16(1).b);        // a chart record
    s.cells += record(0x0203, Le().u16(0).u16(0).u16(15).f64(99).b); // a number record inside: not a cell
    s.cells += record(0x000A, {});
}

// Both counts in the SST header are the number of strings, which agree because every text() call
// adds one. Each record's data stays within the limit, and limits below 16 are raised to 16.
QByteArray WorkbookBuilder::sstRecords() const {
    std::vector<QByteArray> recs(1);
    recs[0] = Le().u32(uint32_t(strings_.size())).u32(uint32_t(strings_.size())).b;
    const int limit = std::max(16, sstRecordLimit);
    auto room = [&] { return limit - int(recs.back().size()); };
    auto put = [&](const QByteArray& bytes) { recs.back() += bytes; };
    int n = 0;
    for (const QString& s : strings_) {
        const bool fits = std::all_of(s.cbegin(), s.cend(), [](QChar c) { return c.unicode() <= 0xFF; });
        // With richStrings, string 0 gets extended data only, 1 runs only, 2 both, 3 neither, 4
        // both, and so on. Flag bit 1 marks wide, 8 runs, 4 extended data.
        const bool rich = richStrings && n % 3 != 0;
        const bool ext = richStrings && n % 2 == 0;
        ++n;
        Le h;
        h.u16(unsigned(s.size())).u8((fits ? 0 : 1) | (rich ? 8 : 0) | (ext ? 4 : 0));
        if (rich) h.u16(2);
        if (ext) h.u32(10);
        // The header is never split, and it needs room for one wide character beside it. Otherwise
        // a new CONTINUE starts.
        if (room() < int(h.b.size()) + 2) recs.emplace_back();
        put(h.b);
        bool wide = !fits;
        for (qsizetype i = 0; i < s.size(); ++i) {
            const int cs = wide ? 2 : 1;
            // When a character doesn't fit, a CONTINUE opens with a fresh flag byte. With limit
            // 16, "ABCDEFGHIJ" puts its 3-byte header and A-E after the 8-byte SST counts; F-J
            // follow wide after flag 1.
            if (room() < cs) {
                recs.emplace_back();
                // A Latin-1 text switches width at every cut, as both widths are allowed.
                if (fits) wide = !wide;
                put(Le().u8(wide ? 1 : 0).b);
            }
            put(wide ? Le().u16(s.at(i).unicode()).b : Le().u8(s.at(i).unicode()).b);
        }
        // The runs (font 1 at 0, font 2 at 1) and ten bytes of extended data follow the
        // characters. They are split byte by byte, with no flag byte at a cut.
        Le tail;
        if (rich) tail.u16(0).u16(1).u16(1).u16(2);
        if (ext) tail.raw(QByteArray(10, char(0x5A)));
        for (char c : tail.b) {
            if (room() < 1) recs.emplace_back();
            recs.back() += c;
        }
    }
    QByteArray out;
    // Only the first part is an SST record (0x00FC); every later one is a CONTINUE.
    for (size_t i = 0; i < recs.size(); ++i) out += record(i == 0 ? 0x00FC : 0x003C, recs[i]);
    return out;
}

// Writes the globals substream (BOF, code page, date mode, fonts, formats, XFs, sheet list, SST,
// EOF), then one substream per sheet. The sheet positions in the sheet list are patched once they
// are known.
QByteArray WorkbookBuilder::stream() const {
    Le g;
    auto rec = [&](unsigned type, const QByteArray& data) { g.raw(record(type, data)); };
    const bool b8 = biff >= 8;
    g.raw(bof(0x0005));
    if (b8) rec(0x0042, Le().u16(0x04B0).b);
    else if (codePage) rec(0x0042, Le().u16(codePage).b);
    rec(0x003D, Le().u16(0).u16(0).u16(0x3A5C).u16(0x2328).u16(0x38).u16(0).u16(0).u16(1).u16(0x258).b);
    // 1 selects the 1904 date system for every date serial in the workbook.
    rec(0x0022, Le().u16(date1904 ? 1 : 0).b);
    // Five identical Arial FONT records, so the font indices 1 and 2 used by rich strings exist.
    for (int i = 0; i < 5; ++i) {
        Le f;
        f.u16(200).u16(0).u16(0x7FFF).u16(400).u16(0).u8(0).u8(0).u8(0).u8(0);
        rec(0x0031, (b8 ? f.text("Arial", true) : f.bytes("Arial", true)).b);
    }
    // FORMAT: BIFF8 with a Unicode code; BIFF5 with a one-byte count and code-page bytes.
    for (const auto& [id, code] : formats_) rec(0x041E, b8 ? Le().u16(id).text(code).b : Le().u16(id).bytes(encoded(code), true).b);
    for (size_t i = 0; i < xfs_.size(); ++i) {
        Le x;
        x.u16(0).u16(xfs_[i]).u16(i < 15 ? 0xFFF5 : 0x0001).u16(0x20);
        if (b8) x.u16(0).u32(0).u32(0).u16(0x20C0); // 20 bytes
        else x.u32(0).u32(0);                       // 16 bytes
        rec(0x00E0, x.b);
    }
    rec(0x0293, Le().u16(0x8000).u8(0).u8(0xFF).b);
    // Each BOUNDSHEET starts with the stream offset of its sheet's BOF, still unknown here. `at`
    // records where that field lies: the record's start plus its 4-byte header.
    std::vector<int> at;
    for (const Sheet& s : sheets_) {
        at.push_back(int(g.b.size()) + 4);
        Le b;
        b.u32(0).u8(0).u8(s.type);
        rec(0x0085, (b8 ? b.text(s.name, true) : b.bytes(encoded(s.name), true)).b);
    }
    // The SST exists only in BIFF8 and must come before the globals EOF, because LABELSST cells
    // refer to it by index.
    if (b8) g.raw(sstRecords());
    rec(0x000A, {});
    for (size_t i = 0; i < sheets_.size(); ++i) {
        const Sheet& s = sheets_[i];
        const uint32_t pos = uint32_t(g.b.size());
        // Patches this sheet's absolute BOF offset, little-endian, into its BOUNDSHEET.
        for (int k = 0; k < 4; ++k) g.b[at[i] + k] = char(pos >> (8 * k));
        const unsigned kind = s.type == 2 ? 0x0020 : s.type == 1 ? 0x0040 : 0x0010;
        g.raw(bof(kind));
        // End values are one past the last. Cells in rows 2-5 and columns 0-3 give rows 2..6 and
        // columns 0..4, and a sheet with neither cells nor given values gets all zeros. Row fields
        // are 32 bits in BIFF8 and 16 in BIFF5.
        if (!s.noDimensions) {
            uint32_t r0 = 0, r1 = 0;
            unsigned c0 = 0, c1 = 0;
            if (s.dimensionsGiven) r0 = s.r0, r1 = s.r1, c0 = s.c0, c1 = s.c1;
            else if (s.any) r0 = uint32_t(s.minRow), r1 = uint32_t(s.maxRow + 1), c0 = unsigned(s.minCol), c1 = unsigned(s.maxCol + 1);
            Le d;
            if (b8) d.u32(r0).u32(r1);
            else d.u16(r0).u16(r1);
            rec(0x0200, d.u16(c0).u16(c1).u16(0).b);
        }
        g.raw(s.cells);
        // WINDOW2 is 18 bytes in BIFF8 and 10 in BIFF5, and the sheet's EOF follows.
        if (b8) rec(0x023E, Le().u16(0x06B6).u16(0).u16(0).u16(64).u16(0).u16(0).u16(0).u32(0).b);
        else rec(0x023E, Le().u16(0x06B6).u16(0).u16(0).u32(0).b);
        rec(0x000A, {});
    }
    return g.b;
}

// --- compound file ---

namespace {

// The FAT markers: free sector, end of chain, sector holding the FAT, sector holding the DIFAT.
constexpr uint32_t Free = 0xFFFFFFFFu, End = 0xFFFFFFFEu, FatS = 0xFFFFFFFDu, DifS = 0xFFFFFFFCu;

void put32(QByteArray& b, int at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = char(v >> (8 * i));
}

// A 128-byte entry. The name is UTF-16LE, at most 31 characters, and its length counts bytes
// including the terminator ("Workbook" gives 18). An empty name gives 0. Sibling and child ids,
// the start sector and a 64-bit size follow.
QByteArray dirEntry(const QString& name, int type, uint32_t left, uint32_t right, uint32_t child, uint32_t start,
                    uint64_t size) {
    QByteArray e(128, '\0');
    for (int i = 0; i < name.size() && i < 31; ++i) {
        e[2 * i] = char(name.at(i).unicode() & 0xFF);
        e[2 * i + 1] = char(name.at(i).unicode() >> 8);
    }
    const int len = name.isEmpty() ? 0 : int(std::min<qsizetype>(name.size(), 31) + 1) * 2;
    e[64] = char(len);
    e[65] = 0;
    e[66] = char(type);
    e[67] = 1;
    put32(e, 68, left);
    put32(e, 72, right);
    put32(e, 76, child);
    put32(e, 116, start);
    put32(e, 120, uint32_t(size));
    put32(e, 124, uint32_t(size >> 32));
    return e;
}

} // namespace

// Sectors of 2^sectorShift bytes, each FAT sector holding S/4 entries (128 for 512 bytes). Streams
// under 4096 bytes, the cutoff also written in the header, or any stream with forceMini, go into
// the mini stream.
QByteArray compoundFile(const QByteArray& stream, const CfbOptions& o) {
    const uint32_t S = 1u << o.sectorShift;
    const uint32_t perFat = S / 4;
    const bool wbMini = o.forceMini || stream.size() < 4096;
    QByteArray summary;
    if (o.summaryStream) {
        summary = QByteArray(200, '\0');
        summary[0] = char(0xFE);
        summary[1] = char(0xFF);
    }
    // The mini stream: the small streams, each padded to 64 bytes.
    QByteArray mini;
    std::vector<uint32_t> miniFat;
    // Puts a stream into 64-byte mini sectors, chained in miniFat. 150 bytes take 3 mini sectors
    // with entries 1, 2, End and 42 padding bytes. An empty stream takes none and answers End.
    auto toMini = [&](const QByteArray& s) -> uint32_t {
        if (s.isEmpty()) return End;
        const uint32_t first = uint32_t(mini.size() / 64);
        const uint32_t n = uint32_t((s.size() + 63) / 64);
        for (uint32_t i = 0; i < n; ++i) miniFat.push_back(i + 1 < n ? first + i + 1 : End);
        mini += s;
        mini += QByteArray(int(n * 64 - s.size()), '\0');
        return first;
    };
    const uint32_t wbMiniStart = wbMini ? toMini(stream) : End;
    const uint32_t sumMiniStart = o.summaryStream ? toMini(summary) : End;
    QByteArray miniFatBytes;
    for (uint32_t v : miniFat) miniFatBytes += Le().u32(v).b;
    const int entries = o.summaryStream ? 3 : 2;

    auto sectorsOf = [&](qsizetype bytes) { return uint32_t((bytes + S - 1) / S); };
    const uint32_t nWb = wbMini ? 0 : sectorsOf(stream.size());
    const uint32_t nMini = sectorsOf(mini.size());
    const uint32_t nMiniFat = sectorsOf(miniFatBytes.size());
    const uint32_t nDir = sectorsOf(entries * 128);
    uint32_t nFat = 1, nDifat = 0;
    // The header lists the first 109 FAT sectors. Each DIFAT sector lists perFat-1 more and links
    // to the next, so with 512-byte sectors 110 FAT sectors need one DIFAT sector.
    auto difatFor = [&](uint32_t f) { return f > 109 ? (f - 109 + perFat - 2) / (perFat - 1) : 0; };
    // Finds the smallest FAT whose entries cover every sector, the FAT's and DIFAT's own included.
    // A 10,000-byte stream with 512-byte sectors needs 20 + 1 mini + 1 mini FAT + 1 directory + 1
    // FAT = 24 ≤ 128, so one FAT sector.
    for (;; ++nFat) {
        nDifat = difatFor(nFat);
        if (uint64_t(nFat) * perFat >= uint64_t(nWb) + nMini + nMiniFat + nDir + nFat + nDifat) break;
    }
    // Extra FAT sectors are added after that minimum, and the DIFAT count is worked out again for
    // them.
    nFat += uint32_t(o.extraFatSectors);
    nDifat = difatFor(nFat);
    const uint32_t total = nWb + nMini + nMiniFat + nDir + nFat + nDifat;

    // Sector ids are handed out in perm's order: 0, 1, 2… unless a seed shuffles them. The same
    // seed always gives the same layout.
    std::vector<uint32_t> perm(total);
    std::iota(perm.begin(), perm.end(), 0u);
    if (o.shuffleSeed) std::shuffle(perm.begin(), perm.end(), std::mt19937(o.shuffleSeed));
    uint32_t next = 0;
    // The FAT spans whole FAT sectors, so entries past `total` stay Free.
    std::vector<uint32_t> fat(size_t(nFat) * perFat, Free);
    std::vector<QByteArray> sectors(total, QByteArray(int(S), '\0'));
    // Places data in a new chain of sectors and answers its first sector.
    auto chain = [&](const QByteArray& data, uint32_t count) -> uint32_t {
        if (count == 0) return End;
        std::vector<uint32_t> ids;
        for (uint32_t i = 0; i < count; ++i) ids.push_back(perm[next++]);
        for (uint32_t i = 0; i < count; ++i) {
            fat[ids[i]] = i + 1 < count ? ids[i + 1] : End;
            const QByteArray part = data.mid(qsizetype(i) * S, S);
            sectors[ids[i]].replace(0, int(part.size()), part);
        }
        return ids[0];
    };
    // Order of allocation: workbook, mini stream, mini FAT, directory, then FAT and DIFAT. Without
    // a seed this is also the order in the file.
    const uint32_t wbStart = wbMini ? wbMiniStart : chain(stream, nWb);
    const uint32_t miniStart = chain(mini, nMini);
    const uint32_t miniFatStart = chain(miniFatBytes, nMiniFat);
    QByteArray dir;
    // The root's child 1 is the workbook entry. Its start and size describe the mini stream, which
    // is End and 0 when nothing went into it.
    dir += dirEntry(QStringLiteral("Root Entry"), 5, Free, Free, 1, miniStart, uint64_t(mini.size()));
    dir += dirEntry(o.streamName, 2, Free, o.summaryStream ? 2 : Free, Free, wbStart, uint64_t(stream.size()));
    if (o.summaryStream)
        dir += dirEntry(QString(QChar(5)) + QStringLiteral("SummaryInformation"), 2, Free, Free, Free, sumMiniStart,
                        uint64_t(summary.size()));
    // Unused directory entries are zero except their sibling and child fields, set to Free because
    // zero would name entry 0.
    dir += QByteArray(int(nDir * S) - dir.size(), '\0');
    for (int i = entries; i < int(nDir * S / 128); ++i) { // unused entries: no siblings, no child
        put32(dir, i * 128 + 68, Free);
        put32(dir, i * 128 + 72, Free);
        put32(dir, i * 128 + 76, Free);
    }
    const uint32_t dirStart = chain(dir, nDir);
    std::vector<uint32_t> fatIds, difatIds;
    // FAT and DIFAT sectors come after all data chains. They are marked in the FAT itself, then
    // each FAT sector gets its slice of perFat entries.
    for (uint32_t i = 0; i < nFat; ++i) fatIds.push_back(perm[next++]);
    for (uint32_t i = 0; i < nDifat; ++i) difatIds.push_back(perm[next++]);
    for (uint32_t id : fatIds) fat[id] = FatS;
    for (uint32_t id : difatIds) fat[id] = DifS;
    for (uint32_t i = 0; i < nFat; ++i) {
        QByteArray& s = sectors[fatIds[i]];
        for (uint32_t k = 0; k < perFat; ++k) put32(s, int(4 * k), fat[size_t(i) * perFat + k]);
    }
    // DIFAT listing resumes at FAT index 109. The last slot of each DIFAT sector links to the
    // next, or End.
    uint32_t listed = 109;
    for (uint32_t d = 0; d < nDifat; ++d) {
        QByteArray& s = sectors[difatIds[d]];
        for (uint32_t k = 0; k + 1 < perFat; ++k, ++listed) put32(s, int(4 * k), listed < nFat ? fatIds[listed] : Free);
        put32(s, int(S - 4), d + 1 < nDifat ? difatIds[d + 1] : End);
    }

    // The header fills one sector: signature; minor version at 24; major version 3 or 4 at 26;
    // byte order at 28; sector shift at 30; mini shift 6 (64 bytes) at 32. Then the directory
    // sector count (version 4 only), FAT count, directory start, mini cutoff, mini FAT start and
    // count, DIFAT start and count, and the first 109 FAT ids.
    QByteArray h(int(S), '\0');
    const unsigned char sig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::memcpy(h.data(), sig, 8);
    h[24] = 0x3E;
    h[26] = char(o.sectorShift == 12 ? 4 : 3);
    h[28] = char(0xFE);
    h[29] = char(0xFF);
    h[30] = char(o.sectorShift);
    h[32] = 6;
    put32(h, 40, o.sectorShift == 12 ? nDir : 0);
    put32(h, 44, nFat);
    put32(h, 48, dirStart);
    put32(h, 56, 4096);
    put32(h, 60, nMiniFat ? miniFatStart : End);
    put32(h, 64, nMiniFat);
    put32(h, 68, nDifat ? difatIds[0] : End);
    put32(h, 72, nDifat);
    for (uint32_t i = 0; i < 109; ++i) put32(h, int(76 + 4 * i), i < nFat ? fatIds[i] : Free);
    // The header comes first, then the sectors in id order, so sector k starts at byte (k+1)*S.
    QByteArray out = h;
    for (const QByteArray& s : sectors) out += s;
    return out;
}

} // namespace kvtest
