#pragma once
// A file's bytes, read and written whole, for tests that check files byte for byte.
#include <QByteArray>
#include <QFile>
#include <QString>

namespace kvtest {

// The file's bytes; empty when it cannot be read.
inline QByteArray LeggiFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces the file with the bytes; false when it cannot be written.
inline bool ScriviFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

} // namespace kvtest
