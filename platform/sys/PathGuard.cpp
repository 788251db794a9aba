// The guard of the program's vital places: the registry of vital places, the snapshot of their
// identities, canonical paths and the judgement of an export destination.
#include "platform/sys/PathGuard.h"

#include "platform/sys/GuardSnapshot.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>
#include <QStandardPaths>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace kv {
namespace {

// One owner's places with the identities they had when registered.
struct Registered {
    // The paths as given are kept so that snapshot can look them up again; the identity lists are
    // taken once at registration, and snapshot adds both, so a place reached either way is
    // counted.
    VitalPlaces places;
    QList<FileId> databases, databaseFolders, files, folders;
};

// Guards registry(); setVitalPlaces, clearVitalPlaces and snapshot all take it, and both are
// function-local statics built on first use.
QMutex& registryMutex() {
    static QMutex m;
    return m;
}
// Keyed by owner pointer: one entry per owner, so a second setVitalPlaces for the same owner
// replaces the first.
std::map<const void*, Registered>& registry() {
    static std::map<const void*, Registered> r;
    return r;
}

// The folder holding an existing file, as the kernel resolves it.
QString parentFolder(const QString& path) {
    // canonicalPath resolves links first, so this is the folder of the resolved file; an
    // unresolvable path or "/" itself gives empty.
    const QString c = canonicalPath(path);
    if (c.isEmpty() || c == QLatin1String("/")) return {};
    const qsizetype slash = c.lastIndexOf(u'/');
    // "/data/a.fdb" gives "/data"; "/a.fdb" has its slash at 0 and gives "/".
    return slash <= 0 ? QStringLiteral("/") : c.left(slash);
}

QString executablePath() {
    char buf[PATH_MAX];
    // readlink does not add a terminating zero, so exactly n bytes are taken; the buffer keeps one
    // byte spare.
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n > 0) return QFile::decodeName(QByteArray(buf, int(n)));
    // Without /proc and without an application object the path is empty, and fileId of it is added
    // as it comes.
    return QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
}

