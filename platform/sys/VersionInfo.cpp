/*
 * Reads the version block back from an ELF file. readVersionInfo() checks the ELF identity and
 * lets findSection() walk the section headers of the file's class to find kVersionSectionName. It
 * then splits the section's bytes at NULs into key=value entries and takes the four numbers of
 * Fixed.FileVersion. Every failure leaves the output untouched and gives an Italian reason through
 * fail(). compareVersions() works on dotted text only.
 */
#include "platform/sys/VersionInfo.h"

#include <QFile>
#include <QStringList>

#include <cstring>
#include <elf.h>

namespace kv {
namespace {

// Caps how much of the section is read, whatever size its header claims.
constexpr qint64 kMaxBlock = 64 * 1024;
const QByteArray kMagic("KELVARA-VERSION-1");

template <typename T>
bool readAt(QFile& f, qint64 offset, T& out) {
    // A short read, such as at the end of the file, counts as a failure too.
    if (offset < 0 || !f.seek(offset)) return false;
    return f.read(reinterpret_cast<char*>(&out), sizeof(T)) == qint64(sizeof(T));
}

bool fail(QString* error, const QString& why) {
    if (error) *error = why;
    return false;
}

// Finds the section in an ELF file of class Ehdr/Shdr; offset and size of its bytes.
template <typename Ehdr, typename Shdr>
bool findSection(QFile& f, qint64& secOffset, qint64& secSize, QString* error) {
    Ehdr eh;
    if (!readAt(f, 0, eh)) return fail(error, QStringLiteral("intestazione ELF illeggibile"));
    // The headers cannot be walked when the entry size differs from this class's structure, there
    // are no sections, or the name-table index is out of range.
    if (eh.e_shentsize != sizeof(Shdr) || eh.e_shnum == 0 || eh.e_shstrndx >= eh.e_shnum)
        return fail(error, QStringLiteral("tabella delle sezioni assente"));
    const qint64 fileSize = f.size();
    auto sectionAt = [&](unsigned i, Shdr& sh) {
        return readAt(f, qint64(eh.e_shoff) + qint64(i) * qint64(sizeof(Shdr)), sh);
    };
    Shdr strSec;
    if (!sectionAt(eh.e_shstrndx, strSec)) return fail(error, QStringLiteral("nomi delle sezioni illeggibili"));
    // The name table must lie inside the file and stay under 16 MiB before it is read whole.
    if (qint64(strSec.sh_offset) + qint64(strSec.sh_size) > fileSize || strSec.sh_size > 16 * 1024 * 1024)
        return fail(error, QStringLiteral("nomi delle sezioni fuori dal file"));
    if (!f.seek(qint64(strSec.sh_offset))) return fail(error, QStringLiteral("lettura fallita"));
    const QByteArray names = f.read(qint64(strSec.sh_size));
    for (unsigned i = 0; i < eh.e_shnum; ++i) {
        Shdr sh;
        if (!sectionAt(i, sh)) return fail(error, QStringLiteral("sezione illeggibile"));
        // A name offset outside the table is skipped. Within it, strcmp stops at the table's NULs
        // or at the terminator a QByteArray keeps after its data.
        if (sh.sh_name >= unsigned(names.size())) continue;
        if (std::strcmp(names.constData() + sh.sh_name, kVersionSectionName) != 0) continue;
        // An SHT_NOBITS section occupies no bytes in the file, so its offset names nothing to
        // read.
        if (sh.sh_type == SHT_NOBITS || qint64(sh.sh_offset) + qint64(sh.sh_size) > fileSize)
            return fail(error, QStringLiteral("blocco di versione fuori dal file"));
        secOffset = qint64(sh.sh_offset);
        secSize = qint64(sh.sh_size);
        return true;
    }
    return fail(error, QStringLiteral("il file non contiene informazioni di versione"));
}

bool parseVersion(const QString& text, VersionInfo& info) {
    const QStringList parts = text.split(u'.');
    // Each of exactly four dotted parts must be 0..65535, so "1.2.3" or "1.2.3.70000" is refused
    // and info is left unchanged.
    if (parts.size() != 4) return false;
    quint16 n[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        const uint v = parts[i].toUInt(&ok);
        if (!ok || v > 0xFFFF) return false;
        n[i] = quint16(v);
    }
    info.major = n[0];
    info.minor = n[1];
    info.release = n[2];
    info.build = n[3];
    return true;
}

} // namespace

QString VersionInfo::fileVersion() const {
    return QStringLiteral("%1.%2.%3.%4").arg(major).arg(minor).arg(release).arg(build);
}

QString VersionInfo::stringValue(const QString& langCodePage, const QString& name) const {
    return entries.value(QStringLiteral("StringFileInfo\\") + langCodePage + u'\\' + name);
}

bool readVersionInfo(const QString& path, VersionInfo& info, QString* error) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return fail(error, QStringLiteral("impossibile aprire ") + path);
    unsigned char ident[EI_NIDENT];
    if (f.read(reinterpret_cast<char*>(ident), EI_NIDENT) != EI_NIDENT || std::memcmp(ident, ELFMAG, SELFMAG) != 0)
        return fail(error, QStringLiteral("non è un file eseguibile ELF"));
    // Only little-endian files are accepted, since the headers are copied byte for byte into the
    // elf.h structures and their fields are used as they are.
    if (ident[EI_DATA] != ELFDATA2LSB) return fail(error, QStringLiteral("formato ELF non gestito"));
    qint64 offset = 0, size = 0;
    bool found = false;
    if (ident[EI_CLASS] == ELFCLASS64)
        found = findSection<Elf64_Ehdr, Elf64_Shdr>(f, offset, size, error);
    else if (ident[EI_CLASS] == ELFCLASS32)
        found = findSection<Elf32_Ehdr, Elf32_Shdr>(f, offset, size, error);
    else
        return fail(error, QStringLiteral("formato ELF non gestito"));
    if (!found) return false;
    // A longer section is cut to kMaxBlock bytes, and the entries then end where the cut falls.
    if (size > kMaxBlock) size = kMaxBlock;
    if (!f.seek(offset)) return fail(error, QStringLiteral("lettura fallita"));
    const QByteArray block = f.read(size);

