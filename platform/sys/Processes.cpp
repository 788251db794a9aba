/*
 * Counts the current user's processes whose executable matches a name. It walks the numeric
 * entries of /proc, keeps those owned by the effective user, and gets each executable path through
 * executableOf(). A process without a readable exe link falls back to the first argument of its
 * command line.
 */
#include "platform/sys/Processes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace kv {
namespace {

QString executableOf(const QString& pidDir) {
    // An unreadable or absent link gives an empty target, and then the command line is tried.
    QString exe = QFile::symLinkTarget(pidDir + QStringLiteral("/exe"));
    if (!exe.isEmpty()) {
        // A replaced or removed executable reads as "path (deleted)".
        static const QString deleted = QStringLiteral(" (deleted)");
        if (exe.endsWith(deleted)) exe.chop(deleted.size());
        return exe;
    }
    QFile cmd(pidDir + QStringLiteral("/cmdline"));
    if (!cmd.open(QIODevice::ReadOnly)) return {};
    const QByteArray raw = cmd.read(4096);
    // The command line holds NUL-separated arguments, of which at most 4096 bytes are read, and
    // only the first argument is used.
    const int end = raw.indexOf('\0');
    return QString::fromLocal8Bit(end >= 0 ? raw.left(end) : raw);
}

} // namespace

int countProcesses(const QString& name) {
    if (name.isEmpty()) return 0;
    int count = 0;
    const QDir proc(QStringLiteral("/proc"));
    const QStringList entries = proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool isPid = false;
        entry.toLongLong(&isPid);
        if (!isPid) continue;
        // Only the user's own: another user's process may be named as it likes.
        struct stat st {};
        // The owner of /proc/<pid> is the process's user. A failed stat, such as for a process
        // that ended after the listing, also skips the entry.
        if (::stat(QFile::encodeName(proc.filePath(entry)).constData(), &st) != 0 || st.st_uid != ::geteuid()) continue;
        const QString exe = executableOf(proc.filePath(entry));
        if (exe.isEmpty()) continue;
        const QString base = QFileInfo(exe).fileName();
        if (base.compare(name, Qt::CaseInsensitive) == 0 || exe.compare(name, Qt::CaseInsensitive) == 0)
            ++count;
    }
    return count;
}

} // namespace kv
