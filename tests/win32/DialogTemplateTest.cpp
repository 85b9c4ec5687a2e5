// The dialogs that the templates make, read back from the created windows:
// every control in tab order with its class, id, text, place and styles.

#include "platform/win32/DialogTemplate.h"
#include "core/dialogs/ControlIds.h"
#include "core/dialogs/DialogLayout.h"
#include "platform/win32/WebBrowserHost.h"
#include "platform/win32/WideText.h"
#include "platform/win32/WindowText.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace tapdeck::win32 {
namespace {

INT_PTR CALLBACK plainDialog(HWND, UINT message, WPARAM, LPARAM) {
    return message == WM_INITDIALOG;
}

// A dialog made from a template, destroyed with the test.
class CreatedDialog {
public:
    explicit CreatedDialog(const DialogTemplate& dialogTemplate)
        : m_window(CreateDialogIndirectParamW(GetModuleHandleW(nullptr), dialogTemplate.get(),
                                              nullptr, &plainDialog, 0)) {}
    ~CreatedDialog() {
        if (m_window)
            DestroyWindow(m_window);
    }
    CreatedDialog(const CreatedDialog&) = delete;
    CreatedDialog& operator=(const CreatedDialog&) = delete;
    [[nodiscard]] HWND window() const { return m_window; }

    // The children in tab order (the order the template gave them).
    [[nodiscard]] std::vector<HWND> controls() const {
        std::vector<HWND> result;
        for (HWND child = GetWindow(m_window, GW_CHILD); child;
             child = GetWindow(child, GW_HWNDNEXT))
            result.push_back(child);
        return result;
    }

