/*
 * Mounts file systems for tests and removes them when the Montaggio object is destroyed. Each
 * factory first checks for root through MontaggioImpossibile. Bind and memory mounts use the mount
 * system call; disk images are formatted by an external mkfs and then loop-mounted with the mount
 * command. On failure a factory answers null and writes the reason into perche. A Montaggio keeps
 * only its mount point, which spegni and soloLettura act on and which the destructor unmounts.
 */
#include "tests/support/Montaggi.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace kvtest {

namespace {
// Reads errno, so it must be called right after the failing call, before anything else can change
// it.
QString sistema() { return QString::fromLocal8Bit(std::strerror(errno)); }
} // namespace

QString MontaggioImpossibile() {
    // Only the effective user id is checked; a process that is not root gets the reason instead of
    // a failed mount.
    if (::geteuid() != 0) return QStringLiteral("mounting a file system needs root: this case is not run");
    return {};
}

std::unique_ptr<Montaggio> Montaggio::bind(const QString& cartella, const QString& punto, QString* perche) {
    *perche = MontaggioImpossibile();
    if (!perche->isEmpty()) return nullptr;
    QDir().mkpath(punto);
    if (::mount(QFile::encodeName(cartella).constData(), QFile::encodeName(punto).constData(), nullptr, MS_BIND,
                nullptr) != 0) {
        *perche = QStringLiteral("mount --bind %1 %2: %3").arg(cartella, punto, sistema());
        return nullptr;
    }
    return std::unique_ptr<Montaggio>(new Montaggio(punto));
}

std::unique_ptr<Montaggio> Montaggio::bindSolaLettura(const QString& cartella, const QString& punto, QString* perche) {
    auto m = bind(cartella, punto, perche);
    if (!m) return nullptr;
    // A bind mount is made read-only by remounting it.
    if (::mount(nullptr, QFile::encodeName(punto).constData(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
        *perche = QStringLiteral("mount -o remount,ro,bind %1: %2").arg(punto, sistema());
        // Returning here destroys m, whose destructor undoes the bind mount just made.
        return nullptr;
    }
    return m;
}

std::unique_ptr<Montaggio> Montaggio::memoria(const QString& punto, int kb, QString* perche) {
    *perche = MontaggioImpossibile();
    if (!perche->isEmpty()) return nullptr;
    QDir().mkpath(punto);
    // The size is in kilobytes: kb = 512 gives "size=512k".
    const QByteArray opzioni = "size=" + QByteArray::number(kb) + "k";
    if (::mount("tmpfs", QFile::encodeName(punto).constData(), "tmpfs", 0, opzioni.constData()) != 0) {
        *perche = QStringLiteral("mount -t tmpfs at %1: %2").arg(punto, sistema());
        return nullptr;
    }
    return std::unique_ptr<Montaggio>(new Montaggio(punto));
}

namespace {

// A disk image of `kb` kilobytes made by `mkfs` with `opzioni`, loop-mounted at `punto`.
bool MontaImmagine(const QString& mkfsNome, const QStringList& opzioni, const QString& pacchetto, const QString& tipo,
                   const QString& immagine, const QString& punto, int kb, QString* perche) {
    const QString mkfs = QStandardPaths::findExecutable(mkfsNome, {"/usr/sbin", "/sbin", "/usr/bin"});
    if (mkfs.isEmpty()) {
        *perche = QStringLiteral("%1 (%2) is not installed").arg(mkfsNome, pacchetto);
        return false;
    }
    QFile f(immagine);
    // The image size kb * 1024 is computed in 64 bits: kb = 4194304 gives 2^32 bytes, more than an
    // int holds.
    if (!f.open(QIODevice::WriteOnly) || !f.resize(qint64(kb) * 1024)) {
        *perche = QStringLiteral("cannot make the image %1").arg(immagine);
        return false;
    }
    f.close();
    QProcess p;
    // The image path goes after the options; 60 seconds bound both this step and the mount.
    p.start(mkfs, opzioni + QStringList{immagine});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        *perche = QStringLiteral("%1 failed: ").arg(mkfsNome) + QString::fromLocal8Bit(p.readAllStandardError());
        return false;
    }
    QDir().mkpath(punto);
    QProcess m;
    // The mount command sets up the loop device for the image; only the first line of its error
    // output goes into the reason.
    m.start(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("loop"), immagine, punto});
    if (!m.waitForFinished(60000) || m.exitCode() != 0) {
        *perche = QStringLiteral("this machine cannot mount a %1 image (%2)")
                      .arg(tipo, QString::fromLocal8Bit(m.readAllStandardError()).section(u'\n', 0, 0).trimmed());
        return false;
    }
    return true;
}

} // namespace

