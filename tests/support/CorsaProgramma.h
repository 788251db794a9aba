#pragma once
// The whole program run by EseguiKelvara as a test's user works it: `passo` is called from the
// event loop every `ogniMs` milliseconds while the program runs (the user looking and acting), and
// a run that has not ended within `limiteMs` fails the test (exit code 99) instead of hanging it.
#include "mainwindow/UKelvara.h"

#include <functional>

namespace kvtest {

int EseguiKelvaraConPassi(const OpzioniAvvio& opzioni, const std::function<void()>& passo, int ogniMs = 20,
                          int limiteMs = 240000);

} // namespace kvtest