// The identities of a folder and of every folder above it, as ".." leads from it.
void addFolderAndAbove(const QString& folder, QSet<FileId>& out) {
    if (folder.isEmpty()) return;
    // Walks upward by opening ".." relative to each descriptor rather than cutting the path text,
    // so links and ".." are followed as the kernel follows them.
    Fd fd(::open(QFile::encodeName(folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    // Ends when an open fails, at the root or a folder already in the set, or after 4096 steps at
    // most.
    for (int depth = 0; fd.valid() && depth < 4096; ++depth) {
        const FileId id = fileIdOf(fd.get());
        if (!id.valid() || out.contains(id)) {
            // The root is its own parent; a folder met again has its parents in already.
            out.insert(id);
            break;
        }
        out.insert(id);
        fd = Fd(::openat(fd.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
    }
}

void addId(QSet<FileId>& set, const FileId& id) {
    if (id.valid()) set.insert(id);
}

// The first reason given for an identity is kept, so the order of the calls in snapshot decides
// which reason is shown: a database that is also mapped stays "the archive in use".
void addFile(QHash<FileId, QString>& files, const FileId& id, const QString& why) {
    if (id.valid() && !files.contains(id)) files.insert(id, why);
}

// The files mapped into this process (the executable, the shared libraries, the engine's files),
// by the identity the kernel lists and by what their paths name (the two differ on overlay file
// systems).
void addMappedFiles(QHash<FileId, QString>& files) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) return;
    const QString why = QStringLiteral("È una libreria in uso dal programma.");
    QSet<QByteArray> seen;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        // A maps line reads address, permissions, offset, device "maj:min" in hex, inode in
        // decimal, then the path; lines with no path, or a bracketed name such as [heap], fail the
        // '/' test.
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() < 6 || !f.at(5).startsWith('/')) continue;
        const QList<QByteArray> dev = f.at(3).split(':');
        bool okMaj = false, okMin = false, okIno = false;
        const unsigned maj = dev.value(0).toUInt(&okMaj, 16), min = dev.value(1).toUInt(&okMin, 16);
        const std::uint64_t ino = f.at(4).toULongLong(&okIno);
        // Inode 0 marks a mapping with no file behind it and is skipped.
        if (okMaj && okMin && okIno && ino != 0) addFile(files, {static_cast<std::uint64_t>(makedev(maj, min)), ino}, why);
        // The path is cut from the original line after the first " /", since simplified() would
        // collapse spaces inside the file name.
        const QByteArray path = line.mid(line.indexOf(" /") + 1).trimmed();
        // A " (deleted)" file cannot be looked up by its path any more; a library is mapped
        // several times, and seen avoids looking it up again.
        if (path.endsWith(" (deleted)") || seen.contains(path)) continue;
        seen.insert(path);
        addFile(files, fileId(QFile::decodeName(path)), why);
    }
}

QStringList specialFolderPaths() {
    using SP = QStandardPaths;
    QStringList out;
    // Writable locations may be empty or missing; addId drops whatever gives no valid identity.
    for (auto loc : {SP::DesktopLocation, SP::DocumentsLocation, SP::MusicLocation, SP::MoviesLocation,
                     SP::PicturesLocation, SP::DownloadLocation, SP::GenericDataLocation, SP::GenericConfigLocation,
                     SP::GenericCacheLocation, SP::ConfigLocation, SP::ApplicationsLocation, SP::FontsLocation,
                     SP::PublicShareLocation, SP::TemplatesLocation, SP::AppDataLocation, SP::AppLocalDataLocation,
                     SP::CacheLocation})
        out << SP::writableLocation(loc);
    // Asked of QStandardPaths, the runtime folder would be made when missing.
    out << qEnvironmentVariable("XDG_RUNTIME_DIR");
    // Built from the config location by hand, so it counts even though QStandardPaths has no entry
    // for it.
    out << SP::writableLocation(SP::GenericConfigLocation) + QStringLiteral("/autostart");
    return out;
}

bool libraryName(const QByteArray& name) {
    // Names ending in ".so" with optional numeric suffixes, case ignored: "libfoo.so.1.2" matches,
    // "libfoo.so.x" and "libfoo.sox" do not.
    static const QRegularExpression re(QStringLiteral("\\.so(\\.[0-9]+)*$"), QRegularExpression::CaseInsensitiveOption);
    return re.match(QFile::decodeName(name)).hasMatch();
}

} // namespace

