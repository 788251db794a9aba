#pragma once
// The content styles of the data module that the list grids use: the two row colours, the
// colours of the discount and price columns, the band headers and the two highlights of the
// selection grid.
#include <QColor>

namespace kelvara::stili {

struct Stile {
    QColor sfondo, testo;
};

// Window colour, black text.
inline Stile StileDefault() { return {QColor(255, 255, 255), QColor(0, 0, 0)}; }
// Even rows take StileDispari, odd rows StilePari.
inline Stile StileDispari() { return {QColor(255, 255, 255), QColor(0, 0, 0)}; }
inline Stile StilePari() { return {QColor(237, 243, 254), QColor(0, 0, 0)}; }
inline Stile StileSconti() { return {QColor(255, 250, 225), QColor(128, 0, 0)}; }
inline Stile StilePrezzi() { return {QColor(232, 250, 232), QColor(0, 64, 0)}; }
inline Stile StileGruppo() { return {QColor(200, 214, 235), QColor(0, 0, 80)}; }
inline Stile StileRossoAcceso() { return {QColor(255, 64, 64), QColor(255, 255, 255)}; }
inline Stile StileVerdeAcceso() { return {QColor(0, 176, 80), QColor(255, 255, 255)}; }
inline QColor ColorePannello() { return QColor(240, 244, 250); }

} // namespace kelvara::stili
