// The dialogs that the templates make, read back from the created windows:
// every control in tab order with its class, id, text, place and styles.

#include "platform/win32/DialogTemplate.h"
#include "core/dialogs/DialogLayout.h"
#include "platform/win32/WebBrowserHost.h"
#include "platform/win32/WideText.h"
#include "platform/win32/WindowText.h"

#include <gtest/gtest.h>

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

struct ExpectedControl {
    int id;
    const wchar_t* className;
    const wchar_t* text;
    int x, y, width, height;
    DWORD windowStyle; // WS_TABSTOP and WS_GROUP, exactly
    DWORD classStyle;  // the class's own bits (low word), exactly
    bool border;
};

constexpr DWORD kStop = WS_TABSTOP;
constexpr DWORD kGroup = WS_GROUP;

// The main dialog, written out in Win32's terms. The list's vertical scroll
// bar shows only once the list is full (see MainWindowTest).
const ExpectedControl kMainControls[] = {
    {IDOK, L"Button", L"목록 갱신", 7, 113, 42, 14, kStop, BS_DEFPUSHBUTTON, false},
    {IDCANCEL, L"Button", L"종료", 261, 7, 31, 14, kStop, BS_PUSHBUTTON, false},
    {-1, L"Static", L"Tapdeck", 7, 7, 121, 8, kGroup, SS_CENTER, false},
    {1001, L"ListBox", L"", 7, 32, 120, 70, kStop, LBS_NOTIFY | LBS_NOINTEGRALHEIGHT, true},
    {1003, L"Button", L"복사", 57, 113, 32, 14, kStop, BS_PUSHBUTTON, false},
    {1004, L"Button", L"클릭", 96, 134, 32, 14, kStop, BS_PUSHBUTTON, false},
    {1005, L"Button", L"캡쳐", 96, 113, 32, 14, kStop, BS_PUSHBUTTON, false},
    {-1, L"Static", L"실행 중인 앱플레이어", 7, 22, 67, 8, kGroup, SS_LEFT, false},
    {1006, L"Edit", L"", 18, 134, 26, 14, kStop, ES_NUMBER | ES_AUTOHSCROLL, true},
    {1008, L"Edit", L"", 60, 134, 26, 14, kStop, ES_NUMBER | ES_AUTOHSCROLL, true},
    {-1, L"Static", L"X", 9, 137, 8, 8, kGroup, SS_LEFT, false},
    {-1, L"Static", L"Y", 50, 137, 8, 8, kGroup, SS_LEFT, false},
    {1007, L"AtlAxWin", L"{8856F961-340A-11D0-A96B-00C04FD705A2}", 141, 32, 151, 56, kStop, 0,
     false},
    {1009, L"AtlAxWin", L"{8856F961-340A-11D0-A96B-00C04FD705A2}", 141, 92, 151, 56, kStop, 0,
     false},
    {-1, L"Static", L"버전 : ", 180, 7, 22, 8, kGroup, SS_LEFT, false},
    {1010, L"Static", L"Static", 208, 7, 44, 8, kGroup, SS_CENTER, false},
};

void expectControl(const CreatedDialog& dialog, HWND control, const ExpectedControl& want) {
    SCOPED_TRACE(testing::Message() << "control id " << want.id);
    EXPECT_EQ(GetDlgCtrlID(control), want.id);
    EXPECT_EQ(_wcsicmp(className(control).c_str(), want.className), 0);
    EXPECT_EQ(toWideString(windowText(control)), want.text);
    const DWORD style = GetWindowLongW(control, GWL_STYLE);
    EXPECT_EQ(style & (WS_CHILD | WS_VISIBLE), DWORD(WS_CHILD | WS_VISIBLE));
    EXPECT_EQ(style & (WS_TABSTOP | WS_GROUP), want.windowStyle);
    EXPECT_EQ(style & 0xFFFF, want.classStyle);
    EXPECT_EQ(hasBorder(control), want.border);
    const RECT wanted = dialog.pixels(want.x, want.y, want.width, want.height);
    const RECT got = placeInDialog(control, dialog.window());
    EXPECT_EQ(got.left, wanted.left);
    EXPECT_EQ(got.top, wanted.top);
    EXPECT_EQ(got.right, wanted.right);
    EXPECT_EQ(got.bottom, wanted.bottom);
}

