// FormDialog: the close query and the close work on every way of closing a dialog, and the one
// rule for closing a window while it works.
#include "platform/gui/FormDialog.h"

#include "platform/sys/MessageDlg.h"
#include "platform/sys/TerminationSignals.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QShowEvent>

namespace kv {

FormDialog::FormDialog(QWidget* parent, Qt::WindowFlags f) : QDialog(parent, f) {}

QString FormDialog::domandaInterruzione() {
    return QStringLiteral("Aggiornamento in corso.\rInterrompere l'aggiornamento e chiudere?");
}

bool FormDialog::runClose() {
    if (closeWorkDone_) return true;
    if (inLavoro()) {
        chiusuraDuranteLavoro();
        return false;
    }
    if (!closeQuery()) return false;
    closeWorkDone_ = true;
    closeWork();
    return true;
}

void FormDialog::chiusuraDuranteLavoro() {
    // Already agreed: the work is stopping and the window closes when it has.
    if (chiudiAllaFine_) return;
    const auto agreed = [this] {
        chiudiAllaFine_ = true;
        interrompiLavoro();
    };
    // A close asked again while the question is on screen (a further signal ends the program)
    // is settled by the question's own answer, below.
    if (terminationForced()) return agreed();
    if (inDomanda_) return;
    QPointer<FormDialog> self(this);
    inDomanda_ = true;
    const int risposta = MessageDlg(domandaInterruzione(), MsgType::Confirmation, mbYesNo);
    if (!self) return;
    inDomanda_ = false;
    // The work may have ended while the question waited: the answer then closes at once.
    if (risposta == mrYes || terminationForced()) {
        if (!inLavoro()) {
            close();
            return;
        }
        agreed();
    }
}

void FormDialog::lavoroFinito() {
    if (--lavori_ > 0 || !chiudiAllaFine_) return;
    // The close agreed while the work ran, now, so that the close work runs also when the
    // program is being ended and no event loop turns any more.
    close();
}

FormDialog::Lavoro::Lavoro(FormDialog& finestra) : finestra_(&finestra) { ++finestra.lavori_; }

void FormDialog::Lavoro::fine() {
    if (!finestra_) return;
    FormDialog* f = finestra_;
    finestra_ = nullptr;
    f->lavoroFinito();
}

void FormDialog::done(int r) {
    // A close event already ran the query and the work (closeEvent below ends in reject()).
    if (!inClose_ && !runClose()) return;
    chiudiAllaFine_ = false;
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

void FormDialog::keyPressEvent(QKeyEvent* e) {
    // Escape leaves the work alone; closing the window while it works asks.
    if (inLavoro() && e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

} // namespace kv
