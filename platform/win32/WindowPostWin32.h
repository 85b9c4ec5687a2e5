#pragma once
// Work handed to the window's thread through a message-only window of its
// own: work waits in a queue, and one message at a time wakes the window.
// Every loop that dispatches the thread's messages runs it, the wait that
// keeps the window painted and a message box's loop among them.

#include "core/ports/WindowPost.h"
#include "platform/win32/PlainWindow.h"

#include <deque>
#include <functional>
#include <mutex>

namespace tapdeck::win32 {

class WindowPostWin32 final : public WindowPost, private PlainWindow {
public:
    // Made on the window's thread, where the work then runs.
    WindowPostWin32();

    void post(std::function<void()> work) override;

private:
    LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void runWaiting();

    std::mutex m_mutex;
    std::deque<std::function<void()>> m_waiting;
    // A wake message is on its way: the work posted meanwhile rides on it.
    bool m_woken = false;
};

} // namespace tapdeck::win32
