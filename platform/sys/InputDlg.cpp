/*
 * Keeps two function-local static handlers, the test hook and the installed dialog; askInput asks
 * the hook first, then the dialog, and answers nullopt when neither is set.
 */
#include "platform/sys/InputDlg.h"

namespace kv {
namespace {
InputHandler& implRef() {
    static InputHandler h;
    return h;
}
InputHandler& hookRef() {
    static InputHandler h;
    return h;
}
} // namespace

std::optional<QVariant> askInput(const InputRequest& request) {
    if (hookRef()) return hookRef()(request);
    if (implRef()) return implRef()(request);
    return std::nullopt;
}

void setInputDialogImpl(InputHandler impl) { implRef() = std::move(impl); }

InputHandler setInputDlgHook(InputHandler hook) {
    InputHandler old = std::move(hookRef());
    hookRef() = std::move(hook);
    return old;
}

} // namespace kv
