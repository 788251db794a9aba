/*
 * Reads, unpacks and builds zip archives with libzip. extractAll judges every member before it
 * makes anything: the member's name, the sizes the archive declares against an expansion limit, an
 * optional refuse test and the free disk space. Only then does it write each member through an
 * ExportFile, counting the bytes actually read against what was declared. extractReplacing unpacks
 * into a hidden staging folder beside the destination, links in the old folder's entries that the
 * archive lacks, and swaps the two folders with one rename exchange. create builds the archive in
 * a temporary folder and copies it to its destination through an ExportFile. The expansion limit
 * is one atomic value shared by the whole process.
 */
#include "platform/net/Zip.h"

#include "platform/sys/ExportFile.h"
#include "platform/sys/FileIdentity.h"
#include "platform/sys/PathGuard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <zip.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace kv::zip {
namespace {

void setError(QString* error, const QString& text) {
    if (error) *error = text;
}

// The deleter discards the archive, so a handle opened for reading never writes anything back when
// it is released.
struct ArchiveCloser {
    void operator()(zip_t* z) const {
        if (z) zip_discard(z);
    }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;

Archive openForReading(const QString& archive, QString* error) {
    int code = 0;
    // On failure libzip only reports a numeric code. The code is turned into a zip_error_t to get
    // its text, and the returned Archive is then empty.
    zip_t* z = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &code);
    if (!z) {
        zip_error_t ze;
        zip_error_init_with_code(&ze, code);
        setError(error, QStringLiteral("Cannot open the zip archive \"%1\": %2")
                            .arg(archive, QString::fromLocal8Bit(zip_error_strerror(&ze))));
        zip_error_fini(&ze);
    }
    return Archive(z);
}

// Member names as stored; archives made on Windows may use "\" as the separator.
QStringList names(zip_t* z, QString* error, bool* ok) {
    QStringList out;
    *ok = true;
    // Stops at the first member whose name cannot be read and sets ok to false. The names gathered
    // so far are returned, but callers discard them.
    const zip_int64_t n = zip_get_num_entries(z, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        // ZIP_FL_ENC_GUESS makes libzip convert names of a guessed encoding to UTF-8, which is why
        // the result is decoded as UTF-8.
        const char* name = zip_get_name(z, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
        if (!name) {
            *ok = false;
            setError(error, QStringLiteral("Cannot read the name of member %1: %2")
                                .arg(i)
                                .arg(QString::fromLocal8Bit(zip_strerror(z))));
            return out;
        }
        out << QString::fromUtf8(name);
    }
    return out;
}

QString normalised(const QString& name) {
    QString n = name;
    n.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return n;
}

bool insideFolder(const QString& canonicalRoot, const QString& path) {
    // canonicalFilePath resolves links and is empty for a path that does not exist, so a missing
    // path is never inside. The added "/" keeps a root "/a/b" from matching "/a/bc".
    const QString c = QFileInfo(path).canonicalFilePath();
    return !c.isEmpty() && (c == canonicalRoot || c.startsWith(canonicalRoot + QLatin1Char('/')));
}

// The process-wide limit on what one archive may expand to. It is read by every extraction that
// has no maxTotalBytes of its own.
std::atomic<qint64> g_limit{kDefaultExpansionLimit};

QString megabytes(qint64 bytes) { return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1); }

// The free bytes of the file system that holds the folder (or its nearest existing parent).
qint64 freeBytes(const QString& folder) {
    QString f = folder;
    struct statvfs v;
    while (!f.isEmpty()) {
        // f_bavail counts the blocks open to unprivileged users, and each block is f_frsize bytes.
        // For "/data/new/sub", where only "/data" exists, the loop tries "/data/new/sub", then
        // "/data/new", then "/data".
        if (::statvfs(QFile::encodeName(f).constData(), &v) == 0) return qint64(v.f_bavail) * qint64(v.f_frsize);
        const QString up = QFileInfo(f).path();
        // The path of "/" (or of ".") is itself, so the walk ends there. The result is -1 when no
        // level could be queried, and callers then skip the free-space check.
        if (up == f) break;
        f = up;
    }
    return -1;
}

// Brings the entries of the old folder that the new one lacks into it, as hard links (files),
// copies of links and folders of their own, without following a link.
bool carryOver(int from, int to, int depth = 0) {
    // Beyond 64 levels of nesting the carry-over fails, and extractReplacing gives up.
    if (depth > 64) return false;
    // The descriptor is duplicated so that closedir closes the copy and leaves from open for the
    // openat calls below.
    DIR* d = ::fdopendir(::dup(from));
    if (!d) return false;
    std::vector<QByteArray> names;
    while (dirent* de = ::readdir(d)) {
        const QByteArray n(de->d_name);
        if (n != "." && n != "..") names.push_back(n);
    }
    ::closedir(d);
    for (const QByteArray& n : names) {
        const EntryInfo old = entryAt(from, n.constData());
        const EntryInfo now = entryAt(to, n.constData());
        if (!old.exists) continue;
        if (now.exists) {
            // Where the new folder already holds the name, the archive's entry is kept. Only a
            // folder present in both is descended into, so old files deeper inside it are carried
            // too.
            if (!old.isDir() || !now.isDir()) continue; // the archive's own file wins
        } else if (old.isRegular()) {
            // A hard link shares the old file's data without copying it. It fails across file
            // systems, but the staging folder sits beside the old one.
            if (::linkat(from, n.constData(), to, n.constData(), 0) != 0) return false;
            continue;
        } else if (old.isLink()) {
            char target[4096];
            const ssize_t len = ::readlinkat(from, n.constData(), target, sizeof target - 1);
            if (len < 0) return false;
            target[len] = 0;
            if (::symlinkat(target, to, n.constData()) != 0) return false;
            continue;
        } else if (!old.isDir() || ::mkdirat(to, n.constData(), old.mode & 07777) != 0) {
            if (old.isDir()) return false;
            continue; // devices, FIFOs and sockets are not carried
        }
        // O_NOFOLLOW means a folder swapped for a link in between is not opened, so the recursion
        // never leaves either tree.
        Fd a(::openat(from, n.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        Fd b(::openat(to, n.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!a.valid() || !b.valid() || !carryOver(a.get(), b.get(), depth + 1)) return false;
    }
    return true;
}

} // namespace

qint64 expansionLimit() { return g_limit.load(); }

// Zero or a negative value restores the built-in default instead of turning the limit off.
void setExpansionLimit(qint64 bytes) { g_limit = bytes > 0 ? bytes : kDefaultExpansionLimit; }

bool isUnsafeMemberName(const QString& name) {
    // Backslashes are turned into slashes first. So "dir\..\x" becomes "dir/../x", and it is
    // refused for its ".." part.
    const QString n = normalised(name);
    if (n.startsWith(QLatin1Char('/'))) return true;
    // A second character of ':' marks a drive letter, such as "C:x". A name like "..foo" passes,
    // because only a part that is exactly ".." is refused.
    if (n.size() >= 2 && n.at(1) == QLatin1Char(':')) return true; // drive letter, "C:..."
    const QStringList parts = n.split(QLatin1Char('/'));
    for (const QString& p : parts)
        if (p == QLatin1String("..")) return true;
    return false;
}

QStringList list(const QString& archive, QString* error) {
    Archive z = openForReading(archive, error);
    if (!z) return {};
    bool ok = false;
    QStringList out = names(z.get(), error, &ok);
    // A failure on any member name yields an empty list, with the reason already in error.
    return ok ? out : QStringList();
}

bool extractAll(const QString& archive, const QString& folder, QString* error) {
    return extractAll(archive, folder, ExtractOptions{}, error);
}

bool extractAll(const QString& archive, const QString& folder, const ExtractOptions& options, QString* error) {
    Archive z = openForReading(archive, error);
    if (!z) return false;
    bool ok = false;
    const QStringList members = names(z.get(), error, &ok);
    if (!ok) return false;
    for (const QString& m : members) {
        if (isUnsafeMemberName(m)) {
            setError(error, QStringLiteral("The zip archive \"%1\" was refused: the member \"%2\" would be "
                                           "written outside the folder")
                                .arg(archive, m));
            return false;
        }
    }

    // What the members expand to, as the archive declares it; checked again while reading.
    const qint64 limit = options.maxTotalBytes > 0 ? options.maxTotalBytes : expansionLimit();
    std::vector<qint64> declared(size_t(members.size()), 0);
    qint64 total = 0;
    for (int i = 0; i < members.size(); ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(z.get(), static_cast<zip_uint64_t>(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
            setError(error, QStringLiteral("Cannot read the size of the member \"%1\": %2")
                                .arg(members.at(i), QString::fromLocal8Bit(zip_strerror(z.get()))));
            return false;
        }
        declared[size_t(i)] = qint64(st.size);
        // Each declared size is capped at limit + 1 before it is added, so a huge declared value
        // cannot overflow total. It is still enough on its own to exceed the limit. With a limit
        // of 100 MB, a member declaring 2^63 bytes adds 100 MB + 1 and the archive is refused.
        total += qint64(std::min<zip_uint64_t>(st.size, zip_uint64_t(limit) + 1));
        if (total > limit) {
            setError(error, QStringLiteral("The zip archive \"%1\" was refused: its members expand to more than "
                                           "%2 MB, the limit of an archive")
                                .arg(archive, megabytes(limit)));
            return false;
        }
    }

    // Every member is judged before anything, the folder included, is made.
    if (options.refuse) {
        const QDir into(folder);
        for (const QString& m : members) {
            const QString rel = normalised(m);
            // Folder entries and empty names are not offered to refuse. The test gets the member
            // as stored and the path it would take under folder.
            if (rel.isEmpty() || rel.endsWith(QLatin1Char('/'))) continue;
            const QString why = options.refuse(m, into.filePath(rel));
            if (!why.isEmpty()) {
                setError(error, QStringLiteral("The zip archive \"%1\" was refused: the member \"%2\" %3").arg(archive, m, why));
                return false;
            }
        }
    }

    // total is the sum of the capped declared sizes. It is checked against the free space only
    // when that space could be measured.
    const qint64 available = freeBytes(folder);
    if (available >= 0 && total > available) {
        setError(error, QStringLiteral("The zip archive \"%1\" was refused: its members need %2 MB and the disk of "
                                       "\"%3\" has %4 MB free")
                            .arg(archive, megabytes(total), folder, megabytes(available)));
        return false;
    }

    if (!QDir().mkpath(folder)) {
        setError(error, QStringLiteral("Cannot create the folder \"%1\"").arg(folder));
        return false;
    }
    // All containment checks compare against the canonical form of the folder, which exists from
    // here on.
    const QString root = QFileInfo(folder).canonicalFilePath();
    QDir dir(root);

    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    qint64 written = 0;
    for (int i = 0; i < members.size(); ++i) {
        const QString rel = normalised(members.at(i));
        if (rel.isEmpty()) continue;
        const QString target = dir.filePath(rel);
        if (rel.endsWith(QLatin1Char('/'))) {
            // The check comes after mkpath, so a folder member that resolves outside the root
            // through an existing link fails the extraction.
            if (!QDir().mkpath(target) || !insideFolder(root, target)) {
                setError(error, QStringLiteral("Cannot create the folder \"%1\"").arg(target));
                return false;
            }
            continue;
        }
        const QString parent = QFileInfo(target).absolutePath();
        // A subfolder that already exists as a link to somewhere else must not take the file out.
        if (!QDir().mkpath(parent) || !insideFolder(root, parent)) {
            setError(error, QStringLiteral("Cannot create the folder \"%1\" inside \"%2\"").arg(parent, root));
            return false;
        }
        // Nor a link of the member's own name.
        if (QFileInfo(target).isSymLink()) {
            setError(error, QStringLiteral("Cannot extract the member \"%1\": \"%2\" is a link").arg(members.at(i), target));
            return false;
        }
        // The member is written through ExportFile. commit() is called only after every byte was
        // read and written without error, and cancel() on any failure.
        ExportFile out(target);
        if (!out.open()) {
            setError(error, QStringLiteral("Cannot extract the member \"%1\": %2").arg(members.at(i), out.error()));
            return false;
        }
        zip_file_t* zf = zip_fopen_index(z.get(), static_cast<zip_uint64_t>(i), 0);
        if (!zf) {
            setError(error, QStringLiteral("Cannot read the member \"%1\": %2")
                                .arg(members.at(i), QString::fromLocal8Bit(zip_strerror(z.get()))));
            return false;
        }
        bool good = true;
        QString why;
        qint64 got = 0;
        for (;;) {
            const zip_int64_t n = zip_fread(zf, buffer.data(), static_cast<zip_uint64_t>(buffer.size()));
            if (n < 0) {
                good = false;
                why = QString::fromLocal8Bit(zip_file_strerror(zf));
                break;
            }
            if (n == 0) break;
            got += n;
            written += n;
            // got caps each member at its declared size, and written caps the whole archive at the
            // limit. Both count the bytes actually decompressed, so a member that declares less
            // than it holds is stopped at the first piece that passes its declaration.
            if (got > declared[size_t(i)] || written > limit) {
                good = false;
                why = QStringLiteral("it expands to more than it declares");
                break;
            }
            if (!out.write(buffer.constData(), n)) {
                good = false;
                why = out.error();
                break;
            }
        }
        zip_fclose(zf);
        if (!good || !out.commit()) {
            // When reading and writing went well, the failure was commit(), and its own error is
            // reported.
            if (good) why = out.error();
            out.cancel();
            setError(error, QStringLiteral("Cannot extract the member \"%1\" to \"%2\": %3").arg(members.at(i), target, why));
            return false;
        }
        // Only execute bits are added to the file's current permissions. Other mode bits from the
        // archive are ignored.
        if (options.restoreExecutable) {
            zip_uint8_t opsys = 0;
            zip_uint32_t attributes = 0;
            if (zip_file_get_external_attributes(z.get(), static_cast<zip_uint64_t>(i), 0, &opsys, &attributes) == 0 &&
                opsys == ZIP_OPSYS_UNIX) {
                // For members made on Unix, the upper 16 bits of the external attributes hold the
                // Unix mode. The owner bit sets both ExeOwner and ExeUser.
                const zip_uint32_t mode = attributes >> 16;
                QFileDevice::Permissions p = QFile::permissions(target);
                if (mode & 0100) p |= QFileDevice::ExeOwner | QFileDevice::ExeUser;
                if (mode & 0010) p |= QFileDevice::ExeGroup;
                if (mode & 0001) p |= QFileDevice::ExeOther;
                if (!QFile::setPermissions(target, p)) {
                    setError(error, QStringLiteral("Cannot set the permissions of \"%1\"").arg(target));
                    return false;
                }
            }
        }
    }
    return true;
}

bool extractReplacing(const QString& archive, const QString& folder, const ExtractOptions& options, QString* error) {
    QString f = folder;
    while (f.size() > 1 && f.endsWith(u'/')) f.chop(1);
    const QFileInfo fi(f);
    if (fi.isSymLink() || (fi.exists() && !fi.isDir())) {
        setError(error, QStringLiteral("Cannot install into \"%1\": it is not a folder").arg(f));
        return false;
    }
    const QString parent = fi.absolutePath();
    if (!QDir().mkpath(parent)) {
        setError(error, QStringLiteral("Cannot create the folder \"%1\"").arg(parent));
        return false;
    }
    // The staging folder is hidden and sits in the same parent, so the final rename stays within
    // one file system. For "/opt/app", mkdtemp fills the X's of "/opt/.app.nuovo-XXXXXX".
    QByteArray tmpl = QFile::encodeName(parent + QStringLiteral("/.") + fi.fileName() + QStringLiteral(".nuovo-XXXXXX"));
    if (!::mkdtemp(tmpl.data())) {
        setError(error, QStringLiteral("Cannot create a folder beside \"%1\": %2").arg(f, systemError(errno)));
        return false;
    }
    const QString staging = QFile::decodeName(tmpl);
    // Every failure after the staging folder exists removes it again before reporting.
    auto drop = [&](const QString& why) {
        kv::removeFolderGuarded(staging);
        setError(error, why);
        return false;
    };
    ExtractOptions inStaging = options;
    if (options.refuse)
        inStaging.refuse = [&](const QString& member, const QString& target) {
            // Judged where the member will finally be.
            return options.refuse(member, f + target.mid(staging.size()));
        };
    QString why;
    if (!extractAll(archive, staging, inStaging, &why)) return drop(why);

    Fd up(::open(QFile::encodeName(parent).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const QByteArray name = QFile::encodeName(fi.fileName());
    const QByteArray stagingName = QFile::encodeName(QFileInfo(staging).fileName());
    if (!up.valid()) return drop(QStringLiteral("Cannot open the folder \"%1\"").arg(parent));
    const EntryInfo old = entryAt(up.get(), name.constData());
    // With no old folder, the staging folder is renamed into place. RENAME_NOREPLACE makes this
    // fail, rather than overwrite, if something appeared there in between.
    if (!old.exists) {
        if (::renameat2(up.get(), stagingName.constData(), up.get(), name.constData(), RENAME_NOREPLACE) != 0)
            return drop(QStringLiteral("Cannot install \"%1\": %2").arg(f, systemError(errno)));
        return true;
    }
    if (!old.isDir()) return drop(QStringLiteral("Cannot install into \"%1\": it is not a folder").arg(f));
    {
        Fd from(::openat(up.get(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        Fd to(::openat(up.get(), stagingName.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        // Old entries that the archive lacks are linked into the staging folder before the
        // exchange, so they survive the replacement.
        if (!from.valid() || !to.valid() || !carryOver(from.get(), to.get()))
            return drop(QStringLiteral("Cannot keep the files of \"%1\" that the archive does not hold").arg(f));
    }
    // One exchange: there is no moment without a whole folder there.
    if (::renameat2(up.get(), stagingName.constData(), up.get(), name.constData(), RENAME_EXCHANGE) != 0)
        return drop(QStringLiteral("Cannot install \"%1\": %2").arg(f, systemError(errno)));
    // After the exchange, the staging name holds the old folder, so removing it leaves only the
    // new one in place.
    kv::removeFolderGuarded(staging); // the old folder, now under the staging name
    return true;
}

bool create(const QString& archive, const QStringList& files, QString* error) {
    for (const QString& f : files) {
        // Every input must be a regular file before anything is made.
        if (!QFileInfo(f).isFile()) {
            setError(error, QStringLiteral("The file \"%1\" does not exist").arg(f));
            return false;
        }
    }
    // A non-empty text from destinationRefusal refuses the destination as it stands.
    const QString refusal = destinationRefusal(archive);
    if (!refusal.isEmpty()) {
        setError(error, refusal);
        return false;
    }
    // Made in a folder of its own, then written to the destination as every export is.
    QTemporaryDir work(QDir::temp().filePath(QStringLiteral("kelvara-zip-XXXXXX")));
    if (!work.isValid()) {
        setError(error, QStringLiteral("Cannot create a temporary folder for \"%1\"").arg(archive));
        return false;
    }
    const QString built = work.filePath(QStringLiteral("archive.zip"));
    int code = 0;
    // ZIP_TRUNCATE starts the archive empty. The whole archive is written to disk only by
    // zip_close.
    zip_t* z = zip_open(QFile::encodeName(built).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!z) {
        zip_error_t ze;
        zip_error_init_with_code(&ze, code);
        setError(error, QStringLiteral("Cannot create the zip archive \"%1\": %2")
                            .arg(archive, QString::fromLocal8Bit(zip_error_strerror(&ze))));
        zip_error_fini(&ze);
        return false;
    }
    for (const QString& f : files) {
        // The arguments 0 and -1 take each file whole.
        zip_source_t* src = zip_source_file(z, QFile::encodeName(f).constData(), 0, -1);
        // Members are named by their base name only, and ZIP_FL_OVERWRITE makes a later file with
        // the same base name replace an earlier one.
        const QByteArray name = QFileInfo(f).fileName().toUtf8();
        if (!src || zip_file_add(z, name.constData(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
            setError(error, QStringLiteral("Cannot add \"%1\" to the zip archive: %2")
                                .arg(f, QString::fromLocal8Bit(zip_strerror(z))));
            // A source that zip_file_add did not take is still the caller's to free.
            if (src) zip_source_free(src);
            zip_discard(z);
            return false;
        }
    }
    if (zip_close(z) != 0) {
        setError(error, QStringLiteral("Cannot write the zip archive \"%1\": %2")
                            .arg(archive, QString::fromLocal8Bit(zip_strerror(z))));
        zip_discard(z);
        return false;
    }
    ExportFile out(archive);
    if (!out.open()) {
        setError(error, out.error());
        return false;
    }
    QFile in(built);
    // The built archive is copied in 1 MiB pieces. A failed write stops the copy, and the commit
    // below reports it.
    if (in.open(QIODevice::ReadOnly)) {
        QByteArray chunk;
        while (!(chunk = in.read(1 << 20)).isEmpty())
            if (!out.write(chunk)) break;
    } else {
        // libzip writes nothing for an archive without members: an empty, valid one.
        static const char eocd[22] = {'P', 'K', 5, 6};
        out.write(eocd, sizeof eocd);
    }
    // work, the temporary folder, is removed on every return, whether or not the commit succeeded.
    if (!out.commit()) {
        setError(error, out.error());
        return false;
    }
    return true;
}

} // namespace kv::zip
