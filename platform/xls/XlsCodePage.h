#pragma once
// The code page of the 8-bit texts of an Excel 5.0/95 workbook, as its CODEPAGE record names
// it: Windows-1252 (the code page of the system's own files) through the system's own table;
// the other Windows code pages (UTF-8 among them), the DOS and the Macintosh ones through
// Qt's converters (which know them where Qt is built with ICU, as Debian's is). Texts in a
// code page that neither knows are not guessed at: select() answers false.
#include <QString>
#include <QStringDecoder>
#include <array>
#include <cstdint>
#include <memory>

namespace kv::xls {

class CodePage {
public:
    CodePage(); // Windows-1252
    // Chooses the code page by its number; false (keeping the one before) when its texts
    // cannot be read here.
    bool select(unsigned id);
    unsigned id() const { return id_; }
    // True when every byte is one character: table() gives them.
    bool singleByte() const { return decoder_ == nullptr; }
    const char16_t* table() const { return table_.data(); }
    // The text of n bytes (any code page).
    QString text(const unsigned char* bytes, size_t n) const;

private:
    unsigned id_ = 1252;
    std::array<char16_t, 256> table_{};
    std::shared_ptr<QStringDecoder> decoder_; // code pages of one or two bytes a character
};

} // namespace kv::xls
