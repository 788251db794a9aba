#include "platform/sys/FileChooser.h"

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

void setFileChooserImpl(FileChooser impl) { implRef() = std::move(impl); }

FileChooser setFileChooserHook(FileChooser hook) {
    FileChooser old = std::move(hookRef());
    hookRef() = std::move(hook);
    return old;
}

} // namespace kv
