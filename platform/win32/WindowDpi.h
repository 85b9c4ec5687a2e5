#pragma once
// The DPI a window is shown at: its monitor's with per-monitor awareness,
// the system's where the system cannot tell.

#include "platform/win32/Win32.h"

namespace tapdeck::win32 {

[[nodiscard]] UINT dpiOf(HWND window);
// The DPI the system's metrics (SystemParametersInfo) are given for.
[[nodiscard]] UINT systemDpi();

} // namespace tapdeck::win32
