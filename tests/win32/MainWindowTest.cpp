// The main dialog as the user meets it: built at start-up, its controls
// wired to the core's handlers, its keys, its window menu and its face.

#include "ModalScript.h"
#include "WiredMainWindow.h"
#include "core/Version.h"
#include "core/adb/AdbCommand.h"
#include "core/dialogs/ControlIds.h"
#include "core/dialogs/DialogLayout.h"
#include "core/dialogs/Strings.h"
#include "platform/win32/WideText.h"
#include "platform/win32/WindowText.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace tapdeck::win32::test {
namespace {

HWND shown(const WiredMainWindow& wired) {
    return whenVisible(wired.window.window());
}

std::wstring menuText(HMENU menu, int position) {
    wchar_t text[128] = {};
    GetMenuStringW(menu, static_cast<UINT>(position), text, 128, MF_BYPOSITION);
    return text;
}

// Runs the main dialog, acts on it once it is shown and then closes it with
// IDCANCEL; every step must go through. What the run returned.
INT_PTR withMainDialog(WiredMainWindow& wired, const std::function<void(HWND)>& act) {
    ModalScript script;
    whenMainShown(script, wired, [&](HWND window) {
        act(window);
        PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
    });
    const INT_PTR result = wired.window.run();
    EXPECT_TRUE(script.completed()) << "stuck at " << script.stuckAt();
    return result;
}

// The script's first steps: the main dialog opens the screen preview, then
// act runs on the main dialog with the preview open.
void whenPreviewOpen(ModalScript& script, const WiredMainWindow& wired, ModalScript::Act act) {
    whenMainShown(script, wired,
                  [](HWND window) { PostMessageW(window, WM_SYSCOMMAND, kPreviewCommand, 0); });
    script.step(
        "preview open", [&wired] { return wired.preview.isOpen() ? shown(wired) : nullptr; },
        std::move(act));
}

// A mouse click on an item of a list, as the user makes it.
// A click on the entry, with the keys held that keys names (MK_CONTROL,
// MK_SHIFT).
void clickListItem(HWND list, int index, WPARAM keys = 0) {
    RECT item{};
    SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
    const LPARAM point = MAKELPARAM(item.left + 2, item.top + 2);
    SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON | keys, point);
    SendMessageW(list, WM_LBUTTONUP, keys, point);
}

