#pragma once
// Compound-file (OLE2 structured storage, version 3, 512-byte sectors) writer for a file that
// holds one stream, as a BIFF8 workbook does ("Workbook"). The stream is produced while the
// file is written: the caller gives its size first, so the header, the allocation tables and
// the directory can be laid out before a byte of the stream exists, and then writes exactly
// that many bytes into the sink. Nothing of the stream is held in memory.
//
// Layout: header, stream sectors, directory sector, FAT sectors, extended allocation (DIFAT)
// sectors. The header lists the first 109 FAT sectors; beyond that (files of about 7 MB and
// more) the DIFAT sectors list the rest.
#include <QString>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

namespace kv {

class ExportFile;

// A byte sink over a file, with its own buffer. Errors are sticky: once a write fails,
// ok() stays false and later writes are ignored.
class FileSink {
public:
    FileSink() = default;
    ~FileSink();
    FileSink(const FileSink&) = delete;
    FileSink& operator=(const FileSink&) = delete;

    // Writes into an open export file (which the caller commits or cancels).
    bool open(ExportFile& file);
    // Takes an anonymous temporary file (removed when closed).
    bool openTemporary();
    void write(const void* data, size_t size);
    void writeZeros(uint64_t count);
    // Writes what is buffered; false when the file is not fully written.
    bool flush();
    // Flushes and closes; false on any error since open.
    bool close();
    bool ok() const { return ok_; }
    uint64_t written() const { return written_; }
    // Reading back a temporary file: rewind() flushes and goes to the start, read() answers
    // the bytes read (0 at the end or on an error).
    bool rewind();
    size_t read(void* data, size_t size);
    // Copies everything written so far into another sink.
    bool copyTo(FileSink& out);

private:
    std::FILE* file_ = nullptr;
    ExportFile* export_ = nullptr;
    std::vector<char> buffer_;
    size_t used_ = 0;
    uint64_t written_ = 0;
    bool ok_ = false;
};

namespace cfb {
constexpr uint32_t SectorSize = 512;
constexpr uint32_t FreeSect = 0xFFFFFFFFu;
constexpr uint32_t EndOfChain = 0xFFFFFFFEu;
constexpr uint32_t FatSect = 0xFFFFFFFDu;
constexpr uint32_t DifSect = 0xFFFFFFFCu;
constexpr uint32_t NoStream = 0xFFFFFFFFu;
// Streams below this size belong in the mini stream; ours are padded up to it instead.
constexpr uint32_t MiniStreamCutoff = 4096;

struct Layout {
    uint64_t streamSize = 0;     // as stored in the directory (at least the cutoff)
    uint32_t streamSectors = 0;
    uint32_t directorySector = 0;
    uint32_t fatSectors = 0;
    uint32_t difatSectors = 0;
    uint32_t firstFatSector = 0;
    uint32_t firstDifatSector = 0;
    uint32_t totalSectors() const { return streamSectors + 1 + fatSectors + difatSectors; }
};

// The sector layout of a file holding one stream of the given size.
Layout layoutFor(uint64_t streamSize);
} // namespace cfb

// Writes an open export file as a compound file with one stream named streamName of streamSize
// bytes; produce must write exactly streamSize bytes into the sink. Returns an error text, empty
// on success; the caller then commits the file (or cancels it after an error).
QString writeCompoundFile(ExportFile& file, const QString& streamName, uint64_t streamSize,
                          const std::function<void(FileSink&)>& produce);

} // namespace kv
