#pragma once
// Which windows are the system's own. In the program every window is; inside a host program
// only the windows that have the system's look (the common look marks each window and frame it
// is given) and what they own: the helpers that act on windows as they are shown (accelerators,
// the visible focus) leave the host's own windows as they are.
class QWidget;

namespace kv {

enum class AmbitoFinestre {
    Tutte,      // the program: every window of the application
    DelSistema, // inside a host program: only the system's windows
};

// Marks `finestra` (a window or a frame) as one of the system's.
void segnaFinestraDelSistema(QWidget* finestra);

// Whether `w` belongs to the system in the scope `ambito`: always for Tutte; for DelSistema when
// `w` or a widget it lies in (across windows, through their parents) is marked.
bool finestraDelSistema(const QWidget* w, AmbitoFinestre ambito);

} // namespace kv
