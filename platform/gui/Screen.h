#pragma once
// Screen helpers.
namespace kv {
// Height of the bars the desktop keeps on the primary screen (taskbar, panels): the screen's
// height minus its available height; 0 without a screen.
int taskbarHeight();
}
