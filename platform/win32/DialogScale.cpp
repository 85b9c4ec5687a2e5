#include "platform/win32/DialogScale.h"

#include "core/dialogs/ControlIds.h"
#include "platform/win32/WindowDpi.h"

#include <algorithm>
#include <string>

namespace tapdeck::win32 {

namespace {

// Functions of Windows 10 and later, looked up so that the program still
// starts where they are missing.
template <typename Function> Function user32Function(const char* name) {
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    return user32
               ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(user32, name)))
               : nullptr;
}

using SetDialogDpiChangeBehaviorFunction = BOOL(WINAPI*)(HWND, int, int);
using AdjustWindowRectExForDpiFunction = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);

// DDC_DISABLE_ALL of SetDialogDpiChangeBehavior.
constexpr int kDialogDpiChangeDisableAll = 0x0001;

// The screen's device context for as long as the object lives.
class ScreenDc {
public:
    ScreenDc() : m_dc(GetDC(nullptr)) {}
    ~ScreenDc() { ReleaseDC(nullptr, m_dc); }
    ScreenDc(const ScreenDc&) = delete;
    ScreenDc& operator=(const ScreenDc&) = delete;
    [[nodiscard]] HDC get() const { return m_dc; }

private:
    HDC m_dc;
};

struct BaseUnits {
    int x = 0;
    int y = 0;
};

// A font's dialog base units, as the dialog manager counts them: the average
// width of the Latin letters and the height of a line.
BaseUnits baseUnits(HFONT font) {
    const ScreenDc dc;
    const HGDIOBJ previous = SelectObject(dc.get(), font);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc.get(), &metrics);
    static constexpr wchar_t kLetters[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    SIZE extent{};
    GetTextExtentPoint32W(dc.get(), kLetters, 52, &extent);
    SelectObject(dc.get(), previous);
    return {(extent.cx / 26 + 1) / 2, static_cast<int>(metrics.tmHeight)};
}

// The dialog's own font face at the layout's point size for dpi; null
// when none could be made.
HFONT makeFont(HWND dialog, const DialogLayout& layout, UINT dpi) {
    LOGFONTW font{};
    const auto current = reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0));
    if (!current || GetObjectW(current, sizeof font, &font) != sizeof font) {
        font.lfCharSet = DEFAULT_CHARSET;
        font.lfWeight = FW_NORMAL;
        const std::wstring face(layout.fontName.begin(), layout.fontName.end());
        face.copy(font.lfFaceName, LF_FACESIZE - 1);
    }
    font.lfHeight = -MulDiv(layout.pointSize, static_cast<int>(dpi), 72);
    font.lfWidth = 0;
    return CreateFontIndirectW(&font);
}

SIZE frameSize(HWND dialog, const RECT& client, UINT dpi) {
    RECT rect = client;
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_STYLE));
    const auto exStyle = static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_EXSTYLE));
    static const auto adjust =
        user32Function<AdjustWindowRectExForDpiFunction>("AdjustWindowRectExForDpi");
    if (!adjust || !adjust(&rect, style, FALSE, exStyle, dpi))
        AdjustWindowRectEx(&rect, style, FALSE, exStyle);
    return {rect.right - rect.left, rect.bottom - rect.top};
}

} // namespace

// Lays dialog units out in pixels: first at 96 DPI, with the base units of
// the font at that size, then scaled to the DPI in a straight line. The base
// units of the font at the DPI itself are whole pixels measured from hinted
// glyphs, and would make the window up to a tenth larger or smaller than the
// scale.
class PixelMap {
public:
    PixelMap(HWND dialog, const DialogLayout& layout, UINT dpi) : m_dpi(static_cast<int>(dpi)) {
        if (HFONT font = makeFont(dialog, layout, kBaseDpi)) {
            m_units = baseUnits(font);
            DeleteObject(font);
        }
    }
    [[nodiscard]] bool valid() const { return m_units.x > 0 && m_units.y > 0 && m_dpi > 0; }
    [[nodiscard]] RECT rect(int x, int y, int width, int height) const {
        const int left = MulDiv(x, m_units.x, 4);
        const int top = MulDiv(y, m_units.y, 8);
        const int right = left + MulDiv(width, m_units.x, 4);
        const int bottom = top + MulDiv(height, m_units.y, 8);
        return {scaled(left), scaled(top), scaled(right), scaled(bottom)};
    }

private:
    static constexpr UINT kBaseDpi = 96;
    [[nodiscard]] int scaled(int pixels) const { return MulDiv(pixels, m_dpi, kBaseDpi); }

