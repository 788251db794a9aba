/*
 * Pure placement and layout arithmetic for the main window, with no widgets involved.
 * CalcolaPosiziona turns a request into a frame rectangle and passes it through LimitaAreaLavoro.
 * The two request builders produce the requests that CalcolaPosiziona reads. DisponiBottoni splits
 * a toolbar row among its visible buttons. Two small text tests pick the style index and the
 * wholesaler editions.
 */
#include "mainwindow/UMainListiniGeometria.h"

#include <algorithm>
#include <cmath>

namespace kv::mainwin {

QRect CalcolaPosiziona(const RichiestaPosizione& r, const Schermo& s) {
    // Any 32-bit value may come from the host (the smallest is its "default position"): sizes
    // below zero are empty and places are kept where a rectangle's arithmetic cannot overflow;
    // the work area then takes them in.
    constexpr int kLimite = 1 << 29;
    // Example: all fields at -1 on a 1920x1080 screen with a 40-pixel taskbar and a work area of
    // 1920x1040 at 0,0 give left 0, height 230 and width 1920.
    const int left = r.left == -1 ? 0 : std::clamp(r.left, -kLimite, kLimite);
    const int height = r.height == -1 ? 230 : std::clamp(r.height, 0, kLimite);
    const int width = r.width == -1 ? s.workWidth : std::clamp(r.width, 0, kLimite);
    // Top is computed after height because it uses it: 1080 - 40 - 230 = 810. LimitaAreaLavoro
    // then clamps it to the range 0 to 1040 - 230 = 810, so it stays at 810.
    const int top = r.top == -1 ? s.screenHeight - s.taskbarHeight - height : std::clamp(r.top, -kLimite, kLimite);
    return LimitaAreaLavoro(QRect(left, top, width, height), s);
}

QRect LimitaAreaLavoro(const QRect& r, const Schermo& s) {
    if (s.workWidth <= 0 || s.workHeight <= 0) return r;
    const int width = std::min(r.width(), s.workWidth);
    const int height = std::min(r.height(), s.workHeight);
    // Width was first cut to the work width, so the upper bound can never fall below workLeft and
    // the clamp range is never inverted.
    const int left = std::clamp(r.left(), s.workLeft, s.workLeft + s.workWidth - width);
    const int top = std::clamp(r.top(), s.workTop, s.workTop + s.workHeight - height);
    return QRect(left, top, width, height);
}

RichiestaPosizione RichiestaPredefinita(const Schermo& s) {
    RichiestaPosizione r;
    // Banker's rounding of work height / 1.8.
    r.height = static_cast<int>(std::nearbyint(s.workHeight / 1.8));
    r.top = (s.workHeight - r.height) / 2;
    r.left = 15;
    r.width = s.workWidth - 30;
    return r;
}

RichiestaPosizione RichiestaEdizioneGrossista(const Schermo& s, bool insideHostLibrary) {
    if (insideHostLibrary) return {};
    // The brace order is top, left, height, width. A 1080-pixel screen gives a top of 240, with
    // left 0, height 600 and width equal to the screen width.
    return {s.screenHeight / 2 - 300, 0, 600, s.screenWidth};
}

std::vector<QRect> DisponiBottoni(int toolbarWidth, int toolbarHeight, const std::vector<bool>& visibili) {
    std::vector<QRect> out(visibili.size());
    int n = 0;
    for (bool v : visibili) n += v ? 1 : 0;
    if (n == 0) return out;
    // A 2-pixel margin at each end, and each button is followed by a 1-pixel gap. Example: width
    // 604 with 3 visible buttons gives w = 200 and lefts at 2, 203 and 404.
    const int w = (toolbarWidth - 4) / n;
    int k = 0;
    for (size_t i = 0; i < visibili.size(); ++i) {
        if (!visibili[i]) continue;
        out[i] = QRect(k * (w + 1) + 2, 0, w, toolbarHeight);
        ++k;
    }
    return out;
}

int StileDaArgomento(const QString& text) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok, 10);
    // " 3 " gives 3, while "", "abc" and "3.5" all give 9.
    return ok ? v : 9;
}

bool EdizioneGrossista(const QString& progetto) {
    // The comparison is exact and case-sensitive, so "brenti" is not a wholesaler edition.
    return progetto == QLatin1String("BRENTI") || progetto == QLatin1String("KORMEL") ||
           progetto == QLatin1String("DRAVO");
}

} // namespace kv::mainwin
