#pragma once
// Waiting on the user-interface thread for work on other threads: the window
// keeps painting and shows a busy cursor, while the user's input waits in the queue
// until the caller has returned. Only the input of the windows named by
// letInputThroughWaits is handled at once.

#include "platform/posix/ChildWait.h"

#include <chrono>
#include <optional>
#include <vector>

class QWidget;

namespace tapdeck::qt {

// Keeps the window painted and the busy cursor shown until readyFd becomes
// readable (true) or the time limit passes (false): the wait for runs that
// other threads watch.
[[nodiscard]] bool waitKeepingWindow(int readyFd, std::chrono::milliseconds timeLimit);

// Most tool runs end within a frame or two: waiting for them directly spares
// setting up the event loop, cursor and input hold, and the window cannot
// visibly fall behind meanwhile.
inline constexpr std::chrono::milliseconds kDirectWait{15};

// posix::waitForChild on the user-interface thread: after kDirectWait the
// window keeps painting and the busy cursor shows until the child ends or
// the deadline passes, its pipes drained as they fill.
[[nodiscard]] std::optional<int>
waitForChildKeepingWindow(pid_t pid, int exitFd, std::chrono::steady_clock::time_point deadline,
                          std::vector<posix::ChildOutput> outputs);

// The pointer, wheel and keys in window (and its children) are handled
// during waits too, while it is shown, so that what they ask for reaches the
// handlers at once and can be refused there rather than carried out after
// the wait. Whatever they start must not wait itself. Holds for as long as
// window lives.
void letInputThroughWaits(QWidget& window);

// One user action's handler from start to end. Input held during its waits
// is handed on only when the outermost scope ends, after whatever the
// handler did once a wait was over (a message box above all), so that a
// press meant for the window, such as Esc, never lands in that box.
class HandlerInputScope {
public:
    HandlerInputScope();
    ~HandlerInputScope();
    HandlerInputScope(const HandlerInputScope&) = delete;
    HandlerInputScope& operator=(const HandlerInputScope&) = delete;
};

} // namespace tapdeck::qt
