// Compound-file reader: header, allocation tables, directory, mini stream; see CompoundReader.h.
#include "platform/xls/CompoundReader.h"

#include <algorithm>
#include <cstring>

namespace kv {

namespace {

// The mini sector size matches the shift of 6 that open() requires in the header.
constexpr uint32_t EndOfChain = 0xFFFFFFFEu;
constexpr uint32_t HeaderFatEntries = 109;
constexpr uint32_t MiniSectorSize = 64;

uint16_t le16(const unsigned char* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t le32(const unsigned char* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

} // namespace

// Both texts are returned as errors to the user, and an empty QString means success throughout
// this file.
QString CompoundReader::notXls() { return QStringLiteral("non è un file XLS."); }
QString CompoundReader::damaged() { return QStringLiteral("il file è danneggiato o incompleto."); }

// The range check compares n against the bytes left after pos, so pos + n cannot overflow. Streams
// read into memory are copied from bytes_. Other streams map a position to a sector through
// sectorShift_, and file offsets add one sector for the header. For example, with 512-byte sectors
// and sectors_ = [7, 8, 9, 20], reading 1,000 bytes at 1,000 reads 536 bytes from sectors 8 and 9
// in one call at 5,096, then 464 bytes at 10,752.
bool CfbStream::read(uint64_t pos, void* out, size_t n) const {
    if (pos > size_ || n > size_ - pos) return false;
    auto* dst = static_cast<char*>(out);
    if (inMemory_) {
        if (n) std::memcpy(dst, bytes_.data() + pos, n);
        return true;
    }
    const uint64_t sectorSize = uint64_t(1) << sectorShift_;
    while (n > 0) {
        uint64_t index = pos >> sectorShift_;
        const uint64_t offset = pos & (sectorSize - 1);
        if (index >= sectors_.size()) return false;
        // Consecutive sectors go in one read.
        uint64_t run = sectorSize - offset;
        const uint32_t first = sectors_[index];
        while (run < n && index + 1 < sectors_.size() && sectors_[index + 1] == sectors_[index] + 1) {
            ++index;
            run += sectorSize;
        }
        const size_t chunk = size_t(std::min<uint64_t>(run, n));
        const qint64 at = qint64((uint64_t(first) + 1) * sectorSize + offset);
        if (!file_->seek(at) || file_->read(dst, qint64(chunk)) != qint64(chunk)) return false;
        dst += chunk;
        pos += chunk;
        n -= chunk;
    }
    return true;
}

// fileSectors_ counts a last sector that is only partly in the file, so reading it fails here: a
// table sector must be whole.
bool CompoundReader::readSector(uint32_t sector, unsigned char* out) const {
    if (sector >= fileSectors_) return false;
    const qint64 at = qint64((uint64_t(sector) + 1) * sectorSize_);
    return file_->seek(at) && file_->read(reinterpret_cast<char*>(out), sectorSize_) == qint64(sectorSize_);
}

// With need 0 the chain is followed to EndOfChain. Otherwise exactly need sectors are taken,
// whatever follows them. Any sector number at or past the limit fails, and so do the free and end
// markers met too early. For example, with table [1, 2, EndOfChain] and start 0, need 0 gives [0,
// 1, 2] and need 2 gives [0, 1]. With [1, 0] the chain fails when it meets 0 again.
bool CompoundReader::chain(const std::vector<uint32_t>& table, uint64_t tableLimit, uint32_t start, uint64_t need,
                           std::vector<uint32_t>& out) const {
    out.clear();
    const uint64_t limit = std::min<uint64_t>(tableLimit, table.size());
    // A sector met twice means the chain loops.
    std::vector<bool> seen(size_t(limit), false);
    uint64_t cur = start;
    while (need == 0 || out.size() < need) {
        if (cur == EndOfChain && need == 0) return true;
        if (cur >= limit || seen[size_t(cur)]) return false;
        seen[size_t(cur)] = true;
        out.push_back(uint32_t(cur));
        cur = table[cur];
    }
    return true;
}

// The file is opened unbuffered because every read is a whole sector or a run of them. For
// example, a 10,000-byte file with 512-byte sectors has 19 sectors after the header, and the last
// one holds 272 bytes.
QString CompoundReader::open(const QString& path) {
    entries_.clear();
    fat_.clear();
    file_ = std::make_shared<QFile>(path);
    if (!file_->open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return QStringLiteral("il file non è leggibile.");
    const qint64 fileSize = file_->size();
    unsigned char h[512];
    if (fileSize < 512 || file_->read(reinterpret_cast<char*>(h), 512) != 512) return notXls();
    static const unsigned char signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    if (std::memcmp(h, signature, 8) != 0) return notXls();
    const uint16_t major = le16(h + 26);
    sectorShift_ = le16(h + 30);
    if ((sectorShift_ != 9 && sectorShift_ != 12) || le16(h + 28) != 0xFFFE) return notXls();
    if (le16(h + 32) != 6) return damaged();
    sectorSize_ = 1u << sectorShift_;
    if (fileSize < qint64(sectorSize_) * 2) return damaged();
    // Sectors after the header; the last may end early where a writer did not pad the file
    // (a table sector must be whole, a stream's bytes must all be there).
    fileSectors_ = (uint64_t(fileSize) - sectorSize_ + sectorSize_ - 1) / sectorSize_;
    const uint32_t fatSectors = le32(h + 44);
    const uint32_t dirStart = le32(h + 48);
    miniCutoff_ = le32(h + 56);
    uint32_t difat = le32(h + 68);
    const uint32_t difatSectors = le32(h + 72);
    if (miniCutoff_ != 4096 || fatSectors == 0 || fatSectors > fileSectors_ || difatSectors > fileSectors_)
        return damaged();

    // Where the allocation table lies: 109 sectors named in the header, the rest in the DIFAT
    // chain (each of its sectors lists sectorSize/4 - 1 more and links to the next).
    std::vector<uint32_t> fatAt;
    // For example, 200 FAT sectors with 512-byte sectors take 109 from the header and 91 from one
    // DIFAT sector. Each DIFAT sector is checked against the header's count, the file and repeats.
    for (uint32_t i = 0; i < HeaderFatEntries && fatAt.size() < fatSectors; ++i) fatAt.push_back(le32(h + 76 + 4 * i));
    std::vector<unsigned char> sector(sectorSize_);
    const uint32_t perSector = sectorSize_ / 4;
    std::vector<bool> seenDifat(size_t(fileSectors_), false);
    for (uint32_t d = 0; fatAt.size() < fatSectors; ++d) {
        if (d >= difatSectors || difat >= fileSectors_ || seenDifat[difat] || !readSector(difat, sector.data()))
            return damaged();
        seenDifat[difat] = true;
        for (uint32_t k = 0; k + 1 < perSector && fatAt.size() < fatSectors; ++k) fatAt.push_back(le32(&sector[4 * k]));
        difat = le32(&sector[4 * (perSector - 1)]);
    }
    // Only entries for sectors that exist in the file are kept: a larger table would name
    // nothing readable.
    const uint64_t entries = std::min<uint64_t>(uint64_t(fatSectors) * perSector, fileSectors_);
    // Entries not read stay EndOfChain. One FAT sector covers 128 sectors, but a file of 20
    // sectors keeps only 20 entries.
    fat_.assign(size_t(entries), EndOfChain);
    for (uint32_t i = 0; i < fatSectors && uint64_t(i) * perSector < entries; ++i) {
        if (!readSector(fatAt[i], sector.data())) return damaged();
        for (uint32_t k = 0; k < perSector && uint64_t(i) * perSector + k < entries; ++k)
            fat_[size_t(i) * perSector + k] = le32(&sector[4 * k]);
    }

    // The directory: 128-byte entries; the first is the root, whose chain is the mini stream.
    std::vector<uint32_t> dir;
    // The directory has no stated length, so its chain is followed to its end.
    if (!chain(fat_, fileSectors_, dirStart, 0, dir) || dir.empty()) return damaged();
    for (uint32_t s : dir) {
        if (!readSector(s, sector.data())) return damaged();
        for (uint32_t off = 0; off + 128 <= sectorSize_; off += 128) {
            const unsigned char* e = &sector[off];
            Entry en;
            en.type = e[66];
            // Storages (1), streams (2) and the root (5) are kept. Unused or unknown entries are
            // dropped, except in the first slot, which must hold the root. Entries are later found
            // by name, not by position.
            if (en.type != 1 && en.type != 2 && en.type != 5) {
                if (entries_.empty()) return damaged(); // no root entry
                continue;
            }
            const uint16_t nameBytes = le16(e + 64);
            // The stored length counts the terminating null, so 18 bytes give 8 characters, and 64
            // bytes give at most 31. The name also ends at its first null.
            const int chars = (nameBytes >= 2 && nameBytes <= 64) ? nameBytes / 2 - 1 : 0;
            for (int i = 0; i < chars; ++i) {
                const uint16_t c = le16(e + 2 * i);
                if (c == 0) break;
                en.name += QChar(c);
            }
            en.start = le32(e + 116);
            en.size = le32(e + 120);
            if (major >= 4) en.size |= uint64_t(le32(e + 124)) << 32; // version 3 leaves the high part undefined
            if (entries_.empty() && en.type != 5) return damaged();
            entries_.push_back(en);
        }
    }
    if (entries_.empty()) return damaged();

    // The mini stream and its table, read only when a small stream is there. When they are
    // damaged the small streams cannot be read, which matters only when one of them is the
    // stream asked for.
    miniStreamSize_ = entries_[0].size;
    miniStream_.clear();
    miniFat_.clear();
    // Only streams of 1 to 4,095 bytes live in the mini stream, and empty streams need nothing.
    const bool anySmall = std::any_of(entries_.begin() + 1, entries_.end(),
                                      [&](const Entry& x) { return x.type == 2 && x.size > 0 && x.size < miniCutoff_; });
    if (anySmall && miniStreamSize_ > 0) {
        // A mini stream of 3,000 bytes needs 6 regular sectors. The mini table's first sector and
        // count are taken from header offsets 60 and 64.
        const uint64_t need = (miniStreamSize_ + sectorSize_ - 1) / sectorSize_;
        std::vector<uint32_t> mf;
        const uint32_t miniFatSectors = le32(h + 64);
        bool ok = need <= fileSectors_ && chain(fat_, fileSectors_, entries_[0].start, need, miniStream_) &&
                  miniFatSectors > 0 && miniFatSectors <= fileSectors_ &&
                  chain(fat_, fileSectors_, le32(h + 60), miniFatSectors, mf);
        for (size_t i = 0; ok && i < mf.size(); ++i) {
            ok = readSector(mf[i], sector.data());
            for (uint32_t k = 0; ok && k < perSector; ++k) miniFat_.push_back(le32(&sector[4 * k]));
        }
        // Cleared state leaves the mini chain limit at 0, so stream() then refuses any small
        // stream as damaged and reads the others normally.
        if (!ok) {
            miniStream_.clear();
            miniFat_.clear();
            miniStreamSize_ = 0;
        }
    }
    return {};
}

// Names are compared case-insensitively, as stream() does, and only stream entries count.
bool CompoundReader::hasStream(const QString& name) const {
    return std::any_of(entries_.begin(), entries_.end(),
                       [&](const Entry& e) { return e.type == 2 && e.name.compare(name, Qt::CaseInsensitive) == 0; });
}

// The result shares this reader's QFile. Empty and small streams are copied into memory, while
// large ones keep only their sector list and are read on demand.
QString CompoundReader::stream(const QString& name, CfbStream& out) const {
    out = CfbStream();
    auto it = std::find_if(entries_.begin(), entries_.end(),
                           [&](const Entry& e) { return e.type == 2 && e.name.compare(name, Qt::CaseInsensitive) == 0; });
    if (it == entries_.end()) return QStringLiteral("il file non contiene una cartella di lavoro valida.");
    out.file_ = file_;
    out.sectorShift_ = sectorShift_;
    out.size_ = it->size;
    if (it->size == 0) {
        out.inMemory_ = true;
        return {};
    }
    if (it->size < miniCutoff_) {
        // In the mini stream: 64-byte sectors inside the root's chain, linked by the mini table.
        const uint64_t miniSectors = (miniStreamSize_ + MiniSectorSize - 1) / MiniSectorSize;
        std::vector<uint32_t> minis;
        if (!chain(miniFat_, miniSectors, it->start, (it->size + MiniSectorSize - 1) / MiniSectorSize, minis))
            return damaged();
        out.inMemory_ = true;
        // The copy is rounded up to whole mini sectors: a 1,000-byte stream takes 16 of them, or
        // 1,024 bytes, and reads stop at its size. Mini sector m lies in regular sector
        // miniStream_[m / 8], at (m % 8) * 64, when sectors are 512 bytes.
        out.bytes_.resize(size_t(minis.size()) * MiniSectorSize);
        const uint32_t perSector = sectorSize_ / MiniSectorSize;
        for (size_t i = 0; i < minis.size(); ++i) {
            if (minis[i] / perSector >= miniStream_.size()) return damaged();
            const uint32_t container = miniStream_[minis[i] / perSector];
            const qint64 at = qint64((uint64_t(container) + 1) * sectorSize_ + (minis[i] % perSector) * MiniSectorSize);
            if (!file_->seek(at) || file_->read(reinterpret_cast<char*>(&out.bytes_[i * MiniSectorSize]), MiniSectorSize) !=
                                        MiniSectorSize)
                return damaged();
        }
        return {};
    }
    // Regular sectors: the chain must hold the whole stream.
    const uint64_t need = (it->size + sectorSize_ - 1) / sectorSize_;
    if (need > fileSectors_ || !chain(fat_, fileSectors_, it->start, need, out.sectors_)) return damaged();
    return {};
}

} // namespace kv
