#pragma once
// Zip archives: listing, extraction into a folder, creation from files.
//
// Extraction is all or nothing as far as the archive's names go: before anything is written, every
// member name is checked, and an archive with a member that has an absolute path, a drive letter
// or a ".." component is refused as a whole. Members overwrite existing files of the same name
// and subfolders are created as needed; each file is written to a temporary name beside its
// destination and renamed into place only when it is complete and its checksum matched.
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
};

// The member names of the archive in their stored order (folders end with "/"). Empty with an
// error text when the archive cannot be opened.
QStringList list(const QString& archive, QString* error = nullptr);

// Extracts every member into the folder (created when missing). False with a clear error text on
// a hostile member name, an archive that cannot be read, or a file that cannot be written.
bool extractAll(const QString& archive, const QString& folder, QString* error = nullptr);
bool extractAll(const QString& archive, const QString& folder, const ExtractOptions& options,
                QString* error = nullptr);

// Creates (or replaces) the archive holding the given files, each stored by its file name only.
bool create(const QString& archive, const QStringList& files, QString* error = nullptr);

// True when a member name could escape the target folder: absolute, drive letter, ".." component.
bool isUnsafeMemberName(const QString& name);

} // namespace kv::zip