TEST(MainWindowTest, StartUpShowsTheVersionSetsTheIconsAndEndsTheWindowMenuWithTheProgramsItems) {
    WiredMainWindow wired;
    const INT_PTR result = withMainDialog(wired, [&](HWND window) {
        EXPECT_EQ(windowText(wired.control(kVersionId)), Text(kVersionText));
        EXPECT_TRUE(SendMessageW(window, WM_GETICON, ICON_BIG, 0));
        EXPECT_TRUE(SendMessageW(window, WM_GETICON, ICON_SMALL, 0));

        HMENU menu = GetSystemMenu(window, FALSE);
        ASSERT_TRUE(menu);
        const int count = GetMenuItemCount(menu);
        ASSERT_GE(count, 3);
        EXPECT_TRUE(GetMenuState(menu, static_cast<UINT>(count - 3), MF_BYPOSITION) & MF_SEPARATOR);
        EXPECT_EQ(GetMenuItemID(menu, count - 2), kAboutCommand);
        EXPECT_EQ(menuText(menu, count - 2), toWideString(strings::kAboutItem));
        EXPECT_EQ(GetMenuItemID(menu, count - 1), kPreviewCommand);
        EXPECT_EQ(menuText(menu, count - 1), toWideString(strings::kPreviewItem));

        // Centred in the work area.
        RECT bounds{};
        GetWindowRect(window, &bounds);
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor);
        EXPECT_LE(
            std::abs((bounds.left + bounds.right) - (monitor.rcWork.left + monitor.rcWork.right)),
            2);
        EXPECT_LE(
            std::abs((bounds.top + bounds.bottom) - (monitor.rcWork.top + monitor.rcWork.bottom)),
            2);

        // The dialog manager's first tab stop.
        EXPECT_EQ(GetFocus(), wired.control(IDOK));
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(wired.window.window(), nullptr);
}

TEST(MainWindowTest, ButtonsAndTheListReachTheirHandlers) {
    WiredMainWindow wired;
    wired.runner.answersLikeAdb->listing =
        "List of devices attached\nemulator-5554\tdevice\nemulator-5556\toffline\n"
        "기기-7\tdevice\n";
    HWND main = nullptr;
    ModalScript script;
    whenMainShown(script, wired, [&](HWND window) {
        main = window;
        PostMessageW(wired.control(IDOK), BM_CLICK, 0, 0);
    });
    // The offline instance is told of once, in a box over the window.
    script.step(
        "box about the offline instance", [&] { return ownedDialog(main); },
        [&](HWND box) { PostMessageW(box, WM_COMMAND, IDOK, 0); });
    script.step(
        "back to the main dialog",
        [&] { return !ownedDialog(main) && IsWindowEnabled(main) ? main : nullptr; },
        [&](HWND window) {
            ASSERT_EQ(wired.runner.commands.size(), 1u);
            EXPECT_EQ(wired.runner.commands.back(), listingCommand());
            HWND list = wired.control(kDeviceListId);
            ASSERT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 2);

            clickListItem(list, 1);
            EXPECT_EQ(wired.dialog.selection(), std::vector<Text>{u"기기-7"});

            SetWindowTextW(wired.control(kTapXId), L"120");
            SetWindowTextW(wired.control(kTapYId), L"45");
            SendMessageW(wired.control(kTapId), BM_CLICK, 0, 0);
            EXPECT_EQ(wired.runner.commands.back(), tapCommand(u"기기-7", 120, 45));

            SendMessageW(wired.control(kCaptureId), BM_CLICK, 0, 0);
            ASSERT_EQ(wired.runner.commands.size(), 3u);
            EXPECT_EQ(wired.runner.commands[2],
                      streamedCaptureCommand(u"기기-7", u"screen.bmp.part"));
            EXPECT_TRUE(std::filesystem::is_regular_file("screen.bmp"));

            SendMessageW(wired.control(kCopyId), BM_CLICK, 0, 0);
            ASSERT_EQ(wired.clipboard.blocks.size(), 1u);
            EXPECT_EQ(wired.clipboard.blocks[0], std::string("기기-7") + std::string(2, '\0'));

            // Only a change of selection is one: a double click is not. The
            // same offline instance again brings no second box.
            wired.dialog.refreshList();
            SendMessageW(list, LB_SETSEL, TRUE, 0);
            SendMessageW(window, WM_COMMAND, MAKEWPARAM(kDeviceListId, LBN_DBLCLK),
                         reinterpret_cast<LPARAM>(list));
            EXPECT_TRUE(wired.dialog.selection().empty());

            SendMessageW(wired.control(IDCANCEL), BM_CLICK, 0, 0);
        });
    EXPECT_EQ(wired.window.run(), IDCANCEL);
    EXPECT_TRUE(script.completed()) << "stuck at " << script.stuckAt();
}

// Enter, wherever the focus is in the list or a field, refreshes; it never
// closes the dialog. Esc closes it.
TEST(MainWindowTest, EnterRefreshesFromTheListAndFieldsAndEscapeCloses) {
    WiredMainWindow wired;
    ModalScript script;
    std::size_t refreshes = 0;
    for (const int focus : {kDeviceListId, kTapXId, kTapYId}) {
        script.step(
            "Enter in control " + std::to_string(focus),
            [&] { return wired.runner.commands.size() == refreshes ? shown(wired) : nullptr; },
            [&, focus](HWND) {
                ++refreshes;
                SetFocus(wired.control(focus));
                PostMessageW(wired.control(focus), WM_KEYDOWN, VK_RETURN, 0);
            });
    }
    script.step(
        "third refresh", [&] { return wired.runner.commands.size() == 3 ? shown(wired) : nullptr; },
        [&](HWND) { PostMessageW(wired.control(kDeviceListId), WM_KEYDOWN, VK_ESCAPE, 0); });
    EXPECT_EQ(wired.window.run(), IDCANCEL);
    EXPECT_TRUE(script.completed()) << "stuck at " << script.stuckAt();
    for (const AdbCommand& command : wired.runner.commands)
        EXPECT_EQ(command, listingCommand());
}

// With the screen preview open, Esc in the main window closes the preview
// and the program goes on; the next Esc ends it.
TEST(MainWindowTest, EscapeClosesThePreviewFirstThenEnds) {
    WiredMainWindow wired;
    ModalScript script;
    whenPreviewOpen(script, wired, [&](HWND) {
        SetFocus(wired.control(kDeviceListId));
        PostMessageW(wired.control(kDeviceListId), WM_KEYDOWN, VK_ESCAPE, 0);
    });
    script.step(
        "preview closed", [&] { return wired.preview.isOpen() ? nullptr : shown(wired); },
        [&](HWND) {
            // The program goes on: the next action still runs.
            wired.dialog.refreshList();
            EXPECT_EQ(wired.runner.commands.size(), 1u);
            PostMessageW(wired.control(kTapXId), WM_KEYDOWN, VK_ESCAPE, 0);
        });
    EXPECT_EQ(wired.window.run(), IDCANCEL);
    EXPECT_TRUE(script.completed()) << "stuck at " << script.stuckAt();
}

