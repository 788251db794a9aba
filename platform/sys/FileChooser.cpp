/*
 * Every request goes first to the test hook, then to the installed implementation, both held in
 * function-local statics; with neither set the answer is an empty path, which callers take as
 * cancelled. The two folder helpers turn a wanted folder into one a chooser can open in, falling
 * back to the home folder.
 */
#include "platform/sys/FileChooser.h"

#include <QDir>
#include <QFileInfo>

namespace kv {
namespace {
FileChooser& implRef() {
    static FileChooser f;
    return f;
}
FileChooser& hookRef() {
    static FileChooser f;
    return f;
}
} // namespace

QString chooseFile(const FileChooserRequest& request) {
    if (hookRef()) return hookRef()(request);
    if (implRef()) return implRef()(request);
    return {};
}

QString chooseFolder(const QString& title, const QString& initialFolder) {
    FileChooserRequest r;
    r.save = false;
    r.directory = true;
    r.title = title;
    r.folder = initialFolder;
    return chooseFile(r);
}

QString cartellaEsistentePiuVicina(const QString& voluta) {
    if (voluta.trimmed().isEmpty() || QDir::isRelativePath(voluta)) return QDir::homePath();
    QString percorso = QDir::cleanPath(voluta);
    // cleanPath leaves no trailing slash, so each QFileInfo::path() climbs one level; when the
    // parent equals the path itself the climb answers home instead of looping.
    while (!QFileInfo(percorso).isDir()) {
        const QString padre = QFileInfo(percorso).path();
        if (padre == percorso) return QDir::homePath();
        percorso = padre;
    }
    return percorso;
}

QString cartellaPronta(const QString& voluta) {
    if (!voluta.trimmed().isEmpty() && !QDir::isRelativePath(voluta) && QDir().mkpath(voluta))
        return voluta;
    return cartellaEsistentePiuVicina(voluta);
}

void setFileChooserImpl(FileChooser impl) { implRef() = std::move(impl); }

FileChooser setFileChooserHook(FileChooser hook) {
    FileChooser old = std::move(hookRef());
    hookRef() = std::move(hook);
    return old;
}

} // namespace kv
