/*
 * Runs the program with two timers on its event loop: one calls the test's step every ogniMs, and
 * the other, if the run outlasts limiteMs, fails the test and ends the loop with 99.
 */
#include "tests/support/CorsaProgramma.h"

#include <QApplication>
#include <QTimer>
#include <gtest/gtest.h>

namespace kvtest {

int EseguiKelvaraConPassi(const OpzioniAvvio& opzioni, const std::function<void()>& passo, int ogniMs, int limiteMs) {
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, passo);
    timer.start(ogniMs);
    QTimer limite;
    limite.setSingleShot(true);
    QObject::connect(&limite, &QTimer::timeout, [] {
        ADD_FAILURE() << "the program did not end";
        QCoreApplication::exit(99);
    });
    limite.start(limiteMs);
    const int rc = EseguiKelvara(*qApp, opzioni);
    timer.stop();
    limite.stop();
    return rc;
}

} // namespace kvtest
