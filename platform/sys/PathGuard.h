#pragma once
// The one guard of the places the program lives from. Nothing on this system stops a deletion
// or an overwrite of the database, the program folder or a system folder (open files and
// folders are not locked), so every routine that deletes or empties a folder asks
// folderRemovalRefusal() first, and every export asks destinationRefusal() for the file it is
// about to replace.
//
// The vital places are registered by their owners: the data module registers the program
// folder and the settings file, each open database connection its database file. The running
// executable, its folder and the loaded libraries are always vital.
//
// Paths are compared in their canonical form (canonicalPath): a leading "~" is the home folder,
// symbolic links and ".." are resolved through the part of the path that exists, and letter
// case is the file system's own.
#include <QString>
#include <QStringList>

namespace kv {

// What one owner registers.
struct VitalPlaces {
    QStringList folders;   // program folders: never deleted or emptied, nor any folder above them
    QStringList databases; // database files: never replaced; their folders count as program
                           // folders, and no file inside them is a destination
    QStringList files;     // other files never replaced (the settings file, the update key)
};

// Registers (replaces) the places of an owner; empty places remove the owner's entry.
void setVitalPlaces(const void* owner, const VitalPlaces& places);
void clearVitalPlaces(const void* owner);

// The canonical absolute form of a path that may not exist yet; empty for an empty or relative
// path (a relative path names no definite place).
QString canonicalPath(const QString& path);

// Why the folder may not be deleted or emptied, empty when it may: an empty or relative path, the
// root and every top-level folder, the system trees (/usr, /etc, /var, /lib, /opt, ...; the
// temporary /var/tmp apart), every mount point (the root of a disk or a memory stick), the home
// folder and every folder above it, the user's special folders, the temporary roots, a program
// folder, a database's folder, the running executable's folder and every folder above these.
QString folderRemovalRefusal(const QString& folder);

// Why an export may not write the file, empty when it may: an empty or relative path, an
// existing folder, a database file or any file in a database's folder, a registered file, the
// running executable, a loaded library or a library in a program folder.
QString destinationRefusal(const QString& file);

// Deletes the folder with everything in it, symbolic links removed and never followed, after
// folderRemovalRefusal(). False with the reason when refused or when something stayed.
bool removeFolderGuarded(const QString& folder, QString* error = nullptr);

// What a folder holds besides the files an export writes there.
struct ForeignContent {
    int files = 0;     // files and links, at any depth, that are not the export's own
    int folders = 0;   // folders at any depth
    QStringList first; // the first names (relative to the folder, in name order), at most `few`
    bool empty() const { return files == 0 && folders == 0; }
};
// `patterns` are file-name wildcards (letter case ignored) of the export's own files, matched
// only directly inside the folder.
ForeignContent foreignContent(const QString& folder, const QStringList& patterns, int few = 5);

} // namespace kv