// "종료", the close box and Alt+F4 end the program at once, the preview open
// or not.
TEST(MainWindowTest, ExitButtonCloseBoxAndAltF4EndTheProgramWithThePreviewOpen) {
    const std::pair<const char*, std::function<void(const WiredMainWindow&, HWND)>> routes[] = {
        {"종료", [](const WiredMainWindow& wired,
                    HWND) { PostMessageW(wired.control(kIdCancel), BM_CLICK, 0, 0); }},
        {"close box", [](const WiredMainWindow&,
                         HWND window) { PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0); }},
        {"Alt+F4",
         [](const WiredMainWindow&, HWND window) {
             // Bit 29: Alt is down.
             PostMessageW(window, WM_SYSKEYDOWN, VK_F4, LPARAM{1} << 29);
         }},
    };
    for (const auto& [name, route] : routes) {
        SCOPED_TRACE(name);
        WiredMainWindow wired;
        ModalScript script;
        whenPreviewOpen(script, wired, [&](HWND window) { route(wired, window); });
        EXPECT_EQ(wired.window.run(), IDCANCEL);
        EXPECT_TRUE(script.completed()) << "stuck at " << script.stuckAt();
    }
}

TEST(MainWindowTest, AboutCommandOpensTheAboutBoxOverTheDisabledWindowAndCloseEndsTheRun) {
    WiredMainWindow wired;
    HWND main = nullptr;
    ModalScript script;
    whenMainShown(script, wired, [&](HWND window) {
        main = window;
        SetWindowTextW(wired.control(kTapXId), L"77");
        // The low four bits are Windows' own.
        PostMessageW(window, WM_SYSCOMMAND, kAboutCommand | 0x3, 0);
    });
    script.step(
        "about box", [&] { return ownedDialog(main); },
        [&](HWND about) {
            EXPECT_EQ(windowText(about), aboutDialogLayout().caption);
            EXPECT_EQ(
                toWideString(windowText(GetDlgItem(about, kAboutToolId))),
                L"adb: C:\\sdk\\platform-tools\\adb.exe\nAndroid Debug Bridge version 1.0.41");
            EXPECT_FALSE(IsWindowEnabled(main));
            EXPECT_TRUE(GetWindowLongW(about, GWL_STYLE) & DS_MODALFRAME);
            PostMessageW(GetFocus(), WM_KEYDOWN, VK_ESCAPE, 0);
        });
    script.step(
        "back to the main dialog",
        [&] { return !ownedDialog(main) && IsWindowEnabled(main) ? main : nullptr; },
        [&](HWND window) {
            EXPECT_EQ(toWideString(windowText(wired.control(kTapXId))), L"77");
            PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
        });
    EXPECT_EQ(wired.window.run(), IDCANCEL);
    EXPECT_TRUE(script.completed()) << "stuck at " << script.stuckAt();
}

TEST(MainWindowTest, DeviceListKeepsItsOrderSelectsNothingAndScrollsWhenLong) {
    WiredMainWindow wired;
    withMainDialog(wired, [&](HWND) {
        HWND list = wired.control(kDeviceListId);
        std::vector<Text> serials;
        for (int i = 0; i < 20000; ++i)
            serials.push_back(u"기기-" + fromWideString(std::to_wstring(i)));
        serials.push_back(u"");
        wired.window.setDevices(serials);

        ASSERT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 20001);
        for (const int index : {0, 9, 10, 19999, 20000}) {
            SendMessageW(list, LB_SETSEL, FALSE, -1);
            SendMessageW(list, LB_SETSEL, TRUE, index);
            EXPECT_EQ(wired.window.selectedRows(), std::vector{static_cast<std::size_t>(index)});
        }
        // The list draws again after the filling, and shows its scroll bar.
        EXPECT_TRUE(IsWindowVisible(list));
        EXPECT_TRUE(GetWindowLongW(list, GWL_STYLE) & WS_VSCROLL);

        wired.window.setDevices({u"emulator-5554"});
        EXPECT_EQ(SendMessageW(list, LB_GETSELCOUNT, 0, 0), 0);
        EXPECT_TRUE(wired.window.selectedRows().empty());
        EXPECT_FALSE(GetWindowLongW(list, GWL_STYLE) & WS_VSCROLL);
        // The program's own changes send no selection notice.
        EXPECT_TRUE(wired.dialog.selection().empty());
    });
}

