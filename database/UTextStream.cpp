// TTextStream: the suppliers' 8-bit text files read line by line, with their line ends.
#include "database/UTextStream.h"

#include "platform/text/Win1252.h"

#include <stdexcept>

TTextStream::TTextStream(const QString& fileName, QIODevice::OpenMode mode, qsizetype bufferSize)
    : file_(fileName), buffer_(bufferSize > 0 ? bufferSize : 64 * 1024, Qt::Uninitialized) {
    if (!file_.open(mode | QIODevice::Unbuffered))
        throw std::runtime_error(QStringLiteral("Cannot open \"%1\": %2").arg(fileName, file_.errorString()).toStdString());
}

TTextStream::TTextStream(const QString& fileName, FineRiga fine, QIODevice::OpenMode mode, qsizetype bufferSize)
    : TTextStream(fileName, mode, bufferSize) {
    fine_ = fine;
    if (fine_ == FineRiga::Qualsiasi) trovaPrimaFineRiga();
}

void TTextStream::trovaPrimaFineRiga() {
    // The first CR or LF of the file, and what follows a CR.
    bool cr = false, deciso = false;
    while (!deciso && (bufferPos_ < bufferLen_ || fill())) {
        const char b = buffer_.at(bufferPos_++);
        if (cr) {
            crFine_ = b != '\n';
            deciso = true;
        } else if (b == '\n') {
            deciso = true;
        } else if (b == '\r') {
            cr = true;
        }
    }
    if (cr && !deciso) crFine_ = true; // the file ends with its first carriage return
    Seek(0);
}

qint64 TTextStream::Size() const { return file_.size(); }

bool TTextStream::fill() {
    bufferStart_ += bufferLen_;
    bufferPos_ = 0;
    bufferLen_ = 0;
    if (error_) return false;
    const qint64 got = file_.read(buffer_.data(), buffer_.size());
    if (got < 0) {
        error_ = true;
        return false;
    }
    bufferLen_ = static_cast<qsizetype>(got);
    return got > 0;
}

QString TTextStream::ReadLn() {
    if (fine_ == FineRiga::Qualsiasi) return leggiRigaQualsiasi();
    QByteArray line;
    bool cr = false;
    for (;;) {
        if (bufferPos_ >= bufferLen_ && !fill()) return kv::fromWin1252(line);
        const char* data = buffer_.constData();
        // Copy the run of ordinary bytes at once.
        qsizetype run = bufferPos_;
        while (run < bufferLen_ && data[run] != '\r' && data[run] != '\n') ++run;
        if (run > bufferPos_) {
            line.append(data + bufferPos_, run - bufferPos_);
            bufferPos_ = run;
            cr = false;
            continue;
        }
        const char b = data[bufferPos_++];
        if (b == '\r') {
            cr = true;
        } else if (cr) { // a line feed after a carriage return ends the line
            return kv::fromWin1252(line);
        } else {
            line.append('\n');
        }
    }
}

QString TTextStream::leggiRigaQualsiasi() {
    QByteArray line;
    bool cr = false; // a carriage return was read and what follows it decides
    for (;;) {
        if (bufferPos_ >= bufferLen_ && !fill()) {
            if (cr && !crFine_) line.append(' ');
            return kv::fromWin1252(line);
        }
        const char* data = buffer_.constData();
        if (cr) {
            cr = false;
            if (data[bufferPos_] == '\n') {
                ++bufferPos_;
                return kv::fromWin1252(line);
            }
            // A lone carriage return: the end of the line (the next byte starts the next one),
            // or a blank in a damaged record.
            if (crFine_) return kv::fromWin1252(line);
            line.append(' ');
        }
        qsizetype run = bufferPos_;
        while (run < bufferLen_ && data[run] != '\r' && data[run] != '\n') ++run;
        if (run > bufferPos_) {
            line.append(data + bufferPos_, run - bufferPos_);
            bufferPos_ = run;
            continue;
        }
        if (data[bufferPos_++] == '\n') return kv::fromWin1252(line);
        cr = true;
    }
}

int TTextStream::GetPos() {
    const qint64 size = file_.size();
    if (error_ || size <= 0) return 0;
    return static_cast<int>(Position() * 100 / size);
}

bool TTextStream::Eof() {
    if (error_ || !file_.isOpen()) return true;
    return Position() >= file_.size();
}

bool TTextStream::Seek(qint64 position) {
    if (position < 0 || !file_.seek(position)) return false;
    bufferStart_ = position;
    bufferPos_ = 0;
    bufferLen_ = 0;
    error_ = false;
    return true;
}
