#pragma once
// The text file of an export that stops with an exception: Windows-1252 lines ended by CR LF,
// written beside the destination (which kv::ExportFile guards) and put in its place by
// chiudi(). An export that stops with an error before chiudi() leaves an earlier file of that
// name as it was.
#include "platform/sys/ExportFile.h"

#include <QString>

namespace kelvara {

class FileEsportazione {
public:
    // Throws std::runtime_error when the destination is refused or cannot be created.
    explicit FileEsportazione(const QString& nome);
    // Throws when the line cannot be written.
    void scrivi(const QString& riga);
    // Puts the file in place; throws when that fails.
    void chiudi();

private:
    kv::ExportFile f_;
};

} // namespace kelvara
