#pragma once
// Files and folders by what they are rather than by how a path names them: a device and an
// inode. Two paths name the same file exactly when their identities are equal, whatever links,
// "..", bind mounts, letter case (on a FAT or SMB disk) or relative forms they hold.
//
// Also the small pieces every guarded routine shares: a descriptor that closes itself, the
// mount a file belongs to, and a path resolved as the kernel resolves it.
#include <QByteArray>
#include <QHashFunctions>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace kv {

struct FileId {
    std::uint64_t dev = 0;
    std::uint64_t ino = 0;
    bool valid() const { return dev != 0 || ino != 0; }
    friend bool operator==(const FileId& a, const FileId& b) { return a.dev == b.dev && a.ino == b.ino; }
    friend bool operator!=(const FileId& a, const FileId& b) { return !(a == b); }
};
inline size_t qHash(const FileId& id, size_t seed = 0) { return qHashMulti(seed, id.dev, id.ino); }

// The identity of what the path names (through a final link when `follow`); invalid when
// nothing is there.
FileId fileId(const QString& path, bool follow = true);
// The identity of an open descriptor.
FileId fileIdOf(int fd);

// A descriptor closed when it goes out of scope.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(Fd&& o) noexcept : fd_(o.release()) {}
    Fd& operator=(Fd&& o) noexcept {
        if (this != &o) {
            reset();
            fd_ = o.release();
        }
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release() {
        const int f = fd_;
        fd_ = -1;
        return f;
    }
    void reset(int fd = -1);

private:
    int fd_ = -1;
};

// What lies at a name inside a folder, never through a link: its kind, identity and mount.
struct EntryInfo {
    bool exists = false;
    unsigned mode = 0;          // st_mode
    FileId id;
    std::uint64_t mountId = 0;  // 0 when the kernel does not tell
    int error = 0;              // errno when it could not be read (ENOENT: nothing there)
    bool isDir() const;
    bool isLink() const;
    bool isRegular() const;
};
EntryInfo entryAt(int dirfd, const char* name);

// The path with a leading "~" made the home folder and trailing separators dropped ("/" stays).
QString expandedPath(const QString& path);

// A path resolved the way the kernel does: the part that exists, with every link and ".."
// resolved, followed by the names that do not exist yet. `complete` is false (and the path
// empty) when the path is empty or relative, or when "." or ".." follows a missing folder
// ("mancante/../x": the kernel finds nothing there).
struct ResolvedPath {
    bool complete = false;
    QString existing;  // absolute, links resolved
    QStringList missing;
    QString path() const;
};
ResolvedPath resolvePath(const QString& path);

// The operating system's text for an errno.
QString systemError(int code);

} // namespace kv
