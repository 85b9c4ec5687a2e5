// Both dialogs at the display's scale: the program is per-monitor DPI aware,
// every control's text fits inside it, and a window moved to a monitor with
// another scale is laid out again, its fonts made anew.
//
// display_scale.sh runs the fit test again in prefixes at 144 and 192 DPI;
// with TAPDECK_SCALE_REPORT naming a file, the fit test writes the DPI and
// the main window's size and client size there, so that the script compares the sizes
// between prefixes.

#include "ModalScript.h"
#include "WiredMainWindow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tapdeck::win32::test {
namespace {

// A serial as long as app players' get, and the tool line of a usual SDK.
constexpr wchar_t kLongSerial[] = L"127.0.0.1:62001";
constexpr char16_t kToolLine[] =
    u"adb: C:\\Android\\platform-tools\\adb.exe\nAndroid Debug Bridge version 1.0.41";

UINT systemDpi() {
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return static_cast<UINT>(dpi);
}

std::wstring className(HWND window) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

std::wstring textOf(HWND window) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

std::vector<std::wstring> linesOf(const std::wstring& text) {
    std::vector<std::wstring> lines;
    std::wstringstream in(text);
    for (std::wstring line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string narrow(const std::wstring& text) {
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, bytes.data(), size, nullptr, nullptr);
    return bytes;
}

// Measures text in the font a control draws with.
class ControlDc {
public:
    explicit ControlDc(HWND control) : m_control(control), m_dc(GetDC(control)) {
        m_previous =
            SelectObject(m_dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
    }
    ~ControlDc() {
        SelectObject(m_dc, m_previous);
        ReleaseDC(m_control, m_dc);
    }
    ControlDc(const ControlDc&) = delete;
    ControlDc& operator=(const ControlDc&) = delete;

    [[nodiscard]] SIZE extent(const std::wstring& text) const {
        SIZE size{};
        GetTextExtentPoint32W(m_dc, text.c_str(), static_cast<int>(text.size()), &size);
        return size;
    }
    [[nodiscard]] int lineHeight() const {
        TEXTMETRICW metrics{};
        GetTextMetricsW(m_dc, &metrics);
        return metrics.tmHeight;
    }

private:
    HWND m_control;
    HDC m_dc;
    HGDIOBJ m_previous;
};

// Every text of the dialog's controls inside its control's client
// rectangle: each line of a static, a button's caption within its edges, an
// edit's text within its margins, each list row's text and height.
void expectTextsFit(HWND dialog, const std::string& where) {
    const int edge = GetSystemMetrics(SM_CXEDGE);
    int measured = 0;
    for (HWND control = GetWindow(dialog, GW_CHILD); control;
         control = GetWindow(control, GW_HWNDNEXT)) {
        const std::wstring kind = className(control);
        RECT client{};
        GetClientRect(control, &client);
        const ControlDc dc(control);
        const LONG style = GetWindowLongW(control, GWL_STYLE);
        if (kind == L"ListBox") {
            const auto rowHeight = static_cast<int>(SendMessageW(control, LB_GETITEMHEIGHT, 0, 0));
            EXPECT_GE(rowHeight, dc.lineHeight()) << where << ": the list's rows";
            const auto rows = static_cast<int>(SendMessageW(control, LB_GETCOUNT, 0, 0));
            for (int row = 0; row < rows; ++row) {
                std::wstring text(
                    static_cast<std::size_t>(SendMessageW(control, LB_GETTEXTLEN, row, 0)) + 1,
                    L'\0');
                text.resize(static_cast<std::size_t>(
                    SendMessageW(control, LB_GETTEXT, row, reinterpret_cast<LPARAM>(text.data()))));
                EXPECT_LE(dc.extent(text).cx, client.right) << where << ": row " << narrow(text);
                ++measured;
            }
            continue;
        }
        const std::wstring text = textOf(control);
        if (text.empty() || (kind == L"Static" && (style & SS_TYPEMASK) == SS_ICON))
            continue;
        const std::vector<std::wstring> lines = linesOf(text);
        int margin = 0;
        if (kind == L"Button")
            margin = 2 * edge;
        if (kind == L"Edit") {
            const auto margins = static_cast<DWORD>(SendMessageW(control, EM_GETMARGINS, 0, 0));
            margin = LOWORD(margins) + HIWORD(margins);
        }
        for (const std::wstring& line : lines) {
            const SIZE size = dc.extent(line);
            EXPECT_LE(size.cx + margin, client.right)
                << where << ": \"" << narrow(line) << "\" is " << size.cx << " wide";
        }
        const int height = static_cast<int>(lines.size()) * dc.lineHeight();
        EXPECT_LE(height + (kind == L"Button" ? 2 * edge : 0), client.bottom)
            << where << ": \"" << narrow(text) << "\" is " << height << " high";
        ++measured;
    }
    EXPECT_GT(measured, 0) << where << ": no text was measured";
}

// The main window filled as in use: a version, two serials, typed X and Y.
void fill(WiredMainWindow& wired) {
    const std::wstring serials[] = {L"emulator-5554", kLongSerial};
    for (const std::wstring& serial : serials)
        SendMessageW(wired.control(1001), LB_ADDSTRING, 0,
                     reinterpret_cast<LPARAM>(serial.c_str()));
    SetWindowTextW(wired.control(1006), L"1080");
    SetWindowTextW(wired.control(1008), L"2400");
}

TEST(DisplayScaleTest, TheManifestMakesTheProgramPerMonitorAware) {
    using GetContext = HANDLE(WINAPI*)();
    using GetAwareness = int(WINAPI*)(HANDLE);
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    const auto getContext = reinterpret_cast<GetContext>(
        reinterpret_cast<void*>(GetProcAddress(user32, "GetThreadDpiAwarenessContext")));
    const auto getAwareness = reinterpret_cast<GetAwareness>(
        reinterpret_cast<void*>(GetProcAddress(user32, "GetAwarenessFromDpiAwarenessContext")));
    ASSERT_TRUE(getContext && getAwareness);
    // DPI_AWARENESS_PER_MONITOR_AWARE
    EXPECT_EQ(getAwareness(getContext()), 2);
}

TEST(DisplayScaleTest, EveryTextFitsItsControlInBothDialogs) {
    WiredMainWindow wired;
    HWND main = nullptr;
    ModalScript script;
    whenMainShown(script, wired, [&](HWND window) {
        main = window;
        fill(wired);
        expectTextsFit(window, "main window at " + std::to_string(systemDpi()) + " DPI");
        if (const char* report = std::getenv("TAPDECK_SCALE_REPORT")) {
            RECT bounds{};
            GetWindowRect(window, &bounds);
            RECT client{};
            GetClientRect(window, &client);
            std::ofstream(report, std::ios::app) << systemDpi() << ' ' << bounds.right - bounds.left
                                                 << ' ' << bounds.bottom - bounds.top << ' '
                                                 << client.right << ' ' << client.bottom << '\n';
        }
        wired.window.runAboutBox(kToolLine);
        PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
    });
    script.step(
        "about box", [&] { return ownedDialog(main); },
        [&](HWND about) {
            expectTextsFit(about, "About box at " + std::to_string(systemDpi()) + " DPI");
            PostMessageW(about, WM_COMMAND, IDOK, 0);
        });
    EXPECT_EQ(wired.window.run(), IDCANCEL);
    EXPECT_TRUE(script.completed()) << "stuck at " << script.stuckAt();
}

struct Placement {
    RECT window{};
    std::vector<RECT> controls; // in the dialog's client coordinates
    int fontHeight = 0;
};

Placement placementOf(HWND dialog) {
    Placement placement;
    GetWindowRect(dialog, &placement.window);
    for (HWND control = GetWindow(dialog, GW_CHILD); control;
         control = GetWindow(control, GW_HWNDNEXT)) {
        RECT rect{};
        GetWindowRect(control, &rect);
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
        placement.controls.push_back(rect);
    }
    LOGFONTW font{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(GetWindow(dialog, GW_CHILD), WM_GETFONT, 0, 0)),
               sizeof font, &font);
    placement.fontHeight = std::abs(font.lfHeight);
    return placement;
}

// What Windows sends a window that moves to a monitor at dpi: first the
// size it wants there, then the change with the rectangle made of it.
RECT moveToDpi(HWND dialog, UINT dpi) {
    RECT bounds{};
    GetWindowRect(dialog, &bounds);
    SIZE size{bounds.right - bounds.left, bounds.bottom - bounds.top};
    SendMessageW(dialog, kGetDpiScaledSizeMessage, dpi, reinterpret_cast<LPARAM>(&size));
    const RECT suggested{bounds.left, bounds.top, bounds.left + size.cx, bounds.top + size.cy};
    SendMessageW(dialog, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
    return suggested;
}

TEST(DisplayScaleTest, MovedToAnotherScaleTheWindowIsLaidOutAgainAndBack) {
    // The scale of the monitor it moves to, against the one it starts on.
    const double factors[] = {2.0, 1.25, 1.5};
    for (const double factor : factors) {
        SCOPED_TRACE("factor " + std::to_string(factor));
        WiredMainWindow wired;
        ModalScript script;
        whenMainShown(script, wired, [&](HWND window) {
            fill(wired);
            const UINT start = systemDpi();
            const UINT target = static_cast<UINT>(start * factor + 0.5);
            const Placement before = placementOf(window);

            const RECT suggested = moveToDpi(window, target);
            const Placement after = placementOf(window);
            EXPECT_EQ(after.window.left, suggested.left);
            EXPECT_EQ(after.window.top, suggested.top);
            EXPECT_EQ(after.window.right, suggested.right);
            EXPECT_EQ(after.window.bottom, suggested.bottom);
            // The frame scales too, so the window's size within a few
            // pixels of the factor.
            const auto closeToScaled = [factor](LONG scaled, LONG original, double slack) {
                return std::abs(scaled - original * factor) <= slack;
            };
            EXPECT_PRED3(closeToScaled, after.window.right - after.window.left,
                         before.window.right - before.window.left, 4 * factor + 2);
            EXPECT_PRED3(closeToScaled, after.window.bottom - after.window.top,
                         before.window.bottom - before.window.top, 4 * factor + 2);
            EXPECT_PRED3(closeToScaled, after.fontHeight, before.fontHeight, 1.0);
            ASSERT_EQ(after.controls.size(), before.controls.size());
            for (std::size_t i = 0; i < before.controls.size(); ++i) {
                SCOPED_TRACE("control " + std::to_string(i));
                // The units are rounded from the font's measures.
                const double slack = 2 + 0.06 * factor * before.controls[i].right;
                EXPECT_PRED3(closeToScaled, after.controls[i].left, before.controls[i].left, slack);
                EXPECT_PRED3(closeToScaled, after.controls[i].top, before.controls[i].top, slack);
                EXPECT_PRED3(closeToScaled, after.controls[i].right, before.controls[i].right,
                             slack);
                EXPECT_PRED3(closeToScaled, after.controls[i].bottom, before.controls[i].bottom,
                             slack);
            }
            RECT client{};
            GetClientRect(window, &client);
            for (const RECT& control : after.controls) {
                EXPECT_LE(control.right, client.right);
                EXPECT_LE(control.bottom, client.bottom);
            }
            expectTextsFit(window, "moved to " + std::to_string(target) + " DPI");

            moveToDpi(window, start);
            const Placement back = placementOf(window);
            EXPECT_EQ(back.window.right - back.window.left,
                      before.window.right - before.window.left);
            EXPECT_EQ(back.window.bottom - back.window.top,
                      before.window.bottom - before.window.top);
            EXPECT_EQ(back.fontHeight, before.fontHeight);
            for (std::size_t i = 0; i < before.controls.size(); ++i) {
                EXPECT_EQ(back.controls[i].left, before.controls[i].left) << "control " << i;
                EXPECT_EQ(back.controls[i].top, before.controls[i].top) << "control " << i;
                EXPECT_EQ(back.controls[i].right, before.controls[i].right) << "control " << i;
                EXPECT_EQ(back.controls[i].bottom, before.controls[i].bottom) << "control " << i;
            }
            PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
        });
        EXPECT_EQ(wired.window.run(), IDCANCEL);
        EXPECT_TRUE(script.completed()) << "stuck at " << script.stuckAt();
    }
}

} // namespace
} // namespace tapdeck::win32::test