std::unique_ptr<Montaggio> Montaggio::fat(const QString& immagine, const QString& punto, int kb, QString* perche) {
    *perche = MontaggioImpossibile();
    if (!perche->isEmpty()) return nullptr;
    if (!MontaImmagine(QStringLiteral("mkfs.vfat"), {}, QStringLiteral("dosfstools"), QStringLiteral("FAT"), immagine, punto,
                       kb, perche))
        return nullptr;
    return std::unique_ptr<Montaggio>(new Montaggio(punto));
}

std::unique_ptr<Montaggio> Montaggio::ext4(const QString& immagine, const QString& punto, int kb, QString* perche) {
    *perche = MontaggioImpossibile();
    if (!perche->isEmpty()) return nullptr;
    // -q keeps mkfs.ext4 quiet and -F makes it format a plain file without asking.
    if (!MontaImmagine(QStringLiteral("mkfs.ext4"), {QStringLiteral("-q"), QStringLiteral("-F")}, QStringLiteral("e2fsprogs"),
                       QStringLiteral("ext4"), immagine, punto, kb, perche))
        return nullptr;
    return std::unique_ptr<Montaggio>(new Montaggio(punto));
}

bool Montaggio::spegni(QString* perche) {
    // ext4's own ioctl (EXT4_IOC_SHUTDOWN = _IOR('X', 125, __u32)), without flushing its journal.
    constexpr unsigned long kShutdown = 0x8004587DUL;
    const std::uint32_t senzaGiornale = 2; // EXT4_GOING_FLAGS_NOLOGFLUSH
    // The ioctl acts on the whole file system, so a descriptor on the mount point's folder is
    // enough.
    const int fd = ::open(QFile::encodeName(punto_).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        *perche = QStringLiteral("cannot open %1: %2").arg(punto_, sistema());
        return false;
    }
    const int r = ::ioctl(fd, kShutdown, &senzaGiornale);
    // errno is saved before close, which could change it.
    const QString errore = sistema();
    ::close(fd);
    if (r != 0) *perche = QStringLiteral("the file system at %1 cannot be shut down: %2").arg(punto_, errore);
    return r == 0;
}

bool Montaggio::soloLettura(QString* perche) {
    QProcess m;
    // Unlike bindSolaLettura, this remounts the whole mounted file system read-only, using the
    // mount command instead of the system call.
    m.start(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("remount,ro"), punto_});
    if (!m.waitForFinished(60000) || m.exitCode() != 0) {
        *perche = QStringLiteral("mount -o remount,ro %1: %2").arg(punto_, QString::fromLocal8Bit(m.readAllStandardError()).trimmed());
        return false;
    }
    return true;
}

// Failures are not reported here, and the image file made by fat() or ext4() stays on disk.
Montaggio::~Montaggio() {
    // Detached when busy: the mount goes as soon as nothing uses it.
    if (::umount2(QFile::encodeName(punto_).constData(), 0) != 0)
        ::umount2(QFile::encodeName(punto_).constData(), MNT_DETACH);
}

} // namespace kvtest
