// The program's boxes: over the main dialog, captioned with the application
// title, with the warning or the stop icon.

#include "ModalScript.h"
#include "WiredMainWindow.h"
#include "core/dialogs/Strings.h"
#include "platform/win32/WideText.h"
#include "platform/win32/WindowText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tapdeck::win32::test {
namespace {

struct BoxContents {
    std::vector<std::wstring> texts;
    HICON icon = nullptr;
};

BOOL CALLBACK readChild(HWND child, LPARAM parameter) {
    auto* contents = reinterpret_cast<BoxContents*>(parameter);
    wchar_t name[16] = {};
    GetClassNameW(child, name, 16);
    if (_wcsicmp(name, L"Static") != 0)
        return TRUE;
    if ((GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON)
        contents->icon = reinterpret_cast<HICON>(SendMessageW(child, STM_GETICON, 0, 0));
    else
        contents->texts.push_back(toWideString(windowText(child)));
    return TRUE;
}

BoxContents readBox(HWND box) {
    BoxContents contents;
    EnumChildWindows(box, &readChild, reinterpret_cast<LPARAM>(&contents));
    return contents;
}

bool holds(const std::vector<std::wstring>& texts, const std::wstring& text) {
    for (const std::wstring& each : texts)
        if (each == text)
            return true;
    return false;
}

// The out-of-date warning at start-up comes before the window is shown.
TEST(MessageBoxTest, OutdatedWarningIsABoxOverTheHiddenMainDialogCaptionedWithTheTitle) {
    MainDialogSettings settings = quietSettings();
    settings.webHost.versionUrl = u"http://127.0.0.1:9/version_tapdeck.php";
    WiredMainWindow wired(settings);
    wired.http.reply.body = {"0.9.0"};
    HWND main = nullptr;
    ModalScript script;
    script.step(
        "warning",
        [&] {
            main = wired.window.window();
            return main ? ownedDialog(main) : nullptr;
        },
        [&](HWND box) {
            EXPECT_EQ(toWideString(windowText(box)), L"Tapdeck 시험");
            EXPECT_FALSE(IsWindowVisible(main));
            const BoxContents contents = readBox(box);
            EXPECT_TRUE(
                holds(contents.texts, L"최신버전이 아닙니다.\nhttp://127.0.0.1:9/를 확인하세요."));
            EXPECT_EQ(contents.icon, LoadIconW(nullptr, IDI_WARNING));
            PostMessageW(box, WM_COMMAND, IDOK, 0);
        });
    script.step(
        "main dialog shown", [&] { return whenVisible(main); },
        [&](HWND window) { PostMessageW(window, WM_COMMAND, IDCANCEL, 0); });
    wired.window.run();
    EXPECT_TRUE(script.completed()) << "stuck at " << script.stuckAt();
    EXPECT_EQ(wired.http.paths(), std::vector<std::string>{"/version_tapdeck.php"});
}

TEST(MessageBoxTest, StopAndWarningBoxesCarryTheirIconsAndDisableTheOwner) {
    WiredMainWindow wired;
    struct Case {
        MessageIcon icon;
        const wchar_t* systemIcon;
    };
    const Case cases[] = {{MessageIcon::Warning, IDI_WARNING}, {MessageIcon::Stop, IDI_ERROR}};
    HWND main = nullptr;
    ModalScript script;
    whenMainShown(script, wired, [&](HWND window) {
        main = window;
        for (const Case& each : cases)
            wired.messages.show(u"알림 문구", each.icon);
        PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
    });
    for (const Case& each : cases) {
        script.step(
            "box", [&] { return ownedDialog(main); },
            [&](HWND box) {
                EXPECT_FALSE(IsWindowEnabled(main));
                EXPECT_EQ(toWideString(windowText(box)), L"Tapdeck 시험");
                const BoxContents contents = readBox(box);
                EXPECT_TRUE(holds(contents.texts, L"알림 문구"));
                EXPECT_EQ(contents.icon, LoadIconW(nullptr, each.systemIcon));
                PostMessageW(box, WM_COMMAND, IDOK, 0);
            });
    }
    wired.window.run();
    EXPECT_TRUE(script.completed()) << "stuck at " << script.stuckAt();
}

// A run of text without a space, such as a long serial or a deep path, still
// makes a box no wider than the screen, and every character of it stays.
TEST(MessageBoxTest, LongRunsWithoutASpaceKeepTheBoxInsideTheWorkArea) {
    WiredMainWindow wired;
    const Text serial(300, u'7');
    const Text path = u"C:\\" + Text(40, u'폴') + u"\\" + Text(200, u'd') + u"\\screen.bmp";
    const std::vector<Text> texts{strings::format(strings::kToolError, serial),
                                  strings::format(strings::kFileNotWritable, path)};
    HWND main = nullptr;
    ModalScript script;
    whenMainShown(script, wired, [&](HWND window) {
        main = window;
        for (const Text& text : texts)
            wired.messages.show(text);
        PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
    });
    for (const Text& text : texts) {
        script.step(
            "box", [&] { return ownedDialog(main); },
            [&](HWND box) {
                MONITORINFO monitor{};
                monitor.cbSize = sizeof monitor;
                GetMonitorInfoW(MonitorFromWindow(box, MONITOR_DEFAULTTONEAREST), &monitor);
                RECT bounds{};
                GetWindowRect(box, &bounds);
                EXPECT_LE(bounds.right - bounds.left, monitor.rcWork.right - monitor.rcWork.left);
                EXPECT_GE(bounds.left, monitor.rcWork.left);
                EXPECT_LE(bounds.right, monitor.rcWork.right);
                // Broken into lines, nothing lost.
                std::wstring shown;
                for (const std::wstring& each : readBox(box).texts)
                    if (each.size() > shown.size())
                        shown = each;
                std::erase(shown, L'\n');
                EXPECT_EQ(shown, toWideString(text));
                PostMessageW(box, WM_COMMAND, IDOK, 0);
            });
    }
    wired.window.run();
    EXPECT_TRUE(script.completed()) << "stuck at " << script.stuckAt();
}

// 클릭 with a coordinate field left empty asks for it, starts nothing, and
// once the box is closed the focus is in that field.
TEST(MessageBoxTest, EmptyTapFieldIsAskedForAndGetsTheFocus) {
    WiredMainWindow wired;
    wired.runner.answersLikeAdb->listing = "List of devices attached\nemulator-5554\tdevice\n";
    HWND main = nullptr;
    ModalScript script;
    whenMainShown(script, wired, [&](HWND window) {
        main = window;
        SendMessageW(wired.control(IDOK), BM_CLICK, 0, 0);
        const HWND list = wired.control(1001);
        SendMessageW(list, LB_SETSEL, TRUE, 0);
        SendMessageW(window, WM_COMMAND, MAKEWPARAM(1001, LBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(list));
        SetWindowTextW(wired.control(1006), L"5");
        SetWindowTextW(wired.control(1008), L"");
        PostMessageW(wired.control(1004), BM_CLICK, 0, 0);
    });
    script.step(
        "box", [&] { return ownedDialog(main); },
        [&](HWND box) {
            EXPECT_TRUE(holds(readBox(box).texts, L"Y 좌표를 입력하세요."));
            PostMessageW(box, WM_COMMAND, IDOK, 0);
        });
    script.step(
        "focus in Y", [&] { return GetFocus() == wired.control(1008) ? main : nullptr; },
        [&](HWND window) { PostMessageW(window, WM_COMMAND, IDCANCEL, 0); });
    wired.window.run();
    EXPECT_TRUE(script.completed()) << "stuck at " << script.stuckAt();
    EXPECT_EQ(wired.runner.commands, std::vector<AdbCommand>{listingCommand()});
}

} // namespace
} // namespace tapdeck::win32::test
