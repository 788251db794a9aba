/*
 * Wraps every progress-window call in a catch-all, so a throw never escapes. w stays null when
 * creation fails or throws, and ChiudiGauge clears w even when closing throws.
 */
#include "database/UGauge.h"
#include <QPointer>

void ApriGauge(kv::ProgressWindow*& w, QObject* owner, int max, const QString& caption, bool cancel) {
    w = nullptr;
    try {
        w = kv::makeProgressWindow(owner);
        if (!w) return;
        w->setCaption(caption);
        w->setMaximum(max);
        w->setCancelVisible(cancel);
        w->setPosition(0);
        w->showWindow();
    } catch (...) {
    }
}

void AvanzaGauge(kv::ProgressWindow* w) {
    try {
        if (w) w->advance();
    } catch (...) {
    }
}

void ChiudiGauge(kv::ProgressWindow*& w) {
    try {
        if (w) w->closeWindow();
    } catch (...) {
    }
    w = nullptr;
}
