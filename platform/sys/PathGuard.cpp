// The guard of the program's vital places: the registry of vital places, canonical paths, the
// folder-removal and export-destination checks, the guarded folder removal and the count of a
// folder's foreign content.
#include "platform/sys/PathGuard.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>

#include <functional>
#include <map>

namespace kv {
namespace {

QMutex& registryMutex() {
    static QMutex m;
    return m;
}
std::map<const void*, VitalPlaces>& registry() {
    static std::map<const void*, VitalPlaces> r;
    return r;
}

// Every registered place of one kind, canonical.
enum class Kind { Folders, Databases, Files };
QStringList registered(Kind kind) {
    QStringList raw;
    {
        QMutexLocker lock(&registryMutex());
        for (const auto& [owner, p] : registry()) {
            (void)owner;
            raw += kind == Kind::Folders ? p.folders : kind == Kind::Databases ? p.databases : p.files;
        }
    }
    QStringList out;
    for (const QString& r : raw) {
        const QString c = canonicalPath(r);
        if (!c.isEmpty() && !out.contains(c)) out << c;
    }
    return out;
}

QString parentOf(const QString& canonical) {
    const qsizetype slash = canonical.lastIndexOf(u'/');
    return slash <= 0 ? QStringLiteral("/") : canonical.left(slash);
}

bool sameOrBelow(const QString& path, const QString& root) {
    return path == root || (root == QLatin1String("/") ? path.startsWith(u'/') : path.startsWith(root + u'/'));
}

QString executablePath() {
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    if (!self.isEmpty()) return self;
    return QCoreApplication::instance() ? canonicalPath(QCoreApplication::applicationFilePath()) : QString();
}

// The folders nothing may delete: the program folders, the databases' folders and the running
// executable's folder.
QStringList programFolders() {
    QStringList out = registered(Kind::Folders);
    for (const QString& db : registered(Kind::Databases)) {
        const QString f = parentOf(db);
        if (!out.contains(f)) out << f;
    }
    const QString exe = executablePath();
    if (!exe.isEmpty() && !out.contains(parentOf(exe))) out << parentOf(exe);
    return out;
}

// The files mapped into this process: the executable, the shared libraries, the engine's files.
QSet<QString> mappedFiles() {
    QSet<QString> out;
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) return out;
    const QList<QByteArray> lines = maps.readAll().split('\n');
    for (const QByteArray& line : lines) {
        const qsizetype at = line.indexOf(" /");
        if (at < 0) continue;
        QString p = QString::fromLocal8Bit(line.mid(at + 1)).trimmed();
        if (p.endsWith(QLatin1String(" (deleted)"))) continue;
        const QString c = QFileInfo(p).canonicalFilePath();
        out.insert(c.isEmpty() ? p : c);
    }
    return out;
}

bool libraryName(const QString& name) {
    static const QRegularExpression re(QStringLiteral("\\.so(\\.[0-9]+)*$"), QRegularExpression::CaseInsensitiveOption);
    return re.match(name).hasMatch();
}

QStringList specialFolders() {
    using SP = QStandardPaths;
    QStringList out;
    for (auto loc : {SP::DesktopLocation, SP::DocumentsLocation, SP::MusicLocation, SP::MoviesLocation,
                     SP::PicturesLocation, SP::DownloadLocation, SP::GenericDataLocation, SP::GenericConfigLocation,
                     SP::GenericCacheLocation, SP::ConfigLocation, SP::ApplicationsLocation, SP::FontsLocation,
                     SP::PublicShareLocation, SP::TemplatesLocation, SP::RuntimeLocation, SP::AppDataLocation,
                     SP::AppLocalDataLocation, SP::CacheLocation}) {
        const QString c = canonicalPath(SP::writableLocation(loc));
        if (!c.isEmpty()) out << c;
    }
    const QString autostart = canonicalPath(SP::writableLocation(SP::GenericConfigLocation) + QStringLiteral("/autostart"));
    if (!autostart.isEmpty()) out << autostart;
    return out;
}

QStringList temporaryRoots() {
    QStringList out;
    for (const QString& t : {QDir::tempPath(), QStringLiteral("/tmp"), QStringLiteral("/var/tmp"),
                             qEnvironmentVariable("TMPDIR")}) {
        const QString c = canonicalPath(t);
        if (!c.isEmpty() && !out.contains(c)) out << c;
    }
    return out;
}

// The system trees: nothing inside them is ever deleted (apart from the temporary trees).
bool insideSystemTree(const QString& c) {
    static const char* const trees[] = {"/bin", "/boot", "/dev", "/etc",  "/lib", "/lib32", "/lib64", "/libx32",
                                        "/opt", "/proc", "/run", "/sbin", "/sys",  "/usr",  "/var", "/snap"};
    for (const char* t : trees) {
        if (!sameOrBelow(c, QLatin1String(t))) continue;
        if (c.startsWith(QLatin1String("/var/tmp/"))) return false;
        return true;
    }
    return false;
}

// The mount points (a disk, a memory stick, a network share): each is the root of a drive.
QStringList mountPoints() {
    QStringList out;
    QFile mounts(QStringLiteral("/proc/self/mounts"));
    if (!mounts.open(QIODevice::ReadOnly)) return out;
    for (const QByteArray& line : mounts.readAll().split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        if (f.size() < 2) continue;
        // Blanks and the like are written as octal escapes ("\040").
        QByteArray p;
        const QByteArray& raw = f.at(1);
        for (qsizetype i = 0; i < raw.size(); ++i) {
            if (raw.at(i) == '\\' && i + 3 < raw.size()) {
                bool ok = false;
                const int c = raw.mid(i + 1, 3).toInt(&ok, 8);
                if (ok) {
                    p.append(char(c));
                    i += 3;
                    continue;
                }
            }
            p.append(raw.at(i));
        }
        out << QString::fromLocal8Bit(p);
    }
    return out;
}

QString refusedFolder(const QString& folder, const QString& why) {
    return QStringLiteral("Cartella non ammessa:\r%1\r%2").arg(folder, why);
}

QString refusedFile(const QString& file, const QString& why) {
    return QStringLiteral("Destinazione non ammessa:\r%1\r%2").arg(file, why);
}

} // namespace

