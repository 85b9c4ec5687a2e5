#pragma once
// atl.dll's control host: a window of class "AtlAxWin" makes the control that
// its text names and keeps it as long as the window lives.

#include "platform/win32/DialogTemplate.h"
#include "platform/win32/Win32.h"

#include <optional>
#include <unknwn.h>

namespace tapdeck::win32 {

// Loads atl.dll once and registers its host window class. The class and
// text that make a WebBrowser control; nullopt when atl.dll cannot host.
[[nodiscard]] std::optional<WebPaneClass> startWebBrowserHost();

// The control that a host window holds (a new reference), or null.
[[nodiscard]] IUnknown* hostedControl(HWND hostWindow);

} // namespace tapdeck::win32
