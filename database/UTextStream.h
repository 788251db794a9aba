#pragma once
// TTextStream: reads the suppliers' 8-bit text files (Windows-1252) line by line and tells how
// far the reading has come, as a percentage for progress bars.
//
// Line ends, by the reader's mode:
//  - CrLf (the default): lines end with CR LF. A line feed without a carriage return before it
//    is part of the line; a carriage return not followed by a line feed is dropped and the line
//    goes on.
//  - Qualsiasi (the Metel files, which arrive with CR LF, LF or CR alone, also mixed): a line
//    feed always ends a line, a carriage return just before it belonging to the line end. A
//    carriage return not followed by a line feed ends the line only in a file whose first line
//    end is such a lone carriage return; elsewhere it is a damaged record and reads as a blank,
//    so that the fields after it stay at their positions.
// The last line of a file without a final line end is returned whole; a further call at the end
// returns "".
//
// The file is read through a buffer of 64 KB, not a byte per system call.
#include <QByteArray>
#include <QFile>
#include <QString>

class TTextStream {
public:
    enum class FineRiga { CrLf, Qualsiasi };

    // Opens the file (the importers use read-only mode); throws std::runtime_error with a clear
    // message when it cannot be opened.
    explicit TTextStream(const QString& fileName, QIODevice::OpenMode mode = QIODevice::ReadOnly,
                         qsizetype bufferSize = 64 * 1024);
    // The same with the line ends of the mode (Qualsiasi looks at the file's first line end).
    TTextStream(const QString& fileName, FineRiga fine, QIODevice::OpenMode mode = QIODevice::ReadOnly,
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

    // True when a lone carriage return ends a line (mode Qualsiasi, a file whose first line end
    // is a lone carriage return).
    bool CrFineRiga() const { return crFine_; }

private:
    bool fill(); // false at the end of the file or on a read error
    QString leggiRigaQualsiasi();
    void trovaPrimaFineRiga();

    QFile file_;
    QByteArray buffer_;
    qint64 bufferStart_ = 0; // file offset of buffer_[0]
    qsizetype bufferPos_ = 0;
    qsizetype bufferLen_ = 0;
    bool error_ = false;
    FineRiga fine_ = FineRiga::CrLf;
    bool crFine_ = false;
};
