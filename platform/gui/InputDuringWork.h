#pragma once
// Long work on the user-interface thread pumps events so that its progress window repaints and
// its cancel button answers. Those pumped events must not start other commands inside the work
// (the same deletion again, an export, closing the main window under it). While a progress
// window is shown, the user's input (mouse buttons, wheel, keys and shortcuts, context menus,
// drops, a close from the window manager) reaches only the progress windows and the windows
// opened over them while the work runs (a question the work asks); for every other window it is
// dropped. Repainting, timers and the work's own calls go on as usual.
class QWidget;

namespace kv {

// A progress window appears / goes: input is held back from the other windows while at least
// one is shown. Calls nest (a progress window inside another); end() of a window that did not
// begin is harmless.
void beginWorkInput(QWidget* progressWindow);
void endWorkInput(QWidget* progressWindow);
// True while some progress window holds input back.
bool workInputHeld();

} // namespace kv