    // A rectangle in dialog units, in the dialog's client pixels. The dialog
    // manager converts a control's position and size each on its own.
    [[nodiscard]] RECT pixels(int x, int y, int width, int height) const {
        RECT units{x, y, width, height};
        MapDialogRect(m_window, &units);
        return {units.left, units.top, units.left + units.right, units.top + units.bottom};
    }

private:
    HWND m_window;
};

std::wstring className(HWND window) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

RECT placeInDialog(HWND control, HWND dialog) {
    RECT rect{};
    GetWindowRect(control, &rect);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

bool hasBorder(HWND window) {
    // The dialog manager draws a bordered edit or list sunken, as a client edge.
    return (GetWindowLongW(window, GWL_STYLE) & WS_BORDER) ||
           (GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
}

// A control of the layout table in Win32's terms: its class, its text, the
// class's own style bits (low word) and whether it is framed.
struct Win32Control {
    const wchar_t* className;
    std::wstring text;
    DWORD classStyle;
};

constexpr wchar_t kWebBrowserClassId[] = L"{8856F961-340A-11D0-A96B-00C04FD705A2}";

DWORD bitIf(const ControlLayout& control, unsigned layoutStyle, DWORD bit) {
    return (control.style & layoutStyle) ? bit : 0;
}

Win32Control win32Control(const ControlLayout& control) {
    const std::wstring text = toWideString(control.text);
    switch (control.kind) {
    case ControlKind::PushButton:
        return {L"Button", text, BS_PUSHBUTTON};
    case ControlKind::DefaultPushButton:
        return {L"Button", text, BS_DEFPUSHBUTTON};
    case ControlKind::StaticText:
        return {
            L"Static", text,
            DWORD(bitIf(control, kCentered, SS_CENTER) | bitIf(control, kNoPrefix, SS_NOPREFIX))};
    case ControlKind::Icon:
        return {L"Static", {}, SS_ICON};
    case ControlKind::ListBox:
        return {L"ListBox", text,
                DWORD(bitIf(control, kNotify, LBS_NOTIFY) |
                      bitIf(control, kNoIntegralHeight, LBS_NOINTEGRALHEIGHT) |
                      bitIf(control, kExtendedSelection, LBS_EXTENDEDSEL | LBS_WANTKEYBOARDINPUT))};
    case ControlKind::Edit:
        return {L"Edit", text,
                DWORD(bitIf(control, kNumberOnly, ES_NUMBER) |
                      bitIf(control, kAutoHorizontalScroll, ES_AUTOHSCROLL))};
    case ControlKind::WebPane:
        return {L"AtlAxWin", kWebBrowserClassId, 0};
    }
    return {L"", L"", 0};
}

// The control made from the layout's entry: its id, class, text, styles and
// place. The list's vertical scroll bar shows only once the list is full (see
// MainWindowTest), so it is not looked for here.
void expectControl(const CreatedDialog& dialog, HWND control, const ControlLayout& want) {
    SCOPED_TRACE(testing::Message() << "control id " << want.id);
    const Win32Control expected = win32Control(want);
    EXPECT_EQ(GetDlgCtrlID(control), want.id);
    EXPECT_EQ(_wcsicmp(className(control).c_str(), expected.className), 0);
    // An icon's text names its resource.
    if (want.kind != ControlKind::Icon) {
        EXPECT_EQ(toWideString(windowText(control)), expected.text);
    }
    const DWORD style = GetWindowLongW(control, GWL_STYLE);
    EXPECT_EQ(style & (WS_CHILD | WS_VISIBLE), DWORD(WS_CHILD | WS_VISIBLE));
    EXPECT_EQ(style & (WS_TABSTOP | WS_GROUP),
              bitIf(want, kTabStop, WS_TABSTOP) | bitIf(want, kGroup, WS_GROUP));
    EXPECT_EQ(hasBorder(control), (want.style & kBorder) != 0);
    const RECT got = placeInDialog(control, dialog.window());
    const RECT wanted = dialog.pixels(want.x, want.y, want.width, want.height);
    EXPECT_EQ(got.left, wanted.left);
    EXPECT_EQ(got.top, wanted.top);
    if (want.kind == ControlKind::Icon) {
        // The icon takes its picture's own size, from the layout's corner.
        EXPECT_EQ(style & SS_TYPEMASK, DWORD(SS_ICON));
        EXPECT_TRUE(SendMessageW(control, STM_GETICON, 0, 0)) << "icon 128 not loaded";
        return;
    }
    EXPECT_EQ(style & 0xFFFF, expected.classStyle);
    EXPECT_EQ(got.right, wanted.right);
    EXPECT_EQ(got.bottom, wanted.bottom);
}

// Every control of the layout, in its order (the tab order).
void expectControls(const CreatedDialog& dialog, const DialogLayout& layout) {
    const std::vector<HWND> controls = dialog.controls();
    ASSERT_EQ(controls.size(), layout.controls.size());
    for (std::size_t i = 0; i < controls.size(); ++i)
        expectControl(dialog, controls[i], layout.controls[i]);
}

const ControlLayout& layoutOf(const DialogLayout& layout, int id) {
    for (const ControlLayout& control : layout.controls)
        if (control.id == id)
            return control;
    throw std::out_of_range("no control " + std::to_string(id));
}

TEST(DialogTemplateTest, MainDialogHasEveryControlInTabOrderWhereTheLayoutPutsIt) {
    const auto webPane = startWebBrowserHost();
    ASSERT_TRUE(webPane) << "atl.dll does not host controls here";
    const CreatedDialog dialog{DialogTemplate(mainDialogLayout(), webPane)};
    ASSERT_TRUE(dialog.window());
    expectControls(dialog, mainDialogLayout());
}

TEST(DialogTemplateTest, MainDialogIsAFixedCaptionedWindowOnTheTaskbarInTheShellFont) {
    const CreatedDialog dialog{DialogTemplate(mainDialogLayout())};
    ASSERT_TRUE(dialog.window());
    EXPECT_TRUE(windowText(dialog.window()) == mainDialogLayout().caption);

    const DWORD style = GetWindowLongW(dialog.window(), GWL_STYLE);
    EXPECT_EQ(style & (WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SHELLFONT),
              DWORD(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SHELLFONT));
    EXPECT_EQ(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME | DS_MODALFRAME), 0u);
    EXPECT_TRUE(GetWindowLongW(dialog.window(), GWL_EXSTYLE) & WS_EX_APPWINDOW);
    EXPECT_EQ(GetWindow(dialog.window(), GW_OWNER), nullptr);

    RECT client{};
    GetClientRect(dialog.window(), &client);
    const RECT size = dialog.pixels(0, 0, mainDialogLayout().width, mainDialogLayout().height);
    EXPECT_EQ(client.right, size.right);
    EXPECT_EQ(client.bottom, size.bottom);

    // 9 points of "MS Shell Dlg" (Windows may take its successor, "MS Shell Dlg 2").
    LOGFONTW font{};
    const auto handle = reinterpret_cast<HFONT>(SendMessageW(dialog.window(), WM_GETFONT, 0, 0));
    ASSERT_TRUE(handle);
    ASSERT_TRUE(GetObjectW(handle, sizeof font, &font));
    EXPECT_EQ(std::wstring(font.lfFaceName).rfind(L"MS Shell Dlg", 0), 0u);
    HDC screen = GetDC(nullptr);
    const int pointHeight = -MulDiv(9, GetDeviceCaps(screen, LOGPIXELSY), 72);
    ReleaseDC(nullptr, screen);
    EXPECT_EQ(font.lfHeight, pointHeight);
}

TEST(DialogTemplateTest, WithoutAControlHostTheBannerPanesAreBlankFramesOutOfTheTabOrder) {
    const CreatedDialog dialog{DialogTemplate(mainDialogLayout())};
    ASSERT_TRUE(dialog.window());
    for (const int id : {kUpperBannerId, kLowerBannerId}) {
        SCOPED_TRACE(id);
        HWND pane = GetDlgItem(dialog.window(), id);
        ASSERT_TRUE(pane);
        EXPECT_EQ(_wcsicmp(className(pane).c_str(), L"Static"), 0);
        EXPECT_TRUE(windowText(pane).empty());
        EXPECT_FALSE(GetWindowLongW(pane, GWL_STYLE) & WS_TABSTOP);
    }
    const ControlLayout& lower = layoutOf(mainDialogLayout(), kLowerBannerId);
    const RECT want = dialog.pixels(lower.x, lower.y, lower.width, lower.height);
    const RECT got = placeInDialog(GetDlgItem(dialog.window(), kLowerBannerId), dialog.window());
    EXPECT_EQ(got.left, want.left);
    EXPECT_EQ(got.bottom, want.bottom);
}

TEST(DialogTemplateTest, AboutBoxIsAModalFrameWithTheIconThreeLinesAndItsButton) {
    const CreatedDialog dialog{DialogTemplate(aboutDialogLayout())};
    ASSERT_TRUE(dialog.window());
    EXPECT_TRUE(windowText(dialog.window()) == aboutDialogLayout().caption);
    const DWORD style = GetWindowLongW(dialog.window(), GWL_STYLE);
    EXPECT_EQ(style & (WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SHELLFONT),
              DWORD(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SHELLFONT));
    EXPECT_FALSE(GetWindowLongW(dialog.window(), GWL_EXSTYLE) & WS_EX_APPWINDOW);

    expectControls(dialog, aboutDialogLayout());
}

} // namespace
} // namespace tapdeck::win32
