// FormDialog: the close query and the close work on every way of closing a dialog.
#include "platform/gui/FormDialog.h"

#include <QCloseEvent>
#include <QPointer>
#include <QShowEvent>

namespace kv {

FormDialog::FormDialog(QWidget* parent, Qt::WindowFlags f) : QDialog(parent, f) {}

bool FormDialog::runClose() {
    if (closeWorkDone_) return true;
    if (!closeQuery()) return false;
    closeWorkDone_ = true;
    closeWork();
    return true;
}

void FormDialog::done(int r) {
    // A close event already ran the query and the work (closeEvent below ends in reject()).
    if (!inClose_ && !runClose()) return;
    QDialog::done(r);
}

void FormDialog::closeEvent(QCloseEvent* e) {
    if (!runClose()) {
        e->ignore();
        return;
    }
    QPointer<FormDialog> self(this);
    inClose_ = true;
    QDialog::closeEvent(e); // ends in reject() while the dialog is visible
    if (self) inClose_ = false;
}

void FormDialog::showEvent(QShowEvent* e) {
    // A dialog shown again closes again with its work.
    if (!e->spontaneous()) closeWorkDone_ = false;
    QDialog::showEvent(e);
}

} // namespace kv
