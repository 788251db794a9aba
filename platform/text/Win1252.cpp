/*
 * Converts between Windows-1252 bytes and QString through kHigh, which covers 0x80 to 0x9F; every
 * other byte equals its code point. toByte is the reverse lookup shared by encoding, the fit test
 * and the holdable filter.
 */
#include "platform/text/Win1252.h"

#include <array>

namespace kv {
namespace {
// 0x80..0x9F; the unassigned bytes keep their C1 value.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Returns the byte, or -1 when the character has none; table values are found by a linear search
// of its 32 entries.
int toByte(char16_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return c;
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == c) return 0x80 + i;
    return -1;
}
} // namespace

QChar win1252Char(unsigned char b) {
    if (b >= 0x80 && b < 0xA0) return QChar(kHigh[b - 0x80]);
    return QChar(char16_t(b));
}

QString fromWin1252(const char* data, qsizetype size) {
    // Exactly one character per byte, so the string is sized to the byte count.
    QString out(size, Qt::Uninitialized);
    QChar* p = out.data();
    for (qsizetype i = 0; i < size; ++i) p[i] = win1252Char(static_cast<unsigned char>(data[i]));
    return out;
}

QString fromWin1252(const QByteArray& bytes) { return fromWin1252(bytes.constData(), bytes.size()); }

QByteArray toWin1252(const QString& text) {
    QByteArray out;
    out.reserve(text.size());
    for (QChar ch : text) {
        int b = toByte(ch.unicode());
        out.append(b < 0 ? '?' : char(b));
    }
    return out;
}

namespace {
bool holdable(char16_t c) {
    switch (c) {
    // These are the C1 values kHigh keeps for unassigned bytes; toByte would accept them.
    case 0x81: case 0x8D: case 0x8F: case 0x90: case 0x9D: return false;
    default: return toByte(c) >= 0;
    }
}
} // namespace

QString holdableInWin1252(const QString& text) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && holdable(text[i].unicode())) ++i;
    if (i == n) return text;
    QString out = text.left(i);
    out.reserve(n);
    for (; i < n; ++i) {
        const QChar c = text[i];
        if (holdable(c.unicode())) {
            out += c;
            continue;
        }
        out += u'?';
        // The low surrogate is skipped so the pair yields one "?".
        if (c.isHighSurrogate() && i + 1 < n && text[i + 1].isLowSurrogate()) ++i;
    }
    return out;
}

// Unlike holdable, this accepts the five unassigned C1 controls.
bool fitsWin1252(const QString& text) {
    for (QChar ch : text)
        if (toByte(ch.unicode()) < 0) return false;
    return true;
}

} // namespace kv
