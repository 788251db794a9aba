#pragma once
// Accelerators, as Qt programs have them: in a popup menu every item has a letter of its own,
// underlined, that chooses it from the keyboard; in a window every button, check box, radio
// button and titled group box has one too, pressed with Alt. The program's captions carry none
// (they are the captions the user reads, and the code and the host compare them as texts): the
// letters are given when a menu or a window is shown, each one free within that menu or window,
// the first letter of a word where one is free, else any letter or digit of the caption. A
// caption that already has one keeps it and its letter is taken. Qt's own dialogs (message boxes,
// file and print dialogs) keep Qt's own accelerators.
//
// The caption the user reads is the text without the marker: `testoSenzaAcceleratore`. Code that
// reads a caption back (to write it into a hint, a header, a message, or to compare it) reads it
// through `didascalia`, so that it never sees the letter a window was given.
#include "platform/gui/FinestreDelSistema.h"

#include <QString>

class QAbstractButton;
class QAction;
class QGroupBox;
class QMenu;
class QWidget;

namespace kv {

// `testo` without its accelerator markers: a single "&" is dropped, "&&" reads as "&".
QString testoSenzaAcceleratore(const QString& testo);

// The position of the accelerator letter in `testo` (after its "&"), or -1 when it has none.
int posizioneAcceleratore(const QString& testo);

// The accelerator letter of `testo`, upper case; a null character when it has none.
QChar letteraAcceleratore(const QString& testo);

// The caption of a button, check box, menu item or group box as the user reads it, whatever
// letter it carries: what the code reads and compares.
QString didascalia(const QAbstractButton& b);
QString didascalia(const QAction& a);
QString didascalia(const QGroupBox& g);

// Gives every visible item of `menu` that has a caption and no accelerator a free letter.
void assegnaAcceleratori(QMenu& menu);

// Gives the buttons (tool buttons that show their caption included: a toolbar's), check boxes,
// radio buttons and group boxes of the window `finestra` (not of the other windows inside it)
// that have a caption and no accelerator a free letter.
void assegnaAcceleratoriFinestra(QWidget& finestra);

// Watches the application: each menu and each window of the system (FinestreDelSistema.h), when
// shown, gets its accelerators (above). Installed once; a second call changes only the scope.
void installaAcceleratori(AmbitoFinestre ambito);

} // namespace kv
