#pragma once
// Waiting for a tool on the user-interface thread: the windows keep painting
// and answering other threads, while the user's keyboard and mouse input
// stays queued until the handler that waits has returned, so no handler can
// start in between.

#include <windows.h>

#include <chrono>
#include <functional>
#include <vector>

namespace tapdeck::win32 {

// Another object to watch while waiting; onSignal runs whenever it is
// signalled.
struct WaitSource {
    HANDLE handle = nullptr;
    std::function<void()> onSignal;
};

// True once `object` is signalled; false when the deadline passed first.
// While waiting, paint, posted and sent messages are dispatched; messages for
// no window (WM_QUIT among them) are kept and posted again afterwards.
[[nodiscard]] bool waitKeepingWindow(HANDLE object, std::chrono::steady_clock::time_point deadline,
                                     const std::vector<WaitSource>& others = {});

// A window whose own mouse input in its client area is handled during waits
// too, at once, instead of after the handler that waits: the screen preview,
// whose clicks only say where the user pointed, and which the dialog drops
// (and says so) while another action runs rather than running them late. Its
// frame's input (a drag, the close box) waits like any other, so no other
// handler or modal loop can start meanwhile.
void passMouseDuringWaits(HWND window);
void stopPassingMouse(HWND window);

// One user action's handler from start to end. The input that arrives during
// its waits is taken out of the queue (when a wait ends, or at once while a
// window passes its mouse input) and posted again only
// when the outermost scope ends, after whatever the handler did once a wait
// was over (a message box above all), so that a press meant for the window,
// such as Esc, never lands in that box.
class HandlerInputScope {
public:
    HandlerInputScope();
    ~HandlerInputScope();
    HandlerInputScope(const HandlerInputScope&) = delete;
    HandlerInputScope& operator=(const HandlerInputScope&) = delete;
};

} // namespace tapdeck::win32
