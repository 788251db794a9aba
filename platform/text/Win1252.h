#pragma once
// The 8-bit code page of the text files the system reads and writes (Windows-1252).
#include <QByteArray>
#include <QString>

namespace kv {

// Each byte is one character; the five unassigned bytes map to the C1 control of the same value.
QString fromWin1252(const QByteArray& bytes);
QString fromWin1252(const char* data, qsizetype size);
QChar win1252Char(unsigned char byte);

// Characters outside the code page become '?'.
QByteArray toWin1252(const QString& text);
// True when every character of the text has a Windows-1252 byte.
bool fitsWin1252(const QString& text);

// The text as a WIN1252 database can hold it: every character without a Windows-1252 byte,
// and the C1 controls of the five unassigned bytes (0x81, 0x8D, 0x8F, 0x90, 0x9D, which the
// database's character set does not define either), becomes "?"; a character outside the
// basic plane (a surrogate pair) becomes one "?". The text comes back as it is when nothing
// needs replacing.
QString holdableInWin1252(const QString& text);

} // namespace kv
