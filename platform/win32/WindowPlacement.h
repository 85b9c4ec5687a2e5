#pragma once
// Where a dialog first appears: its template places it at 0, 0.

#include "platform/win32/Win32.h"

namespace tapdeck::win32 {

// Centres window over owner, or in its monitor's work area when there is no
// owner, keeping it inside that work area.
void centerWindow(HWND window, HWND owner);

} // namespace tapdeck::win32
