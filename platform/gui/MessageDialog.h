#pragma once
// The widget dialogs behind the hooks of platform/sys: message box, file choosers, input
// dialog and the progress window. The program (and the GUI tests) call installWidgetDialogs()
// once at start, after the application object exists.
#include "platform/sys/FileChooser.h"
#include "platform/sys/InputDlg.h"
#include "platform/sys/MessageDlg.h"

namespace kv {

void installWidgetDialogs();

// The real dialogs (modal; the parent is the active window).
int showMessageBox(const MessageRequest& request);
QString showFileDialog(const FileChooserRequest& request);
std::optional<QVariant> showInputDialog(const InputRequest& request);

} // namespace kv
