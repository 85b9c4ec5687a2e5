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

// Input held for the handler that runs now, and how deeply its scopes nest.
// Only the user-interface thread waits or handles actions.
struct HandlerHold {
    int depth = 0;
    std::vector<MSG> input;
};
HandlerHold& handlerHold() {
    static HandlerHold hold;
    return hold;
}

// Keyboard and mouse messages, as the window system queues them or as they
// were posted again.
bool isInput(UINT message) {
    return (message >= WM_KEYFIRST && message <= WM_KEYLAST) ||
           (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) ||
           (message >= WM_NCMOUSEMOVE && message <= WM_NCXBUTTONDBLCLK);
}

// The windows whose client-area mouse input goes through waits.
std::vector<HWND>& passingWindows() {
    static std::vector<HWND> windows;
    return windows;
}

bool passesDuringWaits(const MSG& message) {
    if (message.message < WM_MOUSEFIRST || message.message > WM_MOUSELAST)
        return false;
    return std::any_of(passingWindows().begin(), passingWindows().end(), [&](HWND window) {
        return message.hwnd == window || IsChild(window, message.hwnd);
    });
}

// While a window passes its mouse input, the wait wakes for input too and
// takes all of it out at once: that window's mouse messages are handled, the
// rest is held. A pointer's moves over other windows are let go, since only
// where it ends up matters, and the system tells that again.
void sortQueuedInput(std::vector<MSG>& held) {
    MSG message{};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE | PM_QS_INPUT)) {
        if (passesDuringWaits(message))
            DispatchMessageW(&message);
        else if (message.message != WM_MOUSEMOVE && message.message != WM_NCMOUSEMOVE)
            held.push_back(message);
    }
}

// While a handler runs, the input that came during a wait leaves the queue
// with the wait, so that a box the handler opens next does not receive it.
void holdQueuedInput() {
    HandlerHold& hold = handlerHold();
    if (hold.depth == 0)
        return;
    MSG message{};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE | PM_QS_INPUT))
        hold.input.push_back(message);
}

void dispatchWaiting(ThreadMessages& threadMessages, std::vector<MSG>& held) {
    MSG message{};
    for (int count = 0; count < kMessagesPerPass && PeekMessageW(&message, nullptr, 0, 0, kTakeOut);
         ++count) {
        if (message.hwnd == nullptr)
            threadMessages.keep(message);
        else if (isInput(message.message) && handlerHold().depth > 0 && !passesDuringWaits(message))
            held.push_back(message); // held input posted again meanwhile
        else
            DispatchMessageW(&message);
    }
    if (!passingWindows().empty())
        sortQueuedInput(held);
}

} // namespace

void passMouseDuringWaits(HWND window) {
    if (std::find(passingWindows().begin(), passingWindows().end(), window) ==
        passingWindows().end())
        passingWindows().push_back(window);
}

void stopPassingMouse(HWND window) {
    std::erase(passingWindows(), window);
}

HandlerInputScope::HandlerInputScope() {
    ++handlerHold().depth;
}

HandlerInputScope::~HandlerInputScope() {
    HandlerHold& hold = handlerHold();
    if (--hold.depth > 0)
        return;
    std::vector<MSG> input;
    input.swap(hold.input);
    for (const MSG& message : input)
        PostMessageW(message.hwnd, message.message, message.wParam, message.lParam);
}

bool waitKeepingWindow(HANDLE object, std::chrono::steady_clock::time_point deadline,
                       const std::vector<WaitSource>& others) {
    ThreadMessages threadMessages;
    std::vector<HANDLE> handles{object};
    for (const WaitSource& other : others)
        handles.push_back(other.handle);
    const auto count = static_cast<DWORD>(handles.size());
    // Input taken out during this wait: the handler's from when it ends, or,
    // outside any handler, back in the queue.
    std::vector<MSG> held;
    const auto ended = [&](bool signalled) {
        HandlerHold& hold = handlerHold();
        if (hold.depth > 0)
            hold.input.insert(hold.input.end(), held.begin(), held.end());
        else
            for (const MSG& message : held)
                PostMessageW(message.hwnd, message.message, message.wParam, message.lParam);
        holdQueuedInput();
        return signalled;
    };
    while (true) {
        dispatchWaiting(threadMessages, held);
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return ended(WaitForSingleObject(object, 0) == WAIT_OBJECT_0);
        const DWORD timeout = static_cast<DWORD>(std::min<long long>(left.count(), INFINITE - 1));
        // MWMO_INPUTAVAILABLE: a message that arrived before the wait began
        // still wakes it.
        // Input wakes the wait only while some of it may pass: the rest is
        // then taken out at once, so nothing is left to wake it again.
        const DWORD wakeFor = passingWindows().empty() ? kWakeFor : kWakeFor | QS_INPUT;
        const DWORD woken = MsgWaitForMultipleObjectsEx(count, handles.data(), timeout, wakeFor,
                                                        MWMO_INPUTAVAILABLE);
        if (woken == WAIT_OBJECT_0)
            return ended(true);
        if (woken > WAIT_OBJECT_0 && woken < WAIT_OBJECT_0 + count) {
            const WaitSource& other = others[woken - WAIT_OBJECT_0 - 1];
            if (other.onSignal)
                other.onSignal();
            continue;
        }
        if (woken == WAIT_OBJECT_0 + count || woken == WAIT_TIMEOUT)
            continue; // the deadline is looked at above
        // The wait itself failed: waiting on would only spin.
        return ended(WaitForSingleObject(object, 0) == WAIT_OBJECT_0);
    }
}

} // namespace tapdeck::win32
