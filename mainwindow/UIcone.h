#pragma once
// The program's image lists: the pictures of the toolbar (24-pixel list), of the navigator
// panels and of the windows (16-pixel list), drawn at run time in a flat style. An index is
// the picture's position in its list; an index the program does not use answers a null icon.
// Every icon carries pixmaps of several sizes, so a window icon stays sharp when the desktop
// asks for a larger one.
#include <QIcon>
#include <QString>

class QObject;
class QStyle;

namespace kelvara {

QIcon Icona16(int index);
QIcon Icona24(int index);

// Image of the 16-pixel list that is the window's and the application's icon of an
// edition: "BRENTI" 75, "KORMEL" 76, "DRAVO" 79, "ZELVO" 70; -1 for any other edition.
int IndiceIconaEdizione(const QString& progetto);

// The main window's own icon, kept by the editions without one of their own.
QIcon IconaFinestra();

// The style of the toolbar's buttons: the application's style, except that a picture beside
// its caption goes with the caption to the middle of the button instead of its left edge.
// Owned by owner.
QStyle* StileBottoniBarra(QObject* owner);

} // namespace kelvara
