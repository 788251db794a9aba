#pragma once
// The one message-dialog routine: a type and a set of buttons, the answer is the modal result
// (mrOk 1, mrYes 6, mrNo 7). The widget layer installs the real dialog; tests install a hook that
// answers without showing a window. With neither (headless, no application), the text goes to
// standard error and nobody has answered: a message answers OK, a question No (Cancel for
// OK/Cancel), so that nothing a user did not confirm is done.
#include <QString>
#include <functional>

namespace kv {

enum class MsgType { Warning, Error, Information, Confirmation };
enum MsgButtons { mbOK = 1, mbYesNo = 2, mbOKCancel = 4 };
enum ModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };

struct MessageRequest {
    QString text;
    MsgType type;
    int buttons;
};

using MessageHandler = std::function<int(const MessageRequest&)>;

int MessageDlg(const QString& text, MsgType type, int buttons = mbOK);

// A message as a terminal shows it: the carriage returns that part the lines of a message (the
// dialog breaks the lines there) become line feeds, so that written to standard error its
// lines neither run together nor overwrite each other.
QString consoleText(const QString& text);

// The widget layer's dialog (set once by the GUI library).
void setMessageDialogImpl(MessageHandler impl);
// A test hook that takes precedence over the dialog; returns the previous hook. Pass {} to remove.
MessageHandler setMessageDlgHook(MessageHandler hook);

} // namespace kv