// Several entries: Ctrl+A selects all, Ctrl+click takes one out, a plain
// click selects one alone; the dialog follows each, in list order.
TEST(MainWindowTest, DeviceListTakesSeveralEntriesByCtrlAndClicks) {
    WiredMainWindow wired;
    withMainDialog(wired, [&](HWND) {
        HWND list = wired.control(kDeviceListId);
        // Listed as the dialog lists them: it reads the list's rows
        // against what it put there.
        const std::vector<Text> serials{u"a:1", u"기기-2", u"c 3"};
        wired.runner.answersLikeAdb->listing =
            "List of devices attached\na:1\tdevice\n기기-2\tdevice\nc 3\tdevice\n";
        wired.dialog.refreshList();
        ASSERT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 3);
        SetFocus(list);

        // Ctrl held in this thread's key state, as GetKeyState reads it.
        BYTE keys[256] = {};
        ASSERT_TRUE(GetKeyboardState(keys));
        const BYTE before = keys[VK_CONTROL];
        keys[VK_CONTROL] = 0x80;
        SetKeyboardState(keys);
        SendMessageW(list, WM_KEYDOWN, 'A', 0);
        EXPECT_EQ(wired.window.selectedRows(), (std::vector<std::size_t>{0, 1, 2}));
        EXPECT_EQ(wired.dialog.selection(), serials);

        clickListItem(list, 1, MK_CONTROL);
        EXPECT_EQ(wired.dialog.selection(), (std::vector<Text>{u"a:1", u"c 3"}));
        keys[VK_CONTROL] = before;
        SetKeyboardState(keys);

        clickListItem(list, 2);
        EXPECT_EQ(wired.dialog.selection(), std::vector<Text>{u"c 3"});
    });
}

// The program's own selection: exactly the rows it names, with no notice to
// the dialog, and the arrow keys go on from the first of them.
TEST(MainWindowTest, DeviceListSelectsTheRowsTheProgramNamesWithoutANotice) {
    WiredMainWindow wired;
    withMainDialog(wired, [&](HWND) {
        HWND list = wired.control(kDeviceListId);
        // Listed by the dialog, so that a notice would change its selection.
        wired.runner.answersLikeAdb->listing =
            "List of devices attached\na\tdevice\nb\tdevice\nc\tdevice\nd\tdevice\n"
            "e\tdevice\n";
        wired.dialog.refreshList();
        ASSERT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 5);

        for (const std::vector<std::size_t>& rows :
             {std::vector<std::size_t>{0, 2, 3}, std::vector<std::size_t>{4},
              std::vector<std::size_t>{}, std::vector<std::size_t>{1}}) {
            wired.window.selectRows(rows);
            EXPECT_EQ(wired.window.selectedRows(), rows);
        }
        EXPECT_TRUE(wired.dialog.selection().empty());

        SetFocus(list);
        SendMessageW(list, WM_KEYDOWN, VK_DOWN, 0);
        EXPECT_EQ(wired.window.selectedRows(), std::vector<std::size_t>{2});
        EXPECT_EQ(wired.dialog.selection(), std::vector<Text>{u"c"});
    });
}

TEST(MainWindowTest, TapFieldsTakeOnlyTypedDigits) {
    WiredMainWindow wired;
    withMainDialog(wired, [&](HWND) {
        for (const wchar_t typed : std::wstring(L"-1a2 3."))
            SendMessageW(wired.control(kTapXId), WM_CHAR, typed, 0);
        EXPECT_TRUE(wired.window.tapXText() == u"123");
        // Pasted or set text is not filtered; the handler reads what is there.
        SetWindowTextW(wired.control(kTapYId), L"-5");
        EXPECT_TRUE(wired.window.tapYText() == u"-5");
    });
}

TEST(MainWindowTest, FaceAndStaticTextsAreWhite) {
    WiredMainWindow wired;
    withMainDialog(wired, [&](HWND window) {
        UpdateWindow(window);
        // An empty spot of the face, and the corner of the centred "Tapdeck"
        // label, away from its letters.
        RECT face{135, 20, 0, 0};
        MapDialogRect(window, &face);
        RECT label{};
        HWND title = GetWindow(wired.control(IDCANCEL), GW_HWNDNEXT);
        GetWindowRect(title, &label);
        MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&label), 2);
        HDC context = GetDC(window);
        EXPECT_EQ(GetPixel(context, face.left, face.top), RGB(255, 255, 255));
        EXPECT_EQ(GetPixel(context, label.left + 1, label.top + 1), RGB(255, 255, 255));
        ReleaseDC(window, context);
    });
}

} // namespace
} // namespace tapdeck::win32::test
