/*
 * Keeps one process-wide progress factory and makes windows through it, falling back to a headless
 * ProgressWindow while none is installed.
 */
#include "platform/sys/Progress.h"

namespace kv {
namespace {
ProgressFactory& factoryRef() {
    static ProgressFactory f;
    return f;
}
} // namespace

void ProgressWindow::closeWindow() {
    // Goes through the virtual setter, so a real window shows a full bar before it is freed.
    setPosition(maximum_);
    deleteLater();
}

ProgressFactory setProgressFactory(ProgressFactory factory) {
    ProgressFactory old = std::move(factoryRef());
    factoryRef() = std::move(factory);
    return old;
}

ProgressWindow* makeProgressWindow(QObject* owner) {
    if (factoryRef()) return factoryRef()(owner);
    return new ProgressWindow(owner);
}

} // namespace kv
