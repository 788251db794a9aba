// Identities of files, self-closing descriptors, entries read without following links and paths
// resolved as the kernel resolves them.
#include "platform/sys/FileIdentity.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace kv {

namespace {
FileId idOf(const struct stat& st) { return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)}; }

// The real path of an existing file, empty when it cannot be resolved.
QString realPath(const QString& path) {
    char buf[PATH_MAX];
    if (!::realpath(QFile::encodeName(path).constData(), buf)) return {};
    return QFile::decodeName(buf);
}
} // namespace

FileId fileId(const QString& path, bool follow) {
    if (path.isEmpty()) return {};
    struct stat st;
    const QByteArray p = QFile::encodeName(path);
    if ((follow ? ::stat(p.constData(), &st) : ::lstat(p.constData(), &st)) != 0) return {};
    return idOf(st);
}

FileId fileIdOf(int fd) {
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0) return {};
    return idOf(st);
}

void Fd::reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

bool EntryInfo::isDir() const { return exists && S_ISDIR(mode); }
bool EntryInfo::isLink() const { return exists && S_ISLNK(mode); }
bool EntryInfo::isRegular() const { return exists && S_ISREG(mode); }

EntryInfo entryAt(int dirfd, const char* name) {
    EntryInfo e;
    struct statx sx;
    std::memset(&sx, 0, sizeof sx);
    // An empty name reads the descriptor itself.
    const int flags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | (*name ? 0 : AT_EMPTY_PATH);
    if (::statx(dirfd, name, flags, STATX_TYPE | STATX_INO | STATX_MNT_ID, &sx) == 0) {
        e.exists = true;
        e.mode = sx.stx_mode;
        e.id = FileId{static_cast<std::uint64_t>(makedev(sx.stx_dev_major, sx.stx_dev_minor)), sx.stx_ino};
        if (sx.stx_mask & STATX_MNT_ID) e.mountId = sx.stx_mnt_id;
        return e;
    }
    if (errno != ENOSYS && errno != EINVAL) {
        e.error = errno;
        return e;
    }
    struct stat st;
    if (::fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW | (*name ? 0 : AT_EMPTY_PATH)) != 0) {
        e.error = errno;
        return e;
    }
    e.exists = true;
    e.mode = st.st_mode;
    e.id = idOf(st);
    return e;
}

QString expandedPath(const QString& path) {
    QString p = path.trimmed();
    if (p == QLatin1String("~") || p.startsWith(QLatin1String("~/"))) p = QDir::homePath() + p.mid(1);
    while (p.size() > 1 && p.endsWith(u'/')) p.chop(1);
    return p;
}

QString ResolvedPath::path() const {
    if (!complete) return {};
    QString p = existing;
    for (const QString& m : missing) p += (p.endsWith(u'/') ? QString() : QStringLiteral("/")) + m;
    return p;
}

ResolvedPath resolvePath(const QString& path) {
    ResolvedPath r;
    const QString p = expandedPath(path);
    if (p.isEmpty() || !p.startsWith(u'/')) return r;
    QString current = QStringLiteral("/");
    for (const QString& part : p.split(u'/', Qt::SkipEmptyParts)) {
        if (!r.missing.isEmpty()) {
            // Below a folder that does not exist the kernel finds nothing, ".." included.
            if (part == QLatin1String(".") || part == QLatin1String("..")) return {};
            r.missing << part;
            continue;
        }
        if (part == QLatin1String(".")) continue;
        const QString next = current == QLatin1String("/") ? u'/' + part : current + u'/' + part;
        const QString real = realPath(next);
        if (!real.isEmpty()) {
            current = real;
            continue;
        }
        struct stat st;
        const int why = errno;
        // Something is there that cannot be followed (a dangling link, a loop, a file used as a
        // folder): the path names no place.
        if (why != ENOENT || ::lstat(QFile::encodeName(next).constData(), &st) == 0 || part == QLatin1String(".."))
            return {};
        r.missing << part;
    }
    r.existing = current;
    r.complete = true;
    return r;
}

QString systemError(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

} // namespace kv
