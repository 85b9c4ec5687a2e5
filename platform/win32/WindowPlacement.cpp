/*
 * Finds where a window should stand and moves it there. It reads the window's size and its
 * monitor's work area, centres the window over a visible, unminimised owner or else over that work
 * area, and clamps the result to the work area. It only moves the window and never resizes it.
 */
#include "platform/win32/WindowPlacement.h"

#include <algorithm>

namespace tapdeck::win32 {

void centerWindow(HWND window, HWND owner) {
    RECT bounds{};
    GetWindowRect(window, &bounds);
    const LONG width = bounds.right - bounds.left;
    const LONG height = bounds.bottom - bounds.top;

    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    // The monitor is the owner's when there is one, so a dialog opens on the same screen as the
    // window it belongs to.
    GetMonitorInfoW(MonitorFromWindow(owner ? owner : window, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT work = monitor.rcWork;

    RECT area = work;
    // A hidden or minimised owner gives no useful rectangle, so the work area is used in its
    // place.
    if (owner && IsWindowVisible(owner) && !IsIconic(owner))
        GetWindowRect(owner, &area);

    // For example, an area from 0 to 1000 wide and a window 300 wide give left = 0 + (1000 - 300)
    // / 2 = 350.
    LONG left = area.left + (area.right - area.left - width) / 2;
    LONG top = area.top + (area.bottom - area.top - height) / 2;
    // Inside the work area, its top-left corner first when it is too large.
    left = std::max(work.left, std::min(left, work.right - width));
    top = std::max(work.top, std::min(top, work.bottom - height));
    // Only the position changes; the size, the z-order and the activation stay as they were.
    SetWindowPos(window, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace tapdeck::win32
