/*
 * Implements the widget side of the platform/sys dialog hooks, each dialog modal on the active
 * window. showMessageBox maps the message type to an icon and the button flags to a button set,
 * then maps the clicked button back to an mr code. showFileDialog turns a FileChooserRequest into
 * a QFileDialog and returns one path. installWidgetDialogs registers these two, the input dialog
 * and a factory that builds a TWGauge for each progress window.
 */
#include "platform/gui/MessageDialog.h"

#include "platform/gui/TWGauge.h"
#include "platform/sys/Progress.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace kv {

int showMessageBox(const MessageRequest& request) {
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(QApplication::applicationName());
    box.setText(request.text);
    switch (request.type) {
    case MsgType::Warning: box.setIcon(QMessageBox::Warning); break;
    case MsgType::Error: box.setIcon(QMessageBox::Critical); break;
    case MsgType::Information: box.setIcon(QMessageBox::Information); break;
    case MsgType::Confirmation: box.setIcon(QMessageBox::Question); break;
    }
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
    QPushButton* yes = nullptr;
    QPushButton* no = nullptr;
    // mbYesNo is tested first, so flags that hold both bits get yes/no buttons.
    if (request.buttons & mbYesNo) {
        // Alt+S and Alt+N answer, as in Qt's own yes/no buttons.
        yes = box.addButton(QStringLiteral("&Sì"), QMessageBox::YesRole);
        no = box.addButton(QStringLiteral("&No"), QMessageBox::NoRole);
        box.setDefaultButton(yes);
        box.setEscapeButton(no);
    } else if (request.buttons & mbOKCancel) {
        ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
        cancel = box.addButton(QStringLiteral("Annulla"), QMessageBox::RejectRole);
        box.setDefaultButton(ok);
        box.setEscapeButton(cancel);
    } else {
        ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
        box.setDefaultButton(ok);
        box.setEscapeButton(ok);
    }
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    if (yes && clicked == yes) return mrYes;
    // Escape or the close button leaves clickedButton() null, which counts as No or Cancel. For
    // example, closing a yes/no box returns mrNo. With a lone OK button, a null click falls
    // through to mrOk.
    if (no && (clicked == no || !clicked)) return mrNo;
    if (cancel && (clicked == cancel || !clicked)) return mrCancel;
    return mrOk;
}

// A chooser never opens in the process's working folder, nor proposes a folder it would then
// refuse: it opens in the folder asked for or in its nearest existing parent.
QString showFileDialog(const FileChooserRequest& request) {
    QFileDialog dlg(QApplication::activeWindow(), request.title, cartellaEsistentePiuVicina(request.folder));
    dlg.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // directory takes precedence over save, and a save dialog accepts names that do not exist yet.
    dlg.setFileMode(request.directory ? QFileDialog::Directory
                                      : request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (request.directory) dlg.setOption(QFileDialog::ShowDirsOnly);
    if (!request.filterMask.isEmpty())
        dlg.setNameFilter(QStringLiteral("%1 (%2)").arg(request.filterDescription, request.filterMask));
    if (!request.fileName.isEmpty()) dlg.selectFile(request.fileName);
    // A cancelled chooser returns an empty string, and so does an accepted one with no selection.
    if (dlg.exec() != QDialog::Accepted) return {};
    const QStringList files = dlg.selectedFiles();
    return files.isEmpty() ? QString() : files.first();
}

void installWidgetDialogs() {
    setMessageDialogImpl(&showMessageBox);
    setFileChooserImpl(&showFileDialog);
    setInputDialogImpl(&showInputDialog);
    // Each call builds a new TWGauge, passing it the owner it receives.
    setProgressFactory([](QObject* owner) -> ProgressWindow* { return new TWGauge(owner); });
}

} // namespace kv
