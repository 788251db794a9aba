// Code pages of 8-bit workbook texts; see XlsCodePage.h.
#include "platform/xls/XlsCodePage.h"

#include "platform/text/Win1252.h"

namespace kv::xls {

namespace {

// The converter's name of a code page number; empty for Windows-1252 (the own table) and for
// numbers that name no 8-bit code page.
QByteArray converterName(unsigned id) {
    // Maps a CODEPAGE number to the name Qt's converters know it by; several numbers can share one
    // name, as 10000 and 32768 both give "macintosh".
    switch (id) {
    case 367: return "US-ASCII";
    case 10000:
    case 32768: return "macintosh";
    case 10006: return "x-mac-greek";
    case 10007: return "x-mac-cyrillic";
    case 10029: return "x-mac-centraleurroman";
    case 10081: return "x-mac-turkish";
    case 65001: return "UTF-8";
    default: break;
    }
    // The DOS code pages go by the converter name "cp" plus their number, e.g. 850 gives "cp850".
    if (id == 437 || id == 737 || id == 775 || id == 850 || id == 852 || id == 855 || id == 857 || id == 858 ||
        (id >= 860 && id <= 866) || id == 869)
        return "cp" + QByteArray::number(id);
    if (id == 874 || id == 932 || id == 936 || id == 949 || id == 950 || (id >= 1250 && id <= 1258))
        return "windows-" + QByteArray::number(id);
    return {};
}

// These code pages can spend more than one byte on a character, so no 256-entry table can hold
// them and select() keeps the decoder itself for them.
bool multiByte(unsigned id) { return id == 932 || id == 936 || id == 949 || id == 950 || id == 65001; }

} // namespace

CodePage::CodePage() {
    // The default table holds one UTF-16 unit for each byte value, taken from the project's own
    // Windows-1252 function.
    for (int b = 0; b < 256; ++b) table_[size_t(b)] = win1252Char(uchar(b)).unicode();
}

bool CodePage::select(unsigned id) {
    if (id == 1252 || id == 32769) { // 32769: Windows-1252 as older versions of Excel name it
        *this = CodePage();
        id_ = id;
        return true;
    }
    const QByteArray name = converterName(id);
    if (name.isEmpty()) return false;
    auto decoder = std::make_shared<QStringDecoder>(name.constData(), QStringConverter::Flag::Stateless);
    // A converter this Qt build lacks fails here before id_ or the table is touched, so the code
    // page chosen before stays in force.
    if (!decoder->isValid()) return false;
    id_ = id;
    if (multiByte(id)) {
        decoder_ = decoder;
        return true;
    }
    decoder_.reset();
    // A single-byte page is decoded once, byte by byte, into the table; a byte that does not give
    // exactly one UTF-16 unit reads as U+FFFD.
    for (int b = 0; b < 256; ++b) {
        const char c = char(b);
        const QString s = decoder->decode(QByteArrayView(&c, 1));
        table_[size_t(b)] = s.size() == 1 ? s.at(0).unicode() : char16_t(0xFFFD);
    }
    return true;
}

QString CodePage::text(const unsigned char* bytes, size_t n) const {
    // Multi-byte texts are decoded whole, so the result can be shorter than n.
    if (decoder_) return decoder_->decode(QByteArrayView(reinterpret_cast<const char*>(bytes), qsizetype(n)));
    // Single-byte texts give exactly one character per byte, looked up in the table.
    QString out(qsizetype(n), Qt::Uninitialized);
    for (size_t i = 0; i < n; ++i) out[qsizetype(i)] = QChar(table_[bytes[i]]);
    return out;
}

} // namespace kv::xls