namespace guard {

// Files are looked up before folders, so a file's own reason wins; an empty result means the
// identity is not vital.
QString Snapshot::vital(const FileId& id) const {
    if (!id.valid()) return {};
    const auto it = files.constFind(id);
    if (it != files.constEnd()) return it.value();
    if (programFolders.contains(id)) return QStringLiteral("È una cartella del programma o del suo archivio.");
    return {};
}

Snapshot snapshot() {
    Snapshot s;
    std::vector<Registered> owners;
    {
        // Only copies the entries under the lock; all file system work below runs without it, so
        // slow lookups do not block setVitalPlaces or clearVitalPlaces.
        QMutexLocker lock(&registryMutex());
        for (const auto& [owner, r] : registry()) {
            (void)owner;
            owners.push_back(r);
        }
    }
    QStringList programPaths;
    for (const Registered& r : owners) {
        for (const FileId& id : r.databases) addFile(s.files, id, QStringLiteral("È l'archivio in uso."));
        for (const FileId& id : r.files) addFile(s.files, id, QStringLiteral("È un file di configurazione del programma."));
        for (const FileId& id : r.databaseFolders) addId(s.databaseFolders, id);
        for (const FileId& id : r.folders) addId(s.programFolders, id);
        for (const QString& d : r.places.databases) {
            addFile(s.files, fileId(d), QStringLiteral("È l'archivio in uso."));
            const QString folder = parentFolder(d);
            addId(s.databaseFolders, fileId(folder));
            programPaths << folder;
        }
        for (const QString& f : r.places.files)
            addFile(s.files, fileId(f), QStringLiteral("È un file di configurazione del programma."));
        for (const QString& f : r.places.folders) {
            addId(s.programFolders, fileId(f));
            programPaths << f;
        }
    }
    const QString exe = executablePath();
    addFile(s.files, fileId(exe), QStringLiteral("È il programma in esecuzione."));
    // The running program is added both by its path and by /proc/self/exe, so either lookup counts
    // even when they differ.
    addFile(s.files, fileId(QStringLiteral("/proc/self/exe")), QStringLiteral("È il programma in esecuzione."));
    addMappedFiles(s.files);
    const QString exeFolder = parentFolder(exe);
    addId(s.programFolders, fileId(exeFolder));
    programPaths << exeFolder;
    // From here a database folder also counts as a program folder, in vital() and in the library
    // check of judgeEntry.
    s.programFolders.unite(s.databaseFolders);

    s.aboveVital = s.programFolders;
    // aboveVital starts as the program folders and gets every folder above each program path, up
    // to the root.
    for (const QString& p : programPaths) addFolderAndAbove(p, s.aboveVital);
    addFolderAndAbove(QDir::homePath(), s.aboveHome);
    for (const QString& t : {QDir::tempPath(), QStringLiteral("/tmp"), QStringLiteral("/var/tmp"),
                             qEnvironmentVariable("TMPDIR")})
        addId(s.temporaryRoots, fileId(t));
    for (const QString& f : specialFolderPaths()) addId(s.specialFolders, fileId(f));
    for (const char* t : {"/bin", "/boot", "/dev", "/etc", "/lib", "/lib32", "/lib64", "/libx32", "/opt", "/proc",
                          "/run", "/sbin", "/sys", "/usr", "/var", "/snap"})
        addId(s.systemTrees, fileId(QLatin1String(t)));
    // Kept apart from temporaryRoots as the single identity of /var/tmp.
    s.varTmp = fileId(QStringLiteral("/var/tmp"));
    return s;
}

QString refusedFile(const QString& file, const QString& why) {
    return QStringLiteral("Destinazione non ammessa: %1 %2").arg(file, why);
}

QString refusedFolder(const QString& folder, const QString& why) {
    return QStringLiteral("Cartella non ammessa: %1 %2").arg(folder, why);
}

QString judgeEntry(const Snapshot& s, int dirfd, const QByteArray& name, const EntryInfo& e, const QString& shown) {
    // The database folder is tested before anything else, so any name in it is refused, even one
    // that does not exist yet.
    const FileId folder = fileIdOf(dirfd);
    if (s.databaseFolders.contains(folder)) return refusedFile(shown, QStringLiteral("Si trova nella cartella dell'archivio."));
    if (e.exists) {
        if (e.isLink()) return refusedFile(shown, QStringLiteral("È un collegamento."));
        if (e.isDir()) return refusedFile(shown, QStringLiteral("È una cartella."));
        if (S_ISCHR(e.mode) || S_ISBLK(e.mode)) return refusedFile(shown, QStringLiteral("È un dispositivo."));
        if (S_ISFIFO(e.mode)) return refusedFile(shown, QStringLiteral("È una coda (FIFO)."));
        if (S_ISSOCK(e.mode)) return refusedFile(shown, QStringLiteral("È un socket."));
        if (!e.isRegular()) return refusedFile(shown, QStringLiteral("Non è un file ordinario."));
        const QString why = s.vital(e.id);
        if (!why.isEmpty()) return refusedFile(shown, why);
    } else if (e.error != ENOENT) {
        return refusedFile(shown, QStringLiteral("Impossibile leggere il file: ") + systemError(e.error));
    }
    // Checked for new names as well: writing "libx.so.2" into a program folder is refused even
    // when no such file exists.
    if (libraryName(name) && s.programFolders.contains(folder))
        return refusedFile(shown, QStringLiteral("È una libreria del programma."));
    return {};
}

Destination openDestination(const QString& path) {
    Destination d;
    const QString shown = path;
    QString p = path.trimmed();
    // Only "~" and "~/..." are expanded; "~user" stays relative and is refused just below.
    if (p == QLatin1String("~") || p.startsWith(QLatin1String("~/"))) p = QDir::homePath() + p.mid(1);
    if (p.isEmpty() || !p.startsWith(u'/')) {
        d.refusal = refusedFile(shown, QStringLiteral("Il percorso non è completo."));
        return d;
    }
    // A final link is judged by what it points to; one step only, so that the name opened below
    // is never a link again (when it is, it changed meanwhile and is refused).
    struct stat st;
    const QByteArray native = QFile::encodeName(p);
    // A trailing slash skips the link step; such a path is refused as a folder a few lines on.
    if (!p.endsWith(u'/') && ::lstat(native.constData(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char buf[PATH_MAX];
        // realpath fails when the link's target is missing, so a dangling link is refused rather
        // than created through.
        if (!::realpath(native.constData(), buf)) {
            d.refusal = refusedFile(shown, QStringLiteral("È un collegamento a un file che non esiste."));
            return d;
        }
        p = QFile::decodeName(buf);
    }
    if (p.endsWith(u'/')) {
        d.refusal = refusedFile(shown, QStringLiteral("È una cartella."));
        return d;
    }
    const qsizetype slash = p.lastIndexOf(u'/');
    // "/out/a.csv" gives folder "/out" and name "a.csv"; "/a.csv" gives folder "/".
    const QString folder = slash == 0 ? QStringLiteral("/") : p.left(slash);
    d.name = QFile::encodeName(p.mid(slash + 1));
    if (d.name == "." || d.name == "..") {
        d.refusal = refusedFile(shown, QStringLiteral("È una cartella."));
        return d;
    }
    // The folder is opened once, and the entry is read and judged relative to this descriptor;
    // failing here sets error, not refusal.
    d.dir = Fd(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!d.dir.valid()) {
        d.error = systemError(errno);
        return d;
    }
    d.entry = entryAt(d.dir.get(), d.name.constData());
    // Takes a fresh snapshot on every call, so places registered or cleared since are seen.
    d.refusal = judgeEntry(snapshot(), d.dir.get(), d.name, d.entry, shown);
    return d;
}

} // namespace guard

void setVitalPlaces(const void* owner, const VitalPlaces& places) {
    // A registration with no places at all removes the owner's entry instead of storing an empty
    // one.
    if (places.folders.isEmpty() && places.databases.isEmpty() && places.files.isEmpty()) {
        clearVitalPlaces(owner);
        return;
    }
    Registered r;
    r.places = places;
    // Identities are taken before the lock is held, so file system lookups never run under the
    // registry mutex.
    for (const QString& d : places.databases) {
        r.databases << fileId(d);
        r.databaseFolders << fileId(parentFolder(d));
    }
    for (const QString& f : places.files) r.files << fileId(f);
    for (const QString& f : places.folders) r.folders << fileId(f);
    QMutexLocker lock(&registryMutex());
    registry()[owner] = r;
}

void clearVitalPlaces(const void* owner) {
    QMutexLocker lock(&registryMutex());
    registry().erase(owner);
}

QString canonicalPath(const QString& path) { return resolvePath(path).path(); }

// Both paths must give the same valid identity; two paths that both fail to resolve never compare
// equal.
bool sameFile(const QString& a, const QString& b) {
    const FileId x = fileId(expandedPath(a));
    return x.valid() && x == fileId(expandedPath(b));
}

// Only the refusal is returned: a destination whose folder cannot be opened gives an empty refusal
// here, its reason being in Destination.error.
QString destinationRefusal(const QString& file) { return guard::openDestination(file).refusal; }

} // namespace kv