    // The section may hold more than one block (it never should): the first one counts.
    const QList<QByteArray> items = block.split('\0');
    // The first item must be the magic entry itself, so the block has to start at the section's
    // first byte.
    if (items.isEmpty() || items.first() != kMagic)
        return fail(error, QStringLiteral("blocco di versione non valido"));
    VersionInfo result;
    for (qsizetype i = 1; i < items.size(); ++i) {
        // An empty item, produced by two NULs in a row, marks the block's end.
        if (items[i].isEmpty()) break;
        const qsizetype eq = items[i].indexOf('=');
        // An item without '=', or with nothing before it, is skipped. A later duplicate key
        // replaces the earlier value in the map.
        if (eq <= 0) continue;
        result.entries.insert(QString::fromUtf8(items[i].left(eq)), QString::fromUtf8(items[i].mid(eq + 1)));
    }
    // Fixed.FileVersion is required: when it is absent or is not four numbers, the call fails and
    // info keeps its old content.
    if (!parseVersion(result.entries.value(QStringLiteral("Fixed.FileVersion")), result))
        return fail(error, QStringLiteral("versione del file non valida"));
    info = result;
    return true;
}

int compareVersions(const QString& a, const QString& b) {
    const QStringList pa = a.trimmed().split(QLatin1Char('.'));
    const QStringList pb = b.trimmed().split(QLatin1Char('.'));
    for (qsizetype i = 0; i < qMax(pa.size(), pb.size()); ++i) {
        const QString x = i < pa.size() ? pa.at(i).trimmed() : QStringLiteral("0");
        const QString y = i < pb.size() ? pb.at(i).trimmed() : QStringLiteral("0");
        bool nx = false, ny = false;
        const qulonglong vx = x.toULongLong(&nx), vy = y.toULongLong(&ny);
        if (nx && ny) {
            if (vx != vy) return vx < vy ? -1 : 1;
            continue;
        }
        // When exactly one side is numeric, "1.2" against "1.beta" gives -1. An empty part, as in
        // "1..2", is not a number and so counts as text.
        if (nx != ny) return nx ? -1 : 1; // a number before any text
        // When both parts are text, they are compared by code unit with letter case counted, so
        // "B" sorts before "a".
        if (const int c = x.compare(y); c != 0) return c < 0 ? -1 : 1;
    }
    return 0;
}

} // namespace kv
