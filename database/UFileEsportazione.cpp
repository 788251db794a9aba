// The text file of an export that stops with an exception.
#include "database/UFileEsportazione.h"

#include <stdexcept>

namespace kelvara {
namespace {
[[noreturn]] void errore(const QString& testo) { throw std::runtime_error(testo.toStdString()); }
} // namespace

FileEsportazione::FileEsportazione(const QString& nome) : f_(nome) {
    if (!f_.open()) errore(f_.error());
}

void FileEsportazione::scrivi(const QString& riga) {
    if (!f_.writeLine(riga)) errore(f_.error());
}

void FileEsportazione::chiudi() {
    if (!f_.commit()) errore(f_.error());
}

} // namespace kelvara