void setVitalPlaces(const void* owner, const VitalPlaces& places) {
    QMutexLocker lock(&registryMutex());
    if (places.folders.isEmpty() && places.databases.isEmpty() && places.files.isEmpty()) registry().erase(owner);
    else registry()[owner] = places;
}

void clearVitalPlaces(const void* owner) {
    QMutexLocker lock(&registryMutex());
    registry().erase(owner);
}

QString canonicalPath(const QString& path) {
    QString p = path.trimmed();
    if (p == QLatin1String("~") || p.startsWith(QLatin1String("~/"))) p = QDir::homePath() + p.mid(1);
    if (p.isEmpty() || !p.startsWith(u'/')) return {};
    // Walked one component at a time, so that ".." goes above the folder a link leads to, as the
    // file system does, and not above the link.
    QString current = QStringLiteral("/");
    const QStringList parts = p.split(u'/', Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        if (part == QLatin1String(".")) continue;
        if (part == QLatin1String("..")) {
            current = parentOf(current);
            continue;
        }
        const QString next = current == QLatin1String("/") ? u'/' + part : current + u'/' + part;
        const QFileInfo fi(next);
        const QString c = fi.exists() ? fi.canonicalFilePath() : QString();
        current = c.isEmpty() ? next : c;
    }
    return current;
}

QString folderRemovalRefusal(const QString& folder) {
    const QString c = canonicalPath(folder);
    if (c.isEmpty()) return refusedFolder(folder, QStringLiteral("Il percorso non è completo."));
    if (c == QLatin1String("/") || c.count(u'/') < 2)
        return refusedFolder(folder, QStringLiteral("È una cartella principale del sistema."));
    if (insideSystemTree(c)) return refusedFolder(folder, QStringLiteral("È una cartella di sistema."));
    if (mountPoints().contains(c)) return refusedFolder(folder, QStringLiteral("È la radice di un'unità."));
    const QString home = canonicalPath(QDir::homePath());
    if (!home.isEmpty() && sameOrBelow(home, c))
        return refusedFolder(folder, QStringLiteral("Contiene la cartella personale dell'utente."));
    for (const QString& t : temporaryRoots())
        if (c == t) return refusedFolder(folder, QStringLiteral("È la cartella dei file temporanei."));
    for (const QString& s : specialFolders())
        if (c == s) return refusedFolder(folder, QStringLiteral("È una cartella speciale dell'utente."));
    for (const QString& p : programFolders())
        if (sameOrBelow(p, c))
            return refusedFolder(folder, QStringLiteral("Contiene il programma o il suo archivio."));
    return {};
}

