#pragma once
// A dialog whose close work runs on every way of closing. Qt 6 sends no close event when a
// dialog ends through done(), accept() or reject() (Escape, a button), so a window that deletes
// files or writes settings in its close handler would skip that work. FormDialog routes every
// way through the same two steps: the close query (may refuse) and the close work (runs once
// per showing), then lets the dialog end.
//
// A window that works (an update) marks its work with a `Lavoro` guard. While the work runs, one
// rule answers every way of closing (the title-bar button, a signal to the program, the close of
// the window beneath): the window asks "Aggiornamento in corso.\rInterrompere l'aggiornamento e
// chiudere?"; "Sì" stops the work as the window's own "Interrompi" does and the window closes as
// soon as the work has ended, "No" leaves it at work. When the program is being ended whatever
// its windows say (a further signal: kv::terminationForced) nobody is asked, and a question on
// screen that the end answers counts as "Sì". Escape does not stop the work.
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
    // under way has stopped (it then ends as usual, finished() included).
    bool closeDeferred() const { return chiudiAllaFine_; }

    // Work under way (between a Lavoro's start and its end).
    bool inLavoro() const { return lavori_ > 0; }

    // The question asked when the window is closed while it works.
    static QString domandaInterruzione();

    // Marks the window's work from its construction to its end (or the scope's end). A close
    // agreed while it ran is carried out when the outermost work ends.
    class Lavoro {
    public:
        explicit Lavoro(FormDialog& finestra);
        ~Lavoro() { fine(); }
        Lavoro(const Lavoro&) = delete;
        Lavoro& operator=(const Lavoro&) = delete;
        // Ends the work now (before the window closes by itself, for example).
        void fine();

    private:
        FormDialog* finestra_;
    };

protected:
    // May the window close now? (FormCloseQuery) Default: yes. Not asked while work runs.
    virtual bool closeQuery() { return true; }
    // What closing does (FormClose): files deleted, settings written. Runs once per showing.
    virtual void closeWork() {}
    // Stops the work under way as the window's "Interrompi" does; the work then ends by itself.
    virtual void interrompiLavoro() {}

    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    bool runClose();
    // The rule for a close asked while the work runs (never lets the window close at once).
    void chiusuraDuranteLavoro();
    void lavoroFinito();
    bool closeWorkDone_ = false;
    bool inClose_ = false;
    int lavori_ = 0;
    bool chiudiAllaFine_ = false;
    bool inDomanda_ = false;
};

} // namespace kv
