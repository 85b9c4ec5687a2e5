#pragma once
// Waiting for a tool on the user-interface thread: the windows keep painting
// and answering other threads, while the user's keyboard and mouse input
// stays queued until the handler that waits has returned, so no handler can
// start in between.

#include <windows.h>

#include <chrono>
#include <functional>

namespace tapdeck::win32 {

// True once `object` is signalled; false when the deadline passed first.
// While waiting, paint, posted and sent messages are dispatched; messages for
// no window (WM_QUIT among them) are kept and posted again afterwards.
// Whenever `other` (may be null) is signalled, onOther runs.
[[nodiscard]] bool waitKeepingWindow(HANDLE object, std::chrono::steady_clock::time_point deadline,
                                     HANDLE other = nullptr,
                                     const std::function<void()>& onOther = {});

} // namespace tapdeck::win32
