#pragma once
// The start-up of the program Kelvara, in its fixed order: the data module (connection and
// schema), the working folders, the start-up window while the edition's tables are ensured,
// the two command-line arguments, the look, the main window; then the message loop and the end.
// The sequence is a function of the edition, the arguments and the folders, so it can run in
// a test on a program folder of its own.
#include <QString>
#include <QStringList>
#include <functional>

class QApplication;
class TWIntroBrenti;
class TWMainListini;

struct OpzioniAvvio {
    QString progetto;           // edition code; empty: this build's
    QStringList argomenti;      // command-line arguments after the program name
    QString cartellaProgramma;  // empty: the folder of the running executable
    QString cartellaAppData;    // the user's application-data folder; empty: the system's
    QString cartellaDesktop;    // the user's desktop folder; empty: the system's
    // Called after every advance of the start-up window with its number (1 to 16).
    std::function<void(int avanzamento, TWIntroBrenti& splash)> dopoAvanzamento;
};

// Application set-up of the program: title "Kelvara", widget dialogs installed.
void InizializzaApplicazione(QApplication& app);

// Runs the start-up up to the main window created and the start-up window freed; the main window
// (WMainListini) is not shown yet. Without a database connection the data module ends the process.
TWMainListini* PreparaKelvara(const OpzioniAvvio& opzioni);

// The whole run: start-up, the main window shown, the message loop, then the main window and
// the data module freed in this order. Answers the loop's exit code. While it runs, SIGTERM and
// SIGINT close the windows the ordinary way (the modal ones first, each with its close query,
// then the main window), so the program ends with status 0 after its close handlers; one that
// comes during the start-up closes the main window once it is shown. When a window refuses, a
// further signal ends the program anyway: long work stops as when interrupted, the windows at
// work close once it has stopped, the loops end and the main window's close handlers run. The
// close button of the main window while a modal window holds it (an update) closes the windows
// the same ordinary way, so that a window at work asks first. The program holds the two signals from its first line
// until its handler is in place for good (main.cpp, TerminationSignals), so no signal reaches
// the Firebird client library's handler.
int EseguiKelvara(QApplication& app, const OpzioniAvvio& opzioni);

// Frees the main window and the data module, last created first.
void ChiudiKelvara();