    int m_dpi;
    BaseUnits m_units;
};

void DialogScale::FontDeleter::operator()(HFONT font) const {
    DeleteObject(font);
}

void DialogScale::IconDeleter::operator()(HICON icon) const {
    DestroyIcon(icon);
}

void DialogScale::takeOver(HWND dialog, const DialogLayout& layout) {
    static const auto setBehavior =
        user32Function<SetDialogDpiChangeBehaviorFunction>("SetDialogDpiChangeBehavior");
    if (setBehavior)
        setBehavior(dialog, kDialogDpiChangeDisableAll, kDialogDpiChangeDisableAll);
    // The dialog manager made the font for this DPI; the places follow the
    // one rule, and the window its layout.
    const UINT dpi = dpiOf(dialog);
    const PixelMap map(dialog, layout, dpi);
    if (!map.valid())
        return;
    placeControls(dialog, layout, map,
                  reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0)), false);
    const SIZE size = frameSize(dialog, map.rect(0, 0, layout.width, layout.height), dpi);
    SetWindowPos(dialog, nullptr, 0, 0, size.cx, size.cy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

SIZE DialogScale::windowSize(HWND dialog, const DialogLayout& layout, UINT dpi) {
    const PixelMap map(dialog, layout, dpi);
    if (!map.valid())
        return {};
    return frameSize(dialog, map.rect(0, 0, layout.width, layout.height), dpi);
}

void DialogScale::apply(HWND dialog, const DialogLayout& layout, UINT dpi, const RECT& suggested) {
    std::unique_ptr<std::remove_pointer_t<HFONT>, FontDeleter> font(makeFont(dialog, layout, dpi));
    const PixelMap map(dialog, layout, dpi);
    if (font && map.valid()) {
        placeControls(dialog, layout, map, font.get(), true);
        // Not the dialog's own font: the dialog manager frees that one.
        // The controls hold the old font until they have the new one.
        m_font = std::move(font);
    }
    SetWindowPos(dialog, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                 suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
    RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void DialogScale::placeControls(HWND dialog, const DialogLayout& layout, const PixelMap& map,
                                HFONT font, bool newFont) {
    // A line of text is taller than the straight scale of the layout's
    // eight-unit labels at some sizes; they grow to hold it.
    const int lineHeight = font ? baseUnits(font).y : 0;
    // The children in the order the template made them, one for each entry
    // of the layout.
    HWND child = GetWindow(dialog, GW_CHILD);
    for (const ControlLayout& control : layout.controls) {
        if (!child)
            break;
        RECT place = map.rect(control.x, control.y, control.width, control.height);
        if (control.kind == ControlKind::StaticText)
            place.bottom = std::max(place.bottom, place.top + lineHeight);
        SetWindowPos(child, nullptr, place.left, place.top, place.right - place.left,
                     place.bottom - place.top, SWP_NOZORDER | SWP_NOACTIVATE);
        // A list measures its rows anew from the font it is given.
        if (newFont)
            SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        if (control.kind == ControlKind::Icon) {
            // The icon drawn at its place's size, not stretched.
            const int size = std::min(place.right - place.left, place.bottom - place.top);
            std::unique_ptr<std::remove_pointer_t<HICON>, IconDeleter> icon(static_cast<HICON>(
                LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kMainIconId), IMAGE_ICON,
                           size, size, 0)));
            if (icon) {
                SendMessageW(child, STM_SETICON, reinterpret_cast<WPARAM>(icon.get()), 0);
                m_icon = std::move(icon);
            }
        }
        child = GetWindow(child, GW_HWNDNEXT);
    }
}

void DialogScale::reset() {
    m_font.reset();
    m_icon.reset();
}

} // namespace tapdeck::win32
