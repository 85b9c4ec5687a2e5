#pragma once
// Waiting on the user-interface thread for work on other threads: the window
// keeps painting and shows a busy cursor, while the user's input waits in the queue
// until the caller has returned. Only the pointer input of the windows named
// by letPointerInputThroughWaits is handled at once.

#include <chrono>

class QWidget;

namespace tapdeck::qt {

// Keeps the window painted and the busy cursor shown until readyFd becomes
// readable (true) or the time limit passes (false): the wait for runs that
// other threads watch.
[[nodiscard]] bool waitKeepingWindow(int readyFd, std::chrono::milliseconds timeLimit);

// Presses, releases, double clicks and moves of the pointer in window (and
// its children) are handled during waits too, while it is shown, so that
// what they ask for reaches the handlers at once and can be refused there
// rather than carried out after the wait. Whatever they start must not wait
// itself. Holds for as long as window lives.
void letPointerInputThroughWaits(QWidget& window);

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
