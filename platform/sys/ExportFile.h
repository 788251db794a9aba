#pragma once
// The file an export writes, the one way every text, XML, CSV, XLS and zip export and the host
// library's answer files reach the disk.
//
// The destination is judged by kv::destinationRefusal() as the file that will really be written:
// a link is followed to what it points to, and that file must be a regular file (or not exist
// yet) that is none of the program's (never the database, a file in its folder, the settings
// file, the key, the executable or a library, under any name). The text goes to a temporary file
// created beside the destination exclusively and without following links (a file or link of
// that name already there is never opened); it takes the destination's place by one rename
// only at commit(), after the destination has been judged once more. An export that fails, or
// an object destroyed without commit(), leaves an earlier file of that name as it was.
//
//     kv::ExportFile f(path);
//     if (!f.open()) return fail(f.error());
//     f.writeLine(...);                  // Windows-1252, CR LF
//     if (!f.commit()) return fail(f.error());
#include "platform/sys/FileIdentity.h"

#include <QByteArray>
#include <QString>

namespace kv {

class ExportFile {
public:
    explicit ExportFile(const QString& path);
    ~ExportFile(); // without commit() the temporary file goes and the destination stays
    ExportFile(const ExportFile&) = delete;
    ExportFile& operator=(const ExportFile&) = delete;

    // False with error(): a refused destination or a temporary file that cannot be made.
    bool open();
    bool isOpen() const { return file_.valid(); }
    // False with error() once anything failed; later writes are not tried.
    bool write(const QByteArray& bytes);
    bool write(const char* data, qint64 size);
    // The text in Windows-1252 followed by CR LF.
    bool writeLine(const QString& text);
    // Puts the file in place. False with error() when writing failed, the destination is no
    // longer one an export may replace, or the rename failed.
    bool commit();
    // Drops what was written; the destination stays as it was.
    void cancel();

    QString fileName() const { return path_; }
    QString error() const { return error_; }

private:
    bool flushBuffer();
    bool fail(const QString& text);

    QString path_;
    Fd dir_;
    QByteArray name_;
    QByteArray temporary_;
    Fd file_;
    QByteArray buffer_;
    QString error_;
    bool failed_ = false;
};

// Copies a file to a destination the way an export writes it (judged, beside, renamed when
// whole). False with the reason.
bool copyAsExport(const QString& source, const QString& destination, QString* error = nullptr);

} // namespace kv
