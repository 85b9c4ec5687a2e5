#pragma once
// A window's text (a button's label, an edit's contents) as the core's text.

#include "core/text/Text.h"
#include "platform/win32/Win32.h"

namespace tapdeck::win32 {

[[nodiscard]] Text windowText(HWND window);

} // namespace tapdeck::win32
