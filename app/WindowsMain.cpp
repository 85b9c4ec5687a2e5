// The Windows program: COM and the common controls come up, the core's main
// dialog is wired to the Win32 backend, and the program ends when the
// dialog's modal run does. It reads no command line and writes no settings.

#include "core/adb/AdbRequestRunner.h"
#include "core/adb/ChannelDeviceWatch.h"
#include "core/adb/ServerAddress.h"
#include "core/text/Text.h"
#include "core/ui/ApplicationTitle.h"
#include "core/ui/MainDialog.h"
#include "core/ui/ScreenSession.h"
#include "platform/win32/AnsiCodePage.h"
#include "platform/win32/ClipboardWin32.h"
#include "platform/win32/FileStoreWin32.h"
#include "platform/win32/HttpClientWinInet.h"
#include "platform/win32/MainWindowWin32.h"
#include "platform/win32/MessageBoxWin32.h"
#include "platform/win32/ScreenPreviewWin32.h"
#include "platform/win32/ServerSocketsWin32.h"
#include "platform/win32/ToolRunnerWin32.h"
#include "platform/win32/WebBrowserHost.h"
#include "platform/win32/WideText.h"
#include "platform/win32/Win32.h"
#include "platform/win32/WindowPostWin32.h"

#include <chrono>
#include <commctrl.h>
#include <ole2.h>
#include <string>
#include <utility>

namespace {

// The executable's own path, however long.
std::wstring executablePath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

int runProgram() {
    using namespace tapdeck;
    using namespace tapdeck::win32;

    const Text title = applicationTitle(fromWideString(executablePath()));

    MainWindowWin32 window(startWebBrowserHost());
    const auto owner = [&window] { return window.window(); };
    MessageBoxWin32 messages(title, owner);
    ClipboardWin32 clipboard(owner);
    FileStoreWin32 files;
    // adb's server as adb itself is told to find it; requests go to it
    // straight when its version is the found adb's, else adb runs.
    const AdbServerAddress adbServer = adbServerFromEnvironment();
    ToolRunnerWin32 processes;
    ToolFilesWin32 toolFiles;
    ServerSocketsWin32 sockets;
    WindowWaitWin32 channelWait;
    AdbRequestRunner runner({.commands = processes,
                             .toolFiles = toolFiles,
                             .sockets = sockets,
                             .files = files,
                             .wait = channelWait,
                             .server = adbServer});
    HttpClientWinInet http(encodeUtf8Lossy(title));
    const AnsiCodePage encoding;
    ScreenPreviewWin32 preview(owner);
    // After a listing over the channel the list follows the server's.
    WindowPostWin32 windowPost;
    ChannelDeviceWatch deviceWatch(runner,
                                   {.sockets = sockets, .window = windowPost, .server = adbServer});

    MainDialogSettings settings;
    settings.title = title;
    settings.adbServer = adbServer;
    MainDialog dialog({.window = window,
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
                      std::move(settings));
    // The screen window's own side: the live screen, gestures, macros.
    ScreenSession screen({.dialog = dialog,
                          .preview = preview,
                          .runner = runner,
                          .window = windowPost,
                          .files = files,
                          .messages = messages},
                         {.doubleClickInterval = std::chrono::milliseconds(GetDoubleClickTime())});
    window.bind(dialog);
    preview.bind(screen);
    deviceWatch.deliverTo([&dialog](std::string list) { dialog.devicesTracked(std::move(list)); });
    window.run();
    return 0;
}

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    // One apartment thread; OLE for the web panes' in-place controls.
    const HRESULT ole = OleInitialize(nullptr);

    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_WIN95_CLASSES;
    InitCommonControlsEx(&controls);

    // Windows may start the program again after a crash or an update.
    RegisterApplicationRestart(nullptr, 0);

    const int status = runProgram();

    if (SUCCEEDED(ole))
        OleUninitialize();
    return status;
}
