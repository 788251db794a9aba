#pragma once
// The three routines through which long work shows its progress window (TWGauge, made by the
// widget layer's factory; a headless window without one). They never fail.
//
//     kv::ProgressWindow* w = nullptr;
//     ApriGauge(w, owner, righe, QStringLiteral("Caricamento..."), true);
//     for (...) { ...; AvanzaGauge(w); kv::pumpEvents(); if (w->cancelled()) break; }
//     ChiudiGauge(w);   // the window frees itself; w is set to null
#include "platform/sys/Progress.h"
#include <QObject>
#include <QString>

// Makes the window owned by `owner` (may be null), stores it in w, sets the caption, the maximum
// (1 when 0 or less) and the cancel button, and shows it without blocking.
void ApriGauge(kv::ProgressWindow*& w, QObject* owner, int max, const QString& caption, bool cancel);
// One step (no event processing: the caller pumps events when the window must stay responsive).
void AvanzaGauge(kv::ProgressWindow* w);
// Closes the window (the bar shows full, the window is freed later) and clears w.
void ChiudiGauge(kv::ProgressWindow*& w);
