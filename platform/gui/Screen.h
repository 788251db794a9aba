#pragma once
// Screen helpers.
class QRect;

namespace kv {
// Height of the bars the desktop keeps on the primary screen (taskbar, panels): the screen's
// height minus its available height; 0 without a screen.
int taskbarHeight();
// The same for a screen's geometry and its available part: the height the bars at the top and
// the bottom take; 0 when the available part is empty or not smaller in height.
int taskbarHeight(const QRect& screen, const QRect& available);
}
