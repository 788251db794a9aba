#pragma once
// Pure placement and layout rules of the main window: where Posiziona puts the window, the
// default placement request made at creation, the per-edition request of the show handler,
// the buttons of a toolbar row, and the style index read from the command line.
#include <QRect>
#include <QString>
#include <QStringList>
#include <vector>

namespace kv::mainwin {

// Requested placement; -1 in a field means the default of that coordinate.
struct RichiestaPosizione {
    int top = -1;
    int left = -1;
    int height = -1;
    int width = -1;
    bool operator==(const RichiestaPosizione&) const = default;
};

// The screen facts Posiziona depends on.
struct Schermo {
    int screenWidth = 0;
    int screenHeight = 0;
    int workWidth = 0;
    int workHeight = 0;
    int taskbarHeight = 0; // 0 when there is none
    int workLeft = 0;      // where the work area (the screen's available geometry) begins
    int workTop = 0;
};

// The window's frame rectangle for a request: left 0, height 230, width of the work area and,
// for the top, the screen height minus the taskbar minus the height just chosen; then kept
// inside the work area (LimitaAreaLavoro), so no edge of the window is off the screen.
QRect CalcolaPosiziona(const RichiestaPosizione& r, const Schermo& s);

// A frame rectangle moved (and, when larger, shrunk) into the work area; unchanged when the
// work area is empty (no screen known).
QRect LimitaAreaLavoro(const QRect& r, const Schermo& s);

// The request made at creation: height = work height / 1.8 rounded to the nearest (halves to
// even), top centred in the work area, left 15, width = work width - 30.
RichiestaPosizione RichiestaPredefinita(const Schermo& s);

// The request of the wholesaler editions' show handler: in the program a band 600 high across
// the screen, centred; inside the host library every field at -1.
RichiestaPosizione RichiestaEdizioneGrossista(const Schermo& s, bool insideHostLibrary);

// Geometry of the buttons of a toolbar row (BarraMenuResize): `visibili` says which buttons of
// the row are visible, in row order. Answers one rectangle per button; hidden buttons get an
// empty rectangle. When no button is visible every rectangle is empty (nothing changes).
std::vector<QRect> DisponiBottoni(int toolbarWidth, int toolbarHeight, const std::vector<bool>& visibili);

// Command-line argument 2 as the style index: a decimal integer (blanks around allowed), 9 otherwise.
int StileDaArgomento(const QString& text);

// True for the three wholesaler editions.
bool EdizioneGrossista(const QString& progetto);

} // namespace kv::mainwin
