// Program entry of Kelvara: the start-up sequence on the program's own folder and arguments.
#include "mainwindow/UKelvara.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    InizializzaApplicazione(app);
    OpzioniAvvio opzioni;
    opzioni.argomenti = app.arguments().mid(1);
    return EseguiKelvara(app, opzioni);
}
