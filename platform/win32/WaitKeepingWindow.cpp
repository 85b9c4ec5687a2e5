#include "platform/win32/WaitKeepingWindow.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace tapdeck::win32 {

namespace {

// Waking for input that is left queued would only spin, so the wait wakes
// for everything but input.
constexpr DWORD kWakeFor = QS_PAINT | QS_POSTMESSAGE | QS_SENDMESSAGE | QS_TIMER | QS_HOTKEY;
constexpr UINT kTakeOut = PM_REMOVE | PM_QS_PAINT | PM_QS_POSTMESSAGE | PM_QS_SENDMESSAGE;
// A window that never validates itself keeps a WM_PAINT pending for ever;
// after this many messages the wait looks at the tool again.
constexpr int kMessagesPerPass = 64;

// Messages posted to the thread rather than a window: DispatchMessage would
// drop them, so they go back into the queue once the wait is over.
class ThreadMessages {
public:
    ThreadMessages() = default;
    ThreadMessages(const ThreadMessages&) = delete;
    ThreadMessages& operator=(const ThreadMessages&) = delete;
    ~ThreadMessages() {
        for (const MSG& message : m_kept)
            PostThreadMessageW(GetCurrentThreadId(), message.message, message.wParam,
                               message.lParam);
        if (m_quit)
            PostQuitMessage(*m_quit);
    }
    void keep(const MSG& message) {
        if (message.message == WM_QUIT)
            m_quit = static_cast<int>(message.wParam);
        else
            m_kept.push_back(message);
    }

private:
    std::vector<MSG> m_kept;
    std::optional<int> m_quit;
};

void dispatchWaiting(ThreadMessages& threadMessages) {
    MSG message{};
    for (int count = 0; count < kMessagesPerPass && PeekMessageW(&message, nullptr, 0, 0, kTakeOut);
         ++count) {
        if (message.hwnd == nullptr)
            threadMessages.keep(message);
        else
            DispatchMessageW(&message);
    }
}

} // namespace

bool waitKeepingWindow(HANDLE object, std::chrono::steady_clock::time_point deadline, HANDLE other,
                       const std::function<void()>& onOther) {
    ThreadMessages threadMessages;
    const HANDLE handles[] = {object, other};
    const DWORD count = other ? 2 : 1;
    while (true) {
        dispatchWaiting(threadMessages);
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return WaitForSingleObject(object, 0) == WAIT_OBJECT_0;
        const DWORD timeout = static_cast<DWORD>(std::min<long long>(left.count(), INFINITE - 1));
        // MWMO_INPUTAVAILABLE: a message that arrived before the wait began
        // still wakes it.
        const DWORD woken =
            MsgWaitForMultipleObjectsEx(count, handles, timeout, kWakeFor, MWMO_INPUTAVAILABLE);
        if (woken == WAIT_OBJECT_0)
            return true;
        if (other && woken == WAIT_OBJECT_0 + 1) {
            if (onOther)
                onOther();
            continue;
        }
        if (woken == WAIT_OBJECT_0 + count || woken == WAIT_TIMEOUT)
            continue; // the deadline is looked at above
        // The wait itself failed: waiting on would only spin.
        return WaitForSingleObject(object, 0) == WAIT_OBJECT_0;
    }
}

} // namespace tapdeck::win32
