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

void setFileChooserImpl(FileChooser impl) { implRef() = std::move(impl); }

FileChooser setFileChooserHook(FileChooser hook) {
    FileChooser old = std::move(hookRef());
    hookRef() = std::move(hook);
    return old;
}

} // namespace kv
