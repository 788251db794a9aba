#pragma once
// Windows under a window manager: the frame it draws around each top-level window (a title bar
// in its own font, with its buttons; borders) and the work area of the screen (the screen less
// its panels). A window is wide enough for its whole caption in that title bar, and the window
// with its frame lies on the work area: a window larger than the work area is shrunk to it. A
// dialog the program does not place itself opens centred over its parent's window (on the work
// area when it has none), its frame counted.
//
// Qt learns the frame only once the window manager has framed the window (after it is shown);
// until then an estimate stands in, and the window is fitted again once the real frame is known.
// The offscreen platform has no frame and no window manager: nothing is changed there.
#include <QMargins>
#include <QRect>
#include <QString>

class QWidget;

namespace kv {

// Whether the platform draws windows in frames of a window manager (not offscreen or minimal).
bool piattaformaConCornici();

// The width a window needs for `caption` whole in a title bar: the caption in a bold title font
// (at least 10 points), the bar's icon and three buttons and their margins.
int larghezzaPerTitolo(const QString& caption);

// The frame around a top-level window: the window manager's once known, otherwise an estimate
// (a title bar of the title font's height, thin borders); none on a platform without frames.
QMargins marginiCornice(const QWidget& w);

// The client rectangle of a window whose frame (`cornice` around `client`) lies inside `area`:
// moved onto it and, where larger, shrunk to it. `area` empty: unchanged.
QRect dentroAreaLavoro(const QRect& client, const QMargins& cornice, const QRect& area);

// The client rectangle that fits a top-level window (below); its geometry when nothing changes.
QRect geometriaAdatta(const QWidget& w);
// The same for the client rectangle `r` the window would have.
QRect geometriaAdatta(const QWidget& w, QRect r);

// Fits a shown top-level window: wide enough for its caption (never past the work area), and
// with its frame on the work area of its screen.
void adattaAreaLavoro(QWidget& w);

// Places a top-level window, at its present size, centred on the work area of its screen with
// its frame counted (where the Parts say "centred on the screen").
void centraSulloSchermo(QWidget& w);

// Watches every top-level window of the application: each one shown is fitted (above), and once
// more when the window manager's frame becomes known. Does nothing without frames.
void installaCorniciFinestre();

} // namespace kv
