/*
 * Writes a compound file that holds one stream, passing the stream's bytes through a buffered sink
 * so the stream is never held whole in memory. FileSink gathers writes in a 1 MiB buffer and sends
 * them either to an ExportFile or to an anonymous temporary file, which can be rewound and copied
 * into another sink. layoutFor works out from the stream size how many FAT and DIFAT sectors are
 * needed and where each part lies. writeCompoundFile then writes the header from that layout, lets
 * the caller's producer write the stream, pads it to whole sectors and appends the directory, FAT
 * and DIFAT sectors, in the order layoutFor numbered them.
 */
#include "platform/xls/CompoundFile.h"

#include "platform/sys/ExportFile.h"

#include <QFile>
#include <algorithm>
#include <cstring>

namespace kv {

namespace {
// The sink's buffer size, also used by copyTo as the size of its read chunks.
constexpr size_t SinkBuffer = 1 << 20;

// Compound files store every field little-endian, whatever the host's byte order.
void put16(unsigned char* p, uint16_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}
void put32(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
} // namespace

// --- FileSink ---

FileSink::~FileSink() {
    if (file_) std::fclose(file_);
}

// Any previous target is closed first. The sink only points at the ExportFile: close() drops the
// pointer without closing or committing the file.
bool FileSink::open(ExportFile& file) {
    if (file_ || export_) close();
    export_ = &file;
    buffer_.assign(SinkBuffer, 0);
    used_ = 0;
    written_ = 0;
    ok_ = file.isOpen();
    return ok_;
}

// std::tmpfile opens the file for reading and writing, and it is removed when it is closed or when
// the program ends.
bool FileSink::openTemporary() {
    if (file_ || export_) close();
    file_ = std::tmpfile();
    buffer_.assign(SinkBuffer, 0);
    used_ = 0;
    written_ = 0;
    ok_ = file_ != nullptr;
    return ok_;
}

// written_ counts each byte handed in, including bytes that go straight to the target. Data that
// does not fit behind the buffered bytes flushes them first. Data at least as large as the whole
// buffer is then written directly, and anything smaller goes into the emptied buffer. For example,
// with 900 KiB buffered, 200 KiB flushes the 900 KiB and is then buffered, while 2 MiB flushes and
// is written in one call.
void FileSink::write(const void* data, size_t size) {
    if (!ok_) return;
    written_ += size;
    const char* p = static_cast<const char*>(data);
    if (used_ + size > buffer_.size()) {
        if (!flush()) return;
        if (size >= buffer_.size()) {
            if (export_ ? !export_->write(p, qint64(size)) : std::fwrite(p, 1, size, file_) != size) ok_ = false;
            return;
        }
    }
    std::memcpy(buffer_.data() + used_, p, size);
    used_ += size;
}

// The zeros go through write() in pieces of at most 4096 bytes, so they share the buffer, and the
// loop stops as soon as an error is sticky.
void FileSink::writeZeros(uint64_t count) {
    static const char zeros[4096] = {};
    while (count > 0 && ok_) {
        size_t n = static_cast<size_t>(std::min<uint64_t>(count, sizeof zeros));
        write(zeros, n);
        count -= n;
    }
}

// used_ is reset even after a failed write, so buffered bytes are never sent twice.
bool FileSink::flush() {
    if ((!file_ && !export_) || !ok_) return false;
    if (used_ > 0 && (export_ ? !export_->write(buffer_.data(), qint64(used_))
                              : std::fwrite(buffer_.data(), 1, used_, file_) != used_))
        ok_ = false;
    used_ = 0;
    return ok_;
}

// Closing the temporary file also removes it, and the buffer's memory is released. ok_ is left as
// it is, so the result reports any error since open, and a later open sets ok_ again.
bool FileSink::close() {
    if (!file_ && !export_) return false;
    flush();
    if (file_ && std::fclose(file_) != 0) ok_ = false;
    file_ = nullptr;
    export_ = nullptr;
    buffer_.clear();
    buffer_.shrink_to_fit();
    return ok_;
}

// Only a temporary file can be read back; an export target is refused.
bool FileSink::rewind() {
    if (export_ || !flush()) return false;
    if (std::fseek(file_, 0, SEEK_SET) != 0) ok_ = false;
    return ok_;
}

size_t FileSink::read(void* data, size_t size) {
    if (!file_ || !ok_) return 0;
    return std::fread(data, 1, size, file_);
}

// Exactly written_ bytes are read back from the start. A read that returns nothing before that
// count marks this sink as failed. Errors in the other sink show only through out.ok().
bool FileSink::copyTo(FileSink& out) {
    if (!rewind()) return false;
    std::vector<char> chunk(SinkBuffer);
    uint64_t left = written_;
    while (left > 0) {
        size_t got = read(chunk.data(), static_cast<size_t>(std::min<uint64_t>(left, chunk.size())));
        if (got == 0) return ok_ = false;
        out.write(chunk.data(), got);
        left -= got;
    }
    return out.ok();
}

// --- layout ---

namespace cfb {

// The stream is padded to at least the mini-stream cutoff, so it always lives in regular sectors.
// The loop tries FAT counts from 1 until the FAT's 128 entries per sector cover the stream, the
// directory, the FAT itself and the DIFAT, which is only needed past 109 FAT sectors. For example,
// 13,900 stream sectors: f = 109 needs 14,010 entries but has 13,952; f = 110 needs one DIFAT
// sector and 14,012 entries, and has 14,080.
Layout layoutFor(uint64_t streamSize) {
    Layout l;
    l.streamSize = std::max<uint64_t>(streamSize, MiniStreamCutoff);
    l.streamSectors = static_cast<uint32_t>((l.streamSize + SectorSize - 1) / SectorSize);
    const uint32_t perFat = SectorSize / 4;        // 128 entries
    const uint32_t perDifat = perFat - 1;          // 127 entries and the next link
    uint32_t f = 1;
    for (;;) {
        uint32_t d = f > 109 ? (f - 109 + perDifat - 1) / perDifat : 0;
        uint64_t needed = uint64_t(l.streamSectors) + 1 + f + d;
        if (uint64_t(f) * perFat >= needed) {
            l.fatSectors = f;
            l.difatSectors = d;
            break;
        }
        ++f;
    }
    // Sectors are numbered stream first from 0, then the directory, then the FAT, then the DIFAT;
    // with no DIFAT the header gets EndOfChain.
    l.directorySector = l.streamSectors;
    l.firstFatSector = l.directorySector + 1;
    l.firstDifatSector = l.difatSectors ? l.firstFatSector + l.fatSectors : EndOfChain;
    return l;
}

} // namespace cfb

namespace {

using namespace cfb;

void writeHeader(FileSink& out, const Layout& l) {
    unsigned char h[SectorSize];
    std::memset(h, 0, sizeof h);
    static const unsigned char signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::memcpy(h, signature, 8);
    put16(h + 24, 0x003E);        // minor version
    put16(h + 26, 0x0003);        // major version 3
    put16(h + 28, 0xFFFE);        // little-endian
    put16(h + 30, 9);             // 512-byte sectors
    put16(h + 32, 6);             // 64-byte mini sectors
    put32(h + 40, 0);             // directory sectors (0 in version 3)
    put32(h + 44, l.fatSectors);
    put32(h + 48, l.directorySector);
    put32(h + 52, 0);             // transactions
    put32(h + 56, MiniStreamCutoff);
    put32(h + 60, EndOfChain);    // no mini FAT
    put32(h + 64, 0);
    put32(h + 68, l.firstDifatSector);
    put32(h + 72, l.difatSectors);
    // The FAT sectors are consecutive, so header slot i names firstFatSector + i.
    for (uint32_t i = 0; i < 109; ++i)
        put32(h + 76 + 4 * i, i < l.fatSectors ? l.firstFatSector + i : FreeSect);
    out.write(h, sizeof h);
}

// The name is cut to 31 UTF-16 characters, and its length is given in bytes including the
// terminating null: "Workbook" gives 18. Every entry is black and has no siblings, so the root's
// child link alone leads to the stream. The size is written as 32 bits, and writeCompoundFile
// refuses larger streams first.
void directoryEntry(unsigned char* e, const QString& name, uint8_t type, uint32_t child, uint32_t start,
                    uint64_t size) {
    std::memset(e, 0, 128);
    const int chars = std::min<int>(static_cast<int>(name.size()), 31);
    for (int i = 0; i < chars; ++i) put16(e + 2 * i, name.at(i).unicode());
    put16(e + 64, chars ? static_cast<uint16_t>((chars + 1) * 2) : 0);
    e[66] = type;
    e[67] = 1;                    // black
    put32(e + 68, NoStream);      // left sibling
    put32(e + 72, NoStream);      // right sibling
    put32(e + 76, child);
    put32(e + 116, start);
    put32(e + 120, static_cast<uint32_t>(size));
    put32(e + 124, 0);
}

// Called right after the padded stream, so the directory lands at sector streamSectors, as
// layoutFor placed it.
void writeTables(FileSink& out, const QString& streamName, const Layout& l) {
    // Directory: the root, the stream, two unused entries.
    unsigned char dir[SectorSize];
    directoryEntry(dir, QStringLiteral("Root Entry"), 5, 1, EndOfChain, 0);
    directoryEntry(dir + 128, streamName, 2, NoStream, 0, l.streamSize);
    directoryEntry(dir + 256, QString(), 0, NoStream, 0, 0);
    directoryEntry(dir + 384, QString(), 0, NoStream, 0, 0);
    out.write(dir, sizeof dir);

    // FAT: the stream's chain, the directory, the FAT and DIFAT sectors, free entries after.
    const uint32_t total = l.totalSectors();
    unsigned char sector[SectorSize];
    // id runs across all FAT entries, so entry id describes sector id.
    uint32_t id = 0;
    for (uint32_t s = 0; s < l.fatSectors; ++s) {
        for (uint32_t k = 0; k < SectorSize / 4; ++k, ++id) {
            uint32_t v;
            // With 20 stream sectors, entries 0 to 18 link to the next, 19 ends the chain, 20 is
            // the directory, 21 is the FAT sector and the rest are free.
            if (id < l.streamSectors) v = id + 1 < l.streamSectors ? id + 1 : EndOfChain;
            else if (id == l.directorySector) v = EndOfChain;
            else if (id >= l.firstFatSector && id < l.firstFatSector + l.fatSectors) v = FatSect;
            else if (id < total) v = DifSect;
            else v = FreeSect;
            put32(sector + 4 * k, v);
        }
        out.write(sector, sizeof sector);
    }

    // DIFAT: the FAT sectors past the 109 of the header, 127 per sector and a link to the next.
    uint32_t fat = 109;
    for (uint32_t s = 0; s < l.difatSectors; ++s) {
        for (uint32_t k = 0; k < 127; ++k, ++fat)
            put32(sector + 4 * k, fat < l.fatSectors ? l.firstFatSector + fat : FreeSect);
        put32(sector + 4 * 127, s + 1 < l.difatSectors ? l.firstDifatSector + s + 1 : EndOfChain);
        out.write(sector, sizeof sector);
    }
}

} // namespace

// Streams above 0xFFFFFE00 bytes are refused before anything is written. The error texts are in
// Italian, for the user.
QString writeCompoundFile(ExportFile& file, const QString& streamName, uint64_t streamSize,
                          const std::function<void(FileSink&)>& produce) {
    const QString path = file.fileName();
    if (streamSize > 0xFFFFFE00ull) return QStringLiteral("Il file \"%1\" supera la dimensione massima.").arg(path);
    const Layout l = layoutFor(streamSize);
    FileSink out;
    if (!out.open(file)) return QStringLiteral("Impossibile creare il file \"%1\".").arg(path);
    writeHeader(out, l);
    // The producer's byte count is measured against the sink after the 512-byte header. Any
    // mismatch means the tables laid out earlier would not fit the content, so they are not
    // written.
    const uint64_t before = out.written();
    produce(out);
    const uint64_t produced = out.written() - before;
    QString error;
    if (produced != streamSize) {
        error = QStringLiteral("Errore interno nella scrittura del file \"%1\".").arg(path);
    } else {
        // Fills the last stream sector. A stream of 10,000 bytes uses 20 sectors and gets 240 zero
        // bytes. A 1,000-byte stream gets 3,096, up to the 4,096 bytes its directory entry states.
        out.writeZeros(uint64_t(l.streamSectors) * SectorSize - produced);
        writeTables(out, streamName, l);
        // The ExportFile's own error text is preferred when it has one.
        if (!out.close()) error = file.error().isEmpty() ? QStringLiteral("Errore di scrittura del file \"%1\".").arg(path)
                                                        : file.error();
    }
    // Releases the sink after an error. Committing or cancelling the file is left to the caller,
    // and a second close() only returns false.
    if (!error.isEmpty()) out.close();
    return error;
}

} // namespace kv
