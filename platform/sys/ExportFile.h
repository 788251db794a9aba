#pragma once
// The file an export writes. The destination passes kv::destinationRefusal() first (never the
// database, its folder, the settings file, the executable or a library); the text goes to a
// temporary file beside the destination, which takes the destination's place only at commit().
// An export that fails, or an object destroyed without commit(), leaves an earlier file of that
// name as it was.
//
//     kv::ExportFile f(path);
//     if (!f.open()) return fail(f.error());
//     f.writeLine(...);                  // Windows-1252, CR LF
//     if (!f.commit()) return fail(f.error());
#include <QByteArray>
#include <QSaveFile>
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
    bool isOpen() const { return file_.isOpen(); }
    // False with error() once anything failed; later writes are not tried.
    bool write(const QByteArray& bytes);
    // The text in Windows-1252 followed by CR LF.
    bool writeLine(const QString& text);
    // Puts the file in place. False with error() when writing failed or the rename did.
    bool commit();
    // Drops what was written; the destination stays as it was.
    void cancel();

    QString fileName() const { return path_; }
    QString error() const { return error_; }

private:
    QString path_;
    QSaveFile file_;
    QString error_;
    bool failed_ = false;
};

} // namespace kv
