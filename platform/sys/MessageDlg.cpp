#include "platform/sys/MessageDlg.h"

#include "platform/sys/MessaggiMotore.h"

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

QString consoleText(const QString& text) {
    QString out = text;
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(u'\r', u'\n');
    return out;
}

int MessageDlg(const QString& text, MsgType type, int buttons) {
    // An engine message reaches the user after an Italian sentence.
    MessageRequest req{conFraseMotore(text), type, buttons};
    if (hookRef()) return hookRef()(req);
    if (implRef()) return implRef()(req);
    std::fprintf(stderr, "%s\n", consoleText(req.text).toLocal8Bit().constData());
    // Nobody saw the question: nothing is done on its behalf.
    if (buttons & mbYesNo) return mrNo;
    if (buttons & mbOKCancel) return mrCancel;
    return mrOk;
}

} // namespace kv
