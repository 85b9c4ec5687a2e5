#pragma once
// The main window wired to the core's dialog as the program wires it, with
// recording stand-ins for adb (answering as adb with one ready instance), HTTP
// (answering "1.0.0") and the clipboard, and the real screen preview (whose
// own events reach whatever a test binds it to), in a scratch folder.

#include "ModalScript.h"
#include "core/text/NarrowEncoding.h"
#include "core/ui/MainDialog.h"
#include "fixtures/Fakes.h"
#include "fixtures/TestFolder.h"
#include "platform/win32/FileStoreWin32.h"
#include "platform/win32/MainWindowWin32.h"
#include "platform/win32/MessageBoxWin32.h"
#include "platform/win32/ScreenPreviewWin32.h"

#include <optional>
#include <utility>

namespace tapdeck::win32::test {

inline constexpr char16_t kTestTitle[] = u"Tapdeck 시험";

// No version check (the address is not http) and blank pages; the boxes'
// title.
inline MainDialogSettings quietSettings() {
    MainDialogSettings settings;
    settings.title = kTestTitle;
    settings.webHost = {u"", u"about:blank", u"about:blank", u"http://127.0.0.1:9/"};
    return settings;
}

class WiredMainWindow {
public:
    explicit WiredMainWindow(MainDialogSettings settings = quietSettings(),
                             const std::optional<WebPaneClass>& webPane = std::nullopt)
        : window(webPane), dialog({.window = window,
                                   .windowMenu = window,
                                   .runner = runner,
                                   .clipboard = clipboard,
                                   .messages = messages,
                                   .http = http,
                                   .upperBanner = window.upperBanner(),
                                   .lowerBanner = window.lowerBanner(),
                                   .encoding = encoding,
                                   .files = files,
                                   .preview = preview,
                                   .deviceWatch = deviceWatch},
                                  std::move(settings)) {
        runner.answersLikeAdb->toolPath = u"C:\\sdk\\platform-tools\\adb.exe";
        http.reply.body = {"1.0.0"};
        window.bind(dialog);
    }

    [[nodiscard]] HWND control(int id) const { return GetDlgItem(window.window(), id); }

    fixtures::TestFolder folder;
    // What the stand-ins were asked, in order.
    fakes::EventLog log;
    fakes::FakeToolRunner runner = fakes::adbLikeRunner(log);
    fakes::FakeHttpClient http{log};
    fakes::FakeClipboard clipboard{log};
    Utf8Encoding encoding;
    FileStoreWin32 files;
    MainWindowWin32 window;
    MessageBoxWin32 messages{kTestTitle, [this] { return window.window(); }};
    ScreenPreviewWin32 preview{[this] { return window.window(); }};
    NoDeviceWatch deviceWatch;
    MainDialog dialog;
};

// The script's first step: act on the main dialog once it is shown.
inline ModalScript& whenMainShown(ModalScript& script, const WiredMainWindow& wired,
                                  ModalScript::Act act) {
    return script.step(
        "main dialog shown", [&wired] { return whenVisible(wired.window.window()); },
        std::move(act));
}

} // namespace tapdeck::win32::test
