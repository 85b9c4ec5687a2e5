#include "platform/win32/WindowPostWin32.h"

#include <utility>

namespace tapdeck::win32 {

namespace {

constexpr UINT kRunWaiting = WM_APP + 0x70;

} // namespace

WindowPostWin32::WindowPostWin32() {
    createWindow({L"TapdeckWindowPost"}, 0, 0, HWND_MESSAGE);
}

void WindowPostWin32::post(std::function<void()> work) {
    const std::scoped_lock lock(m_mutex);
    m_waiting.push_back(std::move(work));
    if (m_woken)
        return;
    // A full queue refuses the message: the work then rides on the next
    // post's.
    m_woken = PostMessageW(window(), kRunWaiting, 0, 0) != FALSE;
}

LRESULT WindowPostWin32::onMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != kRunWaiting)
        return defaultHandling(message, wParam, lParam);
    runWaiting();
    return 0;
}

void WindowPostWin32::runWaiting() {
    {
        const std::scoped_lock lock(m_mutex);
        m_woken = false;
    }
    // One piece at a time, taken before it runs: a piece that waits, and so
    // dispatches the next wake meanwhile, leaves the pieces after it to that
    // wake, in their order.
    for (;;) {
        std::function<void()> piece;
        {
            const std::scoped_lock lock(m_mutex);
            if (m_waiting.empty())
                return;
            piece = std::move(m_waiting.front());
            m_waiting.pop_front();
        }
        if (piece)
            piece();
    }
}

} // namespace tapdeck::win32
