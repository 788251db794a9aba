// Program entry of Kelvara: the start-up sequence on the program's own folder and arguments.
#include "mainwindow/UKelvara.h"
#include "platform/gui/QtTranslations.h"
#include "platform/sys/TerminationSignals.h"

#include <QApplication>

int main(int argc, char** argv) {
    // Before any thread exists: SIGTERM and SIGINT wait until the program's own handler is in
    // place for good (after the Firebird client library's first attach), so that no signal
    // reaches the client library's handler nor ends the program before its window can close.
    kv::TerminationSignals::hold();
    kv::dateDiSistemaInItaliano();
    QApplication app(argc, argv);
    kv::ambienteDateDellUtente();
    InizializzaApplicazione(app);
    OpzioniAvvio opzioni;
    opzioni.argomenti = app.arguments().mid(1);
    return EseguiKelvara(app, opzioni);
}
