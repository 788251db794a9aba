#include "platform/sys/MessageDlg.h"

#include <cstdio>

namespace kv {
namespace {
MessageHandler& implRef() {
    static MessageHandler h;
    return h;
}
MessageHandler& hookRef() {
    static MessageHandler h;
    return h;
}
} // namespace

void setMessageDialogImpl(MessageHandler impl) { implRef() = std::move(impl); }

MessageHandler setMessageDlgHook(MessageHandler hook) {
    MessageHandler old = std::move(hookRef());
    hookRef() = std::move(hook);
    return old;
}

int MessageDlg(const QString& text, MsgType type, int buttons) {
    MessageRequest req{text, type, buttons};
    if (hookRef()) return hookRef()(req);
    if (implRef()) return implRef()(req);
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    return (buttons & mbYesNo) ? mrYes : mrOk;
}

} // namespace kv
