#include "platform/win32/WindowDpi.h"

namespace tapdeck::win32 {

UINT dpiOf(HWND window) {
    // Windows 10 and later; looked up so that the program still starts
    // where it is missing.
    using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
    static const auto get = [] {
        HMODULE user32 = GetModuleHandleW(L"user32.dll");
        return user32 ? reinterpret_cast<GetDpiForWindowFunction>(
                            reinterpret_cast<void*>(GetProcAddress(user32, "GetDpiForWindow")))
                      : nullptr;
    }();
    if (get) {
        if (const UINT dpi = get(window))
            return dpi;
    }
    return systemDpi();
}

UINT systemDpi() {
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return static_cast<UINT>(dpi);
}

} // namespace tapdeck::win32