QString destinationRefusal(const QString& file) {
    const QString c = canonicalPath(file);
    if (c.isEmpty()) return refusedFile(file, QStringLiteral("Il percorso non è completo."));
    if (QFileInfo(c).isDir()) return refusedFile(file, QStringLiteral("È una cartella."));
    const QString folder = parentOf(c);
    for (const QString& db : registered(Kind::Databases)) {
        if (c == db) return refusedFile(file, QStringLiteral("È l'archivio in uso."));
        if (folder == parentOf(db)) return refusedFile(file, QStringLiteral("Si trova nella cartella dell'archivio."));
    }
    for (const QString& f : registered(Kind::Files))
        if (c == f) return refusedFile(file, QStringLiteral("È un file di configurazione del programma."));
    if (c == executablePath()) return refusedFile(file, QStringLiteral("È il programma in esecuzione."));
    if (mappedFiles().contains(c)) return refusedFile(file, QStringLiteral("È una libreria in uso dal programma."));
    if (libraryName(QFileInfo(c).fileName()))
        for (const QString& p : programFolders())
            if (folder == p) return refusedFile(file, QStringLiteral("È una libreria del programma."));
    return {};
}

bool removeFolderGuarded(const QString& folder, QString* error) {
    auto fail = [error](const QString& why) {
        if (error) *error = why;
        return false;
    };
    const QString why = folderRemovalRefusal(folder);
    if (!why.isEmpty()) return fail(why);
    QString p = folder.trimmed();
    if (p == QLatin1String("~") || p.startsWith(QLatin1String("~/"))) p = QDir::homePath() + p.mid(1);
    while (p.size() > 1 && p.endsWith(u'/')) p.chop(1);
    // A link is not the folder it leads to: removing "the folder" would empty another place.
    if (QFileInfo(p).isSymLink())
        return fail(refusedFolder(folder, QStringLiteral("È un collegamento ad un'altra cartella.")));
    const QString c = canonicalPath(folder);
    if (!QFileInfo(c).isDir()) return fail(refusedFolder(folder, QStringLiteral("La cartella non esiste.")));
    if (!QDir(c).removeRecursively() || QFileInfo::exists(c))
        return fail(QStringLiteral("Impossibile cancellare la cartella:\r%1").arg(folder));
    if (error) error->clear();
    return true;
}

ForeignContent foreignContent(const QString& folder, const QStringList& patterns, int few) {
    ForeignContent out;
    const QString c = canonicalPath(folder);
    if (c.isEmpty() || !QFileInfo(c).isDir()) return out;
    QList<QRegularExpression> own;
    for (const QString& pat : patterns)
        own << QRegularExpression(QRegularExpression::wildcardToRegularExpression(pat),
                                  QRegularExpression::CaseInsensitiveOption);
    const QDir root(c);
    // Depth first, in name order, links never followed.
    std::function<void(const QString&, bool)> walk = [&](const QString& dir, bool top) {
        const QFileInfoList entries = QDir(dir).entryInfoList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo& fi : entries) {
            const bool folderEntry = fi.isDir() && !fi.isSymLink();
            if (!folderEntry && top) {
                bool mine = false;
                for (const QRegularExpression& re : own)
                    if (re.match(fi.fileName()).hasMatch()) mine = true;
                if (mine) continue;
            }
            if (folderEntry) ++out.folders;
            else ++out.files;
            if (out.first.size() < few) out.first << root.relativeFilePath(fi.absoluteFilePath());
            if (folderEntry) walk(fi.absoluteFilePath(), false);
        }
    };
    walk(c, true);
    return out;
}

} // namespace kv