TEST(DialogTemplateTest, MainDialogHasEveryControlInTabOrderWhereTheLayoutPutsIt) {
    const auto webPane = startWebBrowserHost();
    ASSERT_TRUE(webPane) << "atl.dll does not host controls here";
    const CreatedDialog dialog{DialogTemplate(mainDialogLayout(), webPane)};
    ASSERT_TRUE(dialog.window());
    const std::vector<HWND> controls = dialog.controls();
    ASSERT_EQ(controls.size(), std::size(kMainControls));
    for (std::size_t i = 0; i < controls.size(); ++i)
        expectControl(dialog, controls[i], kMainControls[i]);
}

TEST(DialogTemplateTest, MainDialogIsAFixedCaptionedWindowOnTheTaskbarInTheShellFont) {
    const CreatedDialog dialog{DialogTemplate(mainDialogLayout())};
    ASSERT_TRUE(dialog.window());
    EXPECT_TRUE(windowText(dialog.window()) == u"Tapdeck");

    const DWORD style = GetWindowLongW(dialog.window(), GWL_STYLE);
    EXPECT_EQ(style & (WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SHELLFONT),
              DWORD(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SHELLFONT));
    EXPECT_EQ(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME | DS_MODALFRAME), 0u);
    EXPECT_TRUE(GetWindowLongW(dialog.window(), GWL_EXSTYLE) & WS_EX_APPWINDOW);
    EXPECT_EQ(GetWindow(dialog.window(), GW_OWNER), nullptr);

    RECT client{};
    GetClientRect(dialog.window(), &client);
    const RECT size = dialog.pixels(0, 0, 299, 155);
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
    for (const int id : {1007, 1009}) {
        SCOPED_TRACE(id);
        HWND pane = GetDlgItem(dialog.window(), id);
        ASSERT_TRUE(pane);
        EXPECT_EQ(_wcsicmp(className(pane).c_str(), L"Static"), 0);
        EXPECT_TRUE(windowText(pane).empty());
        EXPECT_FALSE(GetWindowLongW(pane, GWL_STYLE) & WS_TABSTOP);
    }
    const RECT want = dialog.pixels(141, 92, 151, 56);
    const RECT got = placeInDialog(GetDlgItem(dialog.window(), 1009), dialog.window());
    EXPECT_EQ(got.left, want.left);
    EXPECT_EQ(got.bottom, want.bottom);
}

TEST(DialogTemplateTest, AboutBoxIsAModalFrameWithTheIconThreeLinesAndItsButton) {
    const CreatedDialog dialog{DialogTemplate(aboutDialogLayout())};
    ASSERT_TRUE(dialog.window());
    EXPECT_TRUE(windowText(dialog.window()) == u"Tapdeck 정보");
    const DWORD style = GetWindowLongW(dialog.window(), GWL_STYLE);
    EXPECT_EQ(style & (WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SHELLFONT),
              DWORD(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SHELLFONT));
    EXPECT_FALSE(GetWindowLongW(dialog.window(), GWL_EXSTYLE) & WS_EX_APPWINDOW);

    const std::vector<HWND> controls = dialog.controls();
    ASSERT_EQ(controls.size(), 5u);

    // The icon takes its picture's own size, from the layout's corner.
    HWND icon = controls[0];
    EXPECT_EQ(GetWindowLongW(icon, GWL_STYLE) & SS_TYPEMASK, DWORD(SS_ICON));
    EXPECT_TRUE(SendMessageW(icon, STM_GETICON, 0, 0)) << "icon 128 not loaded";
    const RECT corner = dialog.pixels(14, 14, 0, 0);
    const RECT iconPlace = placeInDialog(icon, dialog.window());
    EXPECT_EQ(iconPlace.left, corner.left);
    EXPECT_EQ(iconPlace.top, corner.top);

    const ExpectedControl rest[] = {
        {-1, L"Static", L"Tapdeck, 버전 1.0", 42, 14, 176, 8, kGroup, SS_LEFT | SS_NOPREFIX, false},
        {-1, L"Static", L"안드로이드 기기 도우미", 42, 26, 176, 8, kGroup, SS_LEFT, false},
        {1011, L"Static", L"", 42, 38, 176, 24, kGroup, SS_LEFT | SS_NOPREFIX, false},
        {IDOK, L"Button", L"확인", 173, 66, 50, 14, kGroup | kStop, BS_DEFPUSHBUTTON, false},
    };
    for (std::size_t i = 0; i < std::size(rest); ++i)
        expectControl(dialog, controls[i + 1], rest[i]);
}

} // namespace
} // namespace tapdeck::win32
