#pragma once
// The one-value input dialog: a date, a text or a choice among items, buttons "Annulla" and
// "Conferma". showInputDialog() (MessageDialog.h) runs it modally.
#include "platform/sys/InputDlg.h"

#include <QDialog>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kv {

class InputDialog : public QDialog {
    Q_OBJECT
public:
    explicit InputDialog(const InputRequest& request, QWidget* parent = nullptr);

    // The value as the hook delivers it (see InputHandler).
    QVariant value() const;

    QDateEdit* dateEditor() const { return date_; }
    QLineEdit* textEditor() const { return text_; }
    QComboBox* choiceEditor() const { return choice_; }
    QPushButton* confirmButton() const { return confirm_; }
    QPushButton* cancelButton() const { return cancel_; }

private:
    InputKind kind_;
    QDateEdit* date_ = nullptr;
    QLineEdit* text_ = nullptr;
    QComboBox* choice_ = nullptr;
    QPushButton* confirm_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

} // namespace kv
