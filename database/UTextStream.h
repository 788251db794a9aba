#pragma once
// TTextStream: reads the suppliers' 8-bit text files (Windows-1252) line by line and tells how
// far the reading has come, as a percentage for progress bars.
//
// Lines end with CR LF. A line feed without a carriage return before it is part of the line; a
// carriage return not followed by a line feed is dropped and the line goes on. The last line of a
// file without a final line end is returned whole; a further call at the end returns "".
//
// The file is read through a buffer of 64 KB, not a byte per system call.
#include <QByteArray>
#include <QFile>
#include <QString>

class TTextStream {
public:
    // Opens the file (the importers use read-only mode); throws std::runtime_error with a clear
    // message when it cannot be opened.
    explicit TTextStream(const QString& fileName, QIODevice::OpenMode mode = QIODevice::ReadOnly,
                         qsizetype bufferSize = 64 * 1024);

    // The next line, converted from Windows-1252.
    QString ReadLn();
    // Position as a whole percentage of the file size (truncated); 0 on any error or an empty file.
    int GetPos();
    // True when the position is at or beyond the file size; true on any error.
    // (Named Eof because EOF is a macro of the C library.)
    bool Eof();

    qint64 Position() const { return bufferStart_ + bufferPos_; }
    qint64 Size() const;
    bool Seek(qint64 position);
    QString FileName() const { return file_.fileName(); }

private:
    bool fill(); // false at the end of the file or on a read error

    QFile file_;
    QByteArray buffer_;
    qint64 bufferStart_ = 0; // file offset of buffer_[0]
    qsizetype bufferPos_ = 0;
    qsizetype bufferLen_ = 0;
    bool error_ = false;
};
