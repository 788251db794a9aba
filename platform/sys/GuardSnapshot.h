#pragma once
// The guard's view of the vital places at one moment, by identity, and the judgement of one
// export destination; shared by the guard (PathGuard.cpp, FolderGuard.cpp) and ExportFile.
#include "platform/sys/FileIdentity.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>

namespace kv::guard {

struct Snapshot {
    QHash<FileId, QString> files;  // every vital file, with why it is vital
    QSet<FileId> databaseFolders;  // no file inside them is a destination
    QSet<FileId> programFolders;   // registered folders, database folders, the executable's folder
    QSet<FileId> aboveVital;       // the program folders and every folder above them
    QSet<FileId> aboveHome;        // the home folder and every folder above it
    QSet<FileId> temporaryRoots;
    QSet<FileId> specialFolders;
    QSet<FileId> systemTrees;      // /usr, /etc, ...
    FileId varTmp;                 // the one temporary tree inside them
    // Why an entry of this identity may not be removed or replaced, empty when it may.
    QString vital(const FileId& id) const;
};
Snapshot snapshot();

QString refusedFile(const QString& file, const QString& why);
QString refusedFolder(const QString& folder, const QString& why);

// The folder an export writes into, open, and the name of its file there; the file judged is
// the one really written (a final link followed once, to what it points to).
struct Destination {
    Fd dir;
    QByteArray name;
    EntryInfo entry;  // what is there now, never through a link
    QString refusal;  // not a destination (refusedFile text)
    QString error;    // the folder cannot be opened (a failure to create, not a refusal)
};
Destination openDestination(const QString& path);
// Judges what is at `name` in the open folder now, without following a link: empty when an
// export may put its file there. `shown` names the file in the message.
QString judgeEntry(const Snapshot& s, int dirfd, const QByteArray& name, const EntryInfo& e, const QString& shown);

} // namespace kv::guard
