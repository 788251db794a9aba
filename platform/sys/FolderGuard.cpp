// Guarded removals: which folders may be deleted or emptied, the walk that deletes or counts a
// folder's content without following a link or leaving the folder's file system, and the
// removal of one file.
#include "platform/sys/GuardSnapshot.h"
#include "platform/sys/PathGuard.h"

#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kv {
namespace {

// A walk that would go deeper than this sets failed and stops there, so a too-deep tree is never
// fully removed and its removal reports failure.
constexpr int kMaxDepth = 256;

// The device and mount of an open folder.
struct Place {
    std::uint64_t dev = 0, mount = 0;
};
Place placeOf(int fd) {
    // The empty name makes entryAt read the descriptor itself, so this is the place of the open
    // folder, not of an entry inside it.
    const EntryInfo e = entryAt(fd, "");
    return {e.id.dev, e.mountId};
}

// True when the open folder is, or is inside, one of the system trees (the temporary tree
// /var/tmp apart: what is inside it is not the system's).
bool insideSystemTree(const guard::Snapshot& s, int fd) {
    // The climb opens ".." from the folder and compares identities, not names, so links and bind
    // mounts in the path cannot hide a system tree. The folder itself is checked too; the varTmp
    // stop applies only above it, so /var/tmp itself is judged by the trees it lies in.
    Fd at(::openat(fd, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    FileId previous;
    for (int depth = 0; at.valid() && depth < 4096; ++depth) {
        const FileId id = fileIdOf(at.get());
        if (!id.valid() || id == previous) return false; // the root is its own parent
        if (depth > 0 && id == s.varTmp) return false;
        if (s.systemTrees.contains(id)) return true;
        previous = id;
        at = Fd(::openat(at.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
    }
    return false;
}

// One walk over a folder's content: counting it (for the question before it is emptied, and to
// find a file of the program inside) or deleting it.
struct Walk {
    Walk(const guard::Snapshot& snapshot, Place place) : s(snapshot), root(place) {}
    const guard::Snapshot& s;
    Place root;
    bool remove = false;
    QList<QRegularExpression> own; // the export's own files, directly inside (counting only)
    int few = 5;
    ForeignContent content;
    QString vital; // the first file of the program met inside, with why
    // Set on a vital file met, on anything not read, opened or removed, and past kMaxDepth; the
    // walk still carries on with the other entries.
    bool failed = false;

    bool otherFileSystem(const EntryInfo& e) const {
        // A bind mount from the same device shares dev, so it is told apart only by the mount id,
        // and only when both ids are known.
        return e.id.dev != root.dev || (root.mount != 0 && e.mountId != 0 && e.mountId != root.mount);
    }
    void note(const QString& rel) {
        if (content.first.size() < few) content.first << rel;
    }

    void folder(int dirfd, const QString& rel, int depth) {
        if (depth > kMaxDepth) {
            failed = true;
            return;
        }
        // Names are read first and the stream closed before any entry is judged or removed, so
        // unlinking never runs under an open readdir; the dup keeps dirfd open after closedir for
        // openat and unlinkat.
        std::vector<QByteArray> names;
        {
            DIR* d = ::fdopendir(::dup(dirfd));
            if (!d) {
                failed = true;
                return;
            }
            while (dirent* de = ::readdir(d)) {
                const QByteArray n(de->d_name);
                if (n != "." && n != "..") names.push_back(n);
            }
            ::closedir(d);
        }
        // Byte order makes content.first and the first vital file reported the same on every run.
        std::sort(names.begin(), names.end());
        for (const QByteArray& n : names) {
            const QString name = QFile::decodeName(n);
            const QString path = rel.isEmpty() ? name : rel + u'/' + name;
            const EntryInfo e = entryAt(dirfd, n.constData());
            // An entry that has gone, or could not be read, is skipped without setting failed.
            if (!e.exists) continue;
            if (otherFileSystem(e)) {
                // A disk, a memory stick or a bind mount: never entered, never removed.
                content.mounted << path;
                continue;
            }
            // Checked before the kind, so a vital entry is never entered, counted or removed; only
            // the first one met is reported, with its path.
            const QString why = s.vital(e.id);
            if (!why.isEmpty()) {
                if (vital.isEmpty()) vital = path + QStringLiteral(" (") + why + u')';
                failed = true;
                continue;
            }
            if (e.isDir()) {
                if (!remove) {
                    ++content.folders;
                    note(path);
                }
                // O_NOFOLLOW: if a link took the folder's place since it was read, the open fails
                // instead of entering the link's target.
                Fd sub(::openat(dirfd, n.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
                if (!sub.valid()) {
                    failed = true;
                    continue;
                }
                const qsizetype mountedBefore = content.mounted.size();
                const bool failedBefore = failed;
                folder(sub.get(), path, depth + 1);
                sub.reset();
                if (remove && ::unlinkat(dirfd, n.constData(), AT_REMOVEDIR) != 0) {
                    // A folder that holds a mounted file system stays, and rightly so.
                    const bool holdsMount = content.mounted.size() > mountedBefore;
                    // An rmdir failure is let pass only when this subtree met a mounted file
                    // system and added no failure of its own; otherwise the walk fails.
                    if (!holdsMount || failed != failedBefore) failed = true;
                }
                continue;
            }
            if (!remove) {
                // Only names directly inside the walked folder are matched against the export's
                // own patterns; deeper files always count.
                if (depth == 0 && std::any_of(own.cbegin(), own.cend(), [&](const QRegularExpression& re) {
                        return re.match(name).hasMatch();
                    }))
                    continue;
                // Links and other non-folders count as files here and, in removal mode, are
                // unlinked themselves, never followed.
                ++content.files;
                note(path);
                continue;
            }
            if (::unlinkat(dirfd, n.constData(), 0) != 0) failed = true;
        }
    }
};

// The folder opened for a walk (never through a final link), or an error text.
Fd openFolder(const QString& path, QString* error) {
    // O_NOFOLLOW refuses a final link; the errno text is stored only when error is given.
    Fd fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid() && error) *error = systemError(errno);
    return fd;
}

QString refusalFor(const guard::Snapshot& s, const QString& folder, int fd, bool exists) {
    using guard::refusedFolder;
    // fd is the deepest existing part of the path, so a folder still to be made is judged by the
    // place it would be made in.
    if (insideSystemTree(s, fd)) return refusedFolder(folder, QStringLiteral("È una cartella di sistema."));
    if (!exists) return {}; // a folder still to be made holds nothing
    const FileId id = fileIdOf(fd);
    Fd parent(::openat(fd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
    // A folder on another device or mount than its parent is a root; when ".." cannot be opened
    // the folder is compared with itself and passes.
    const Place here = placeOf(fd);
    const Place above = parent.valid() ? placeOf(parent.get()) : here;
    if (here.dev != above.dev || (here.mount != 0 && above.mount != 0 && here.mount != above.mount))
        return refusedFolder(folder, QStringLiteral("È la radice di un'unità."));
    if (s.aboveHome.contains(id)) return refusedFolder(folder, QStringLiteral("Contiene la cartella personale dell'utente."));
    if (s.temporaryRoots.contains(id)) return refusedFolder(folder, QStringLiteral("È la cartella dei file temporanei."));
    if (s.specialFolders.contains(id)) return refusedFolder(folder, QStringLiteral("È una cartella speciale dell'utente."));
    if (s.aboveVital.contains(id)) return refusedFolder(folder, QStringLiteral("Contiene il programma o il suo archivio."));
    // A counting walk with few 0 keeps no paths; it runs only to find a file of the program
    // inside.
    Walk w{s, here};
    w.few = 0;
    w.folder(fd, QString(), 0);
    if (!w.vital.isEmpty()) return refusedFolder(folder, QStringLiteral("Contiene un file del programma: ") + w.vital);
    return {};
}

QString folderRefusal(const guard::Snapshot& s, const QString& folder) {
    using guard::refusedFolder;
    const QString expanded = expandedPath(folder);
    if (expanded.isEmpty() || !expanded.startsWith(u'/'))
        return refusedFolder(folder, QStringLiteral("Il percorso non è completo."));
    const ResolvedPath r = resolvePath(expanded);
    if (!r.complete)
        return refusedFolder(folder, QStringLiteral("Il percorso passa per un collegamento o una cartella che non esiste."));
    const QString c = r.path();
    // At least two slashes are needed: "/home" has one and is refused, "/srv/data" has two and
    // goes on to the identity checks.
    if (c == QLatin1String("/") || c.count(u'/') < 2)
        return refusedFolder(folder, QStringLiteral("È una cartella principale del sistema."));
    // r.existing already has its links resolved; for a missing folder it is the deepest existing
    // parent.
    Fd fd(::open(QFile::encodeName(r.existing).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid()) return refusedFolder(folder, QStringLiteral("Non è una cartella."));
    return refusalFor(s, folder, fd.get(), r.missing.isEmpty());
}

} // namespace

QString folderRemovalRefusal(const QString& folder) { return folderRefusal(guard::snapshot(), folder); }

bool removeFolderGuarded(const QString& folder, QString* error) {
    auto fail = [error](const QString& why) {
        if (error) *error = why;
        return false;
    };
    const guard::Snapshot s = guard::snapshot();
    const QString why = folderRefusal(s, folder);
    if (!why.isEmpty()) return fail(why);
    const QString p = expandedPath(folder);
    // A link is not the folder it leads to: removing "the folder" would empty another place.
    struct stat st;
    // Checked on the expanded path, before resolvePath turns the link into its target.
    if (::lstat(QFile::encodeName(p).constData(), &st) == 0 && S_ISLNK(st.st_mode))
        return fail(guard::refusedFolder(folder, QStringLiteral("È un collegamento ad un'altra cartella.")));
    const ResolvedPath r = resolvePath(p);
    if (!r.missing.isEmpty()) return fail(guard::refusedFolder(folder, QStringLiteral("La cartella non esiste.")));
    const qsizetype slash = r.existing.lastIndexOf(u'/');
    // The folder is reached through its open parent with O_NOFOLLOW, and the parent is kept for
    // the final rmdir. For "/x", slash is 0 and the parent is "/".
    Fd parent(::open(QFile::encodeName(slash <= 0 ? QStringLiteral("/") : r.existing.left(slash)).constData(),
                     O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const QByteArray name = QFile::encodeName(r.existing.mid(slash + 1));
    Fd fd = parent.valid() ? Fd(::openat(parent.get(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC))
                           : Fd();
    if (!fd.valid()) return fail(QStringLiteral("Impossibile cancellare la cartella: %1 %2").arg(folder, systemError(errno)));
    // The walk's root place is this folder's, so any entry on another device or mount is left
    // alone and recorded in content.mounted.
    Walk w{s, placeOf(fd.get())};
    w.remove = true;
    w.folder(fd.get(), QString(), 0);
    fd.reset();
    if (!w.vital.isEmpty())
        return fail(guard::refusedFolder(folder, QStringLiteral("Contiene un file del programma: ") + w.vital));
    if (w.failed) return fail(QStringLiteral("Impossibile cancellare la cartella: %1").arg(folder));
    // When a mount was met the folder is emptied around it and kept, and the call still answers
    // true.
    if (w.content.mounted.isEmpty() && ::unlinkat(parent.get(), name.constData(), AT_REMOVEDIR) != 0)
        return fail(QStringLiteral("Impossibile cancellare la cartella: %1 %2").arg(folder, systemError(errno)));
    if (error) error->clear();
    return true;
}

bool removeFileGuarded(const QString& file, QString* error) {
    auto fail = [error](const QString& why) {
        if (error) *error = why;
        return false;
    };
    const QString p = expandedPath(file);
    // expandedPath drops trailing slashes and "/" is refused here, so the last component taken
    // below is never empty.
    if (p.isEmpty() || !p.startsWith(u'/') || p == QLatin1String("/"))
        return fail(guard::refusedFile(file, QStringLiteral("Il percorso non è completo.")));
    const qsizetype slash = p.lastIndexOf(u'/');
    const QByteArray name = QFile::encodeName(p.mid(slash + 1));
    Fd dir(::open(QFile::encodeName(slash == 0 ? QStringLiteral("/") : p.left(slash)).constData(),
                  O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid() || name == "." || name == "..")
        return fail(QStringLiteral("Impossibile cancellare il file: %1").arg(file));
    const EntryInfo e = entryAt(dir.get(), name.constData());
    if (!e.exists) return fail(QStringLiteral("Il file non esiste: %1").arg(file));
    // A link is removed as itself, so only its own identity is checked against vital files;
    // anything else must be something an export could replace.
    if (!e.isLink()) {
        // What an export may not replace, a deletion may not remove.
        const QString why = guard::judgeEntry(guard::snapshot(), dir.get(), name, e, file);
        if (!why.isEmpty()) return fail(why);
    } else if (const QString why = guard::snapshot().vital(e.id); !why.isEmpty()) {
        return fail(guard::refusedFile(file, why));
    }
    if (::unlinkat(dir.get(), name.constData(), 0) != 0)
        return fail(QStringLiteral("Impossibile cancellare il file: %1 %2").arg(file, systemError(errno)));
    if (error) error->clear();
    return true;
}

ForeignContent foreignContent(const QString& folder, const QStringList& patterns, int few) {
    // Anything that cannot be resolved or opened gives empty content rather than an error.
    const QString p = canonicalPath(folder);
    if (p.isEmpty()) return {};
    Fd fd = openFolder(p, nullptr);
    if (!fd.valid()) return {};
    const guard::Snapshot s = guard::snapshot();
    Walk w{s, placeOf(fd.get())};
    w.few = few;
    for (const QString& pat : patterns)
        w.own << QRegularExpression(QRegularExpression::wildcardToRegularExpression(pat),
                                    QRegularExpression::CaseInsensitiveOption);
    w.folder(fd.get(), QString(), 0);
    return w.content;
}

} // namespace kv
