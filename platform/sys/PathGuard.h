#pragma once
// The one guard of the places the program lives from. Nothing on this system stops a deletion
// or an overwrite of the database, the program folder or a system folder (open files and
// folders are not locked), so every routine that deletes or empties a folder goes through
// removeFolderGuarded() (or asks folderRemovalRefusal() first), every file deletion of a place
// the user or a peer chose through removeFileGuarded(), and every export through ExportFile,
// which asks destinationRefusal() for the file it is about to write.
//
// The guard knows the vital places by identity (device and inode, see FileIdentity.h), so a
// place is recognised whatever path names it: through links, "..", a bind mount, another letter
// case on a case-insensitive disk or a relative path. The vital places are registered by their
// owners: the data module registers the program folder, the settings file and the update key;
// each open database connection the database file the engine opened. The running executable,
// its folder and every file mapped into the process (the program's libraries) are always vital.
// A registered path is judged both by the identity it had when it was registered and by what it
// names now (a settings file rewritten in place of the old one keeps its protection).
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

// The absolute form of a path as the kernel resolves it (links and ".." resolved through the
// part that exists), followed by the names that do not exist yet; empty for an empty or
// relative path and for a path where "." or ".." follows a missing folder (it names no place).
QString canonicalPath(const QString& path);

// True when both paths name the same existing file or folder.
bool sameFile(const QString& a, const QString& b);

// Why the folder may not be deleted or emptied, empty when it may: an empty or relative path or
// one through a missing folder, the root and every top-level folder, the system trees (/usr,
// /etc, /var, /lib, /opt, ...; the temporary /var/tmp apart), every mount point (the root of a
// disk or a memory stick), the home folder and every folder above it, the user's special
// folders, the temporary roots, a program folder, a database's folder, the running
// executable's folder and every folder above these, and a folder holding (on its own file
// system) a file or folder of the program under any name.
QString folderRemovalRefusal(const QString& folder);

// Why an export may not write the file, empty when it may. The file judged is the one that would
// really be written: a link is followed to what it points to and judged there; a dangling link,
// a folder, a device, a FIFO or a socket is refused, as are an empty or relative path, the
// database or any file in a database's folder, a registered file, the running executable, a
// mapped library and a library name in a program folder.
QString destinationRefusal(const QString& file);

// Deletes the folder with everything in it after folderRemovalRefusal(): links are removed and
// never followed, and nothing on another file system is touched (a file system mounted inside
// is left as it is, and so the folders that hold it). False with the reason when refused, when
// the path is itself a link, or when something that was to go stayed; a folder that stays only
// because a mounted file system is inside answers true.
bool removeFolderGuarded(const QString& folder, QString* error = nullptr);

// Deletes one file, or one link (never what it points to); never a folder, and never a file of
// the program under any name (a hard link to the database included). False with the reason.
bool removeFileGuarded(const QString& file, QString* error = nullptr);

// What a folder holds besides the files an export writes there, as removeFolderGuarded() would
// see it: links are not followed and a file system mounted inside is not entered.
struct ForeignContent {
    int files = 0;       // files and links, at any depth, that are not the export's own
    int folders = 0;     // folders at any depth
    QStringList first;   // the first names (relative to the folder, in name order), at most `few`
    QStringList mounted; // folders inside where another file system is mounted: never touched
    bool empty() const { return files == 0 && folders == 0 && mounted.isEmpty(); }
};
// `patterns` are file-name wildcards (letter case ignored) of the export's own files, matched
// only directly inside the folder.
ForeignContent foreignContent(const QString& folder, const QStringList& patterns, int few = 5);

} // namespace kv
