#pragma once
// Compound-file (OLE2 structured storage) reader: the container of an XLS workbook. Reads the
// header, the allocation table (with its extension, the DIFAT), the directory and the mini
// stream, and hands out one stream for sequential reading.
//
// Nothing of the file is trusted: every sector number is checked against the file's size,
// every chain is followed at most as far as the allocation table reaches (a chain that comes
// back on itself is an error, not a hang), and a stream never reads past the sectors its
// chain holds. Errors are texts for the user ("il file è danneggiato o incompleto.").
#include <QFile>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

namespace kv {

// One stream of a compound file, read by position. Small streams (kept in the mini stream)
// are held in memory; others are read from the file through their sector list.
class CfbStream {
public:
    uint64_t size() const { return size_; }
    // Copies n bytes from pos into out; false when they are not all there or the file
    // cannot be read.
    bool read(uint64_t pos, void* out, size_t n) const;

private:
    friend class CompoundReader;
    std::shared_ptr<QFile> file_;
    std::vector<uint32_t> sectors_;   // the chain, in stream order
    uint32_t sectorShift_ = 9;
    std::vector<unsigned char> bytes_; // a stream of the mini stream
    bool inMemory_ = false;
    uint64_t size_ = 0;
};

class CompoundReader {
public:
    // Reads the header, the allocation tables and the directory. Answers an error text for
    // the user, empty when the file is a sound compound file.
    QString open(const QString& path);
    // True when the directory holds a stream of that name (case-insensitive).
    bool hasStream(const QString& name) const;
    // Opens the stream of that name; an error text when it is missing or damaged.
    QString stream(const QString& name, CfbStream& out) const;

    static QString notXls();
    static QString damaged();

private:
    struct Entry {
        QString name;
        uint8_t type = 0;
        uint32_t start = 0;
        uint64_t size = 0;
    };
    // The sector chain from start, at most `need` sectors (all of it when need is 0).
    // False on a sector outside the file, a chain that loops, or one that ends too early.
    bool chain(const std::vector<uint32_t>& table, uint64_t tableLimit, uint32_t start, uint64_t need,
               std::vector<uint32_t>& out) const;
    bool readSector(uint32_t sector, unsigned char* out) const;

    std::shared_ptr<QFile> file_;
    uint32_t sectorShift_ = 9;
    uint32_t sectorSize_ = 512;
    uint64_t fileSectors_ = 0;
    uint32_t miniCutoff_ = 4096;
    std::vector<uint32_t> fat_;
    std::vector<uint32_t> miniFat_;
    std::vector<uint32_t> miniStream_; // the sectors of the mini stream (the root's chain)
    uint64_t miniStreamSize_ = 0;
    std::vector<Entry> entries_;
};

} // namespace kv
