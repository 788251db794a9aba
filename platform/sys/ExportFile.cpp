// The file an export writes: a guarded destination, written beside it and renamed into place.
#include "platform/sys/ExportFile.h"

#include "platform/sys/PathGuard.h"
#include "platform/text/Win1252.h"

namespace kv {

ExportFile::ExportFile(const QString& path) : path_(path), file_(path) {
    // Never written in place: a failure must leave the earlier file.
    file_.setDirectWriteFallback(false);
}

ExportFile::~ExportFile() {
    if (file_.isOpen()) file_.cancelWriting();
}

bool ExportFile::open() {
    error_ = destinationRefusal(path_);
    if (!error_.isEmpty()) {
        failed_ = true;
        return false;
    }
    if (!file_.open(QIODevice::WriteOnly)) {
        error_ = QStringLiteral("Impossibile creare il file %1: %2").arg(path_, file_.errorString());
        failed_ = true;
        return false;
    }
    failed_ = false;
    return true;
}

bool ExportFile::write(const QByteArray& bytes) {
    if (failed_ || !file_.isOpen()) {
        if (error_.isEmpty()) error_ = QStringLiteral("Il file %1 non è aperto.").arg(path_);
        failed_ = true;
        return false;
    }
    if (file_.write(bytes) != bytes.size()) {
        error_ = QStringLiteral("Errore di scrittura del file %1: %2").arg(path_, file_.errorString());
        failed_ = true;
        return false;
    }
    return true;
}

bool ExportFile::writeLine(const QString& text) {
    QByteArray b = toWin1252(text);
    b.append("\r\n", 2);
    return write(b);
}

bool ExportFile::commit() {
    if (!file_.isOpen()) {
        if (error_.isEmpty()) error_ = QStringLiteral("Il file %1 non è aperto.").arg(path_);
        return false;
    }
    if (failed_) {
        file_.cancelWriting();
        file_.commit(); // closes the device; the destination stays
        return false;
    }
    if (!file_.commit()) {
        error_ = QStringLiteral("Impossibile scrivere il file %1: %2").arg(path_, file_.errorString());
        failed_ = true;
        return false;
    }
    return true;
}

void ExportFile::cancel() {
    if (!file_.isOpen()) return;
    file_.cancelWriting();
    file_.commit();
}

} // namespace kv
