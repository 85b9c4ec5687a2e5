#pragma once
// A dialog laid out again when its window moves to a monitor with another
// scale: the font made anew for the new DPI, every control placed from the
// core's layout in the dialog units of that font, the window sized so the
// layout fills it. One rule at every DPI, so the dialog manager's own
// rescaling (where the system has one) is turned off.

#include "core/dialogs/DialogLayout.h"
#include "platform/win32/Win32.h"

#include <memory>
#include <type_traits>

namespace tapdeck::win32 {

class PixelMap;

// WM_GETDPISCALEDSIZE, which the headers declare only for Windows 10 builds.
inline constexpr UINT kGetDpiScaledSizeMessage = 0x02E4;

class DialogScale {
public:
    // At WM_INITDIALOG: the controls and the window laid out for the
    // window's DPI, and later rescaling left to this object.
    void takeOver(HWND dialog, const DialogLayout& layout);

    // The window's size at dpi (for WM_GETDPISCALEDSIZE).
    [[nodiscard]] static SIZE windowSize(HWND dialog, const DialogLayout& layout, UINT dpi);

    // WM_DPICHANGED: the font and controls for dpi, then the window in the
    // rectangle the system suggests.
    void apply(HWND dialog, const DialogLayout& layout, UINT dpi, const RECT& suggested);

    // Frees what apply made; only once the dialog is gone.
    void reset();

private:
    // font: the one the controls draw with; newFont: they are given it.
    void placeControls(HWND dialog, const DialogLayout& layout, const PixelMap& map, HFONT font,
                       bool newFont);

    struct FontDeleter {
        void operator()(HFONT font) const;
    };
    struct IconDeleter {
        void operator()(HICON icon) const;
    };
    std::unique_ptr<std::remove_pointer_t<HFONT>, FontDeleter> m_font;
    std::unique_ptr<std::remove_pointer_t<HICON>, IconDeleter> m_icon;
};

} // namespace tapdeck::win32
