// The file an export writes: a judged destination, a temporary file made beside it exclusively
// and without following links, judged again and renamed into place when whole.
#include "platform/sys/ExportFile.h"

#include "platform/sys/GuardSnapshot.h"
#include "platform/text/Win1252.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv {

namespace {
// Writes are gathered up to 256 KiB before they go to the file.
constexpr qsizetype kBuffer = 256 * 1024;

QByteArray randomSuffix() {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray s(6, 'x');
    // Six characters drawn from 36 letters and digits.
    for (char& c : s) c = letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))];
    return s;
}
} // namespace

ExportFile::ExportFile(const QString& path) : path_(path) {}

// An export never committed leaves no temporary file behind.
ExportFile::~ExportFile() { cancel(); }

// Once failed, later failures keep the first error text, so the reported cause is the earliest
// one.
bool ExportFile::fail(const QString& text) {
    if (error_.isEmpty() || !failed_) error_ = text;
    failed_ = true;
    return false;
}

bool ExportFile::open() {
    // Opening again drops any earlier temporary file and error.
    cancel();
    error_.clear();
    failed_ = false;
    guard::Destination d = guard::openDestination(path_);
    if (!d.refusal.isEmpty()) return fail(d.refusal);
    if (!d.dir.valid()) return fail(QStringLiteral("Impossibile creare il file %1: %2").arg(path_, d.error));
    // "<name>.part", or another free name when that one is taken (by anything: it is never
    // opened, followed or replaced).
    int why = 0;
    // Up to 100 names; only a taken name or one too long moves on to the next, any other error
    // stops the loop.
    for (int attempt = 0; attempt < 100 && !file_.valid(); ++attempt) {
        QByteArray t = attempt == 0 ? d.name + ".part" : d.name + '.' + randomSuffix() + ".part";
        // A name past NAME_MAX with the suffix falls back to a short hidden one.
        if (t.size() > NAME_MAX) t = '.' + randomSuffix() + ".part";
        // O_EXCL and O_NOFOLLOW: a name that already exists, link or not, is never opened, only
        // passed over.
        file_ = Fd(::openat(d.dir.get(), t.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        why = errno;
        if (file_.valid()) temporary_ = t;
        else if (why != EEXIST && why != ENAMETOOLONG) break;
    }
    if (!file_.valid()) return fail(QStringLiteral("Impossibile creare il file %1: %2").arg(path_, systemError(why)));
    // The new file keeps the permissions of the one it replaces.
    if (d.entry.isRegular()) (void)::fchmod(file_.get(), d.entry.mode & 07777);
    dir_ = std::move(d.dir);
    name_ = d.name;
    buffer_.reserve(kBuffer);
    return true;
}

// Loops over partial writes and retries on EINTR; a write of 0 bytes is reported as ENOSPC. The
// buffer is emptied whether or not it succeeds.
bool ExportFile::flushBuffer() {
    const char* p = buffer_.constData();
    qsizetype left = buffer_.size();
    while (left > 0) {
        const ssize_t n = ::write(file_.get(), p, size_t(left));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            buffer_.clear();
            return fail(QStringLiteral("Errore di scrittura del file %1: %2").arg(path_, systemError(n < 0 ? errno : ENOSPC)));
        }
        p += n;
        left -= n;
    }
    buffer_.clear();
    return true;
}

bool ExportFile::write(const char* data, qint64 size) {
    if (failed_ || !file_.valid()) {
        if (error_.isEmpty()) error_ = QStringLiteral("Il file %1 non è aperto.").arg(path_);
        failed_ = true;
        return false;
    }
    // The gathered bytes go first when the new ones would overflow the buffer, keeping the file in
    // order.
    if (buffer_.size() + size > kBuffer && !flushBuffer()) return false;
    // A write of 256 KiB or more goes out directly: the buffer borrows the caller's bytes without
    // copying and is then rebuilt so it no longer points at them.
    if (size >= kBuffer) {
        buffer_ = QByteArray::fromRawData(data, qsizetype(size));
        const bool ok = flushBuffer();
        buffer_ = QByteArray();
        buffer_.reserve(kBuffer);
        return ok;
    }
    buffer_.append(data, qsizetype(size));
    return true;
}

bool ExportFile::write(const QByteArray& bytes) { return write(bytes.constData(), bytes.size()); }

// Each line becomes Windows-1252 bytes ended by CR LF.
bool ExportFile::writeLine(const QString& text) {
    QByteArray b = toWin1252(text);
    b.append("\r\n", 2);
    return write(b);
}

// Order: flush, fsync, close, judge the destination again, rename. Any failure cancels, so the
// temporary file goes and the destination stays as it was.
bool ExportFile::commit() {
    if (!file_.valid()) {
        if (error_.isEmpty()) error_ = QStringLiteral("Il file %1 non è aperto.").arg(path_);
        return false;
    }
    if (failed_) {
        cancel();
        return false;
    }
    if (!flushBuffer()) {
        cancel();
        return false;
    }
    // release() hands the descriptor to close() so that cancel() does not close it a second time.
    if (::fsync(file_.get()) != 0 || ::close(file_.release()) != 0) {
        const int why = errno;
        cancel();
        return fail(QStringLiteral("Impossibile scrivere il file %1: %2").arg(path_, systemError(why)));
    }
    // Judged again just before the rename: what is at the name now is what gets replaced.
    const QString refusal =
        guard::judgeEntry(guard::snapshot(), dir_.get(), name_, entryAt(dir_.get(), name_.constData()), path_);
    if (!refusal.isEmpty()) {
        cancel();
        return fail(refusal);
    }
    // Both names are in the same directory descriptor, so the rename replaces the destination in
    // one step.
    if (::renameat(dir_.get(), temporary_.constData(), dir_.get(), name_.constData()) != 0) {
        const int why = errno;
        cancel();
        return fail(QStringLiteral("Impossibile scrivere il file %1: %2").arg(path_, systemError(why)));
    }
    // Cleared so that the destructor's cancel() does not unlink the name the file now has.
    temporary_.clear();
    dir_.reset();
    return true;
}

// Copied in 1 MiB chunks; on a read error it returns before commit, and the ExportFile destructor
// removes the temporary file.
bool copyAsExport(const QString& source, const QString& destination, QString* error) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        if (error) *error = QStringLiteral("Impossibile leggere il file %1: %2").arg(source, in.errorString());
        return false;
    }
    ExportFile out(destination);
    bool ok = out.open();
    while (ok) {
        const QByteArray chunk = in.read(1 << 20);
        if (chunk.isEmpty()) break;
        ok = out.write(chunk);
    }
    if (ok && in.error() != QFileDevice::NoError) {
        if (error) *error = QStringLiteral("Impossibile leggere il file %1: %2").arg(source, in.errorString());
        return false;
    }
    if (ok && out.commit()) return true;
    if (error) *error = out.error();
    return false;
}

void ExportFile::cancel() {
    file_.reset();
    buffer_.clear();
    if (dir_.valid() && !temporary_.isEmpty()) ::unlinkat(dir_.get(), temporary_.constData(), 0);
    temporary_.clear();
    dir_.reset();
}

} // namespace kv
