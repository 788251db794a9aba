#pragma once
// Zip archives: listing, extraction into a folder, creation from files.
//
// Extraction is all or nothing as far as the archive's names and sizes go: before anything is
// written, every member name is checked, and an archive with a member that has an absolute path,
// a drive letter or a ".." component is refused as a whole; so is an archive whose members
// would expand to more than the expansion limit, or to more than the free space of the target's
// file system. Members overwrite existing files of the same name (never through a link) and
// subfolders are created as needed; each file is written through kv::ExportFile (beside its
// destination, renamed into place only when it is complete and its checksum matched), and a
// member that yields more bytes than it declared ends the extraction.
//
// extractReplacing() installs a whole folder all or nothing: the archive is unpacked into a
// new folder beside the target and swapped in only when every member is there.
#include <QString>
#include <QStringList>

#include <functional>

namespace kv::zip {

// Further rules of one extraction.
struct ExtractOptions {
    // Asked for every file member before anything is written, with the member's name and the
    // path it would be written to: a non-empty answer (the reason) refuses the whole archive.
    std::function<QString(const QString& member, const QString& target)> refuse;
    // Gives an extracted file the execute bits its Unix mode in the archive has (archives made
    // on other systems carry no mode and give none).
    bool restoreExecutable = false;
    // The most the members may expand to, in bytes; 0 takes expansionLimit().
    qint64 maxTotalBytes = 0;
};

// The expansion limit of every extraction that names none (a setting of the program; default
// kDefaultExpansionLimit).
constexpr qint64 kDefaultExpansionLimit = qint64(1) << 30; // 1 GiB
qint64 expansionLimit();
void setExpansionLimit(qint64 bytes); // 0 or less: the default

// The member names of the archive in their stored order (folders end with "/"). Empty with an
// error text when the archive cannot be opened.
QStringList list(const QString& archive, QString* error = nullptr);

// Extracts every member into the folder (created when missing). False with a clear error text on
// a hostile member name, an archive that cannot be read, or a file that cannot be written.
bool extractAll(const QString& archive, const QString& folder, QString* error = nullptr);
bool extractAll(const QString& archive, const QString& folder, const ExtractOptions& options,
                QString* error = nullptr);

// Extracts every member into a new folder beside `folder` and, when all are there, puts it in
// the place of `folder`: the files of the old folder that the archive does not hold are kept
// (linked into the new one), the old folder goes. A failure leaves `folder` as it was and
// nothing of the new one behind. `folder` itself must not be a link.
bool extractReplacing(const QString& archive, const QString& folder, const ExtractOptions& options,
                      QString* error = nullptr);

// Creates (or replaces) the archive holding the given files, each stored by its file name only,
// through kv::ExportFile.
bool create(const QString& archive, const QStringList& files, QString* error = nullptr);

// True when a member name could escape the target folder: absolute, drive letter, ".." component.
bool isUnsafeMemberName(const QString& name);

} // namespace kv::zip
