#pragma once
// A one-value input dialog behind a hook, so the data layer can ask without widget headers and
// tests can answer without a window. The widget layer installs the real dialog; with nothing
// installed the request answers "cancelled".
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>

namespace kv {

// None: the dialog with its texts and buttons only, no editor (confirming delivers no value).
enum class InputKind { None = 0, Date = 1, Text = 2, Choice = 3 };

struct InputRequest {
    QString title;        // window title (the application's title)
    QString content;      // the explanatory text
    QString instruction;  // the main instruction above it
    InputKind kind = InputKind::Text;
    // Date: a QDate (invalid: empty editor). Text: the initial text. Choice: the items as
    // QStringList; the first is preselected.
    QVariant initial;
};

// Confirmed: the editor's value (Date: a QDate when the editor holds a valid one, else the
// editor's text as QString; Text and Choice: the text). Cancelled or closed: nullopt.
using InputHandler = std::function<std::optional<QVariant>(const InputRequest&)>;

std::optional<QVariant> askInput(const InputRequest& request);
void setInputDialogImpl(InputHandler impl);
// Test hook, takes precedence over the dialog; returns the previous hook. Pass {} to remove.
InputHandler setInputDlgHook(InputHandler hook);

} // namespace kv
