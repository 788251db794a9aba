#pragma once
// A dialog whose close work runs on every way of closing. Qt 6 sends no close event when a
// dialog ends through done(), accept() or reject() (Escape, a button), so a window that deletes
// files or writes settings in its close handler would skip that work. FormDialog routes every
// way through the same two steps: the close query (may refuse) and the close work (runs once
// per showing), then lets the dialog end.
#include <QDialog>

namespace kv {

class FormDialog : public QDialog {
    Q_OBJECT
public:
    explicit FormDialog(QWidget* parent = nullptr, Qt::WindowFlags f = Qt::WindowFlags());

    // Ends the dialog with a result after the close query and the close work; a refused
    // query leaves it open.
    void done(int r) override;

    // After a refused close: whether the window has agreed to close by itself once the work
    // under way has stopped (it then ends as usual, finished() included). Default: no.
    virtual bool closeDeferred() const { return false; }

protected:
    // May the window close now? (FormCloseQuery) Default: yes.
    virtual bool closeQuery() { return true; }
    // What closing does (FormClose): files deleted, settings written. Runs once per showing.
    virtual void closeWork() {}

    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    bool runClose();
    bool closeWorkDone_ = false;
    bool inClose_ = false;
};

} // namespace kv
