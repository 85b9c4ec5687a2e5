#pragma once
// The window's thread waiting for work done on other threads: meanwhile the
// window keeps painting and the user's input is held until the handler that
// waits has returned.

#include <chrono>
#include <memory>

namespace tapdeck {

// One wait: raised once by the thread that ends the work, waited for by the
// window's thread.
class EndSignal {
public:
    virtual ~EndSignal() = default;
    // From any thread, once the work has ended.
    virtual void raise() = 0;
    // On the window's thread: true once raised; false when the deadline
    // passed first (or no wait could be set up).
    [[nodiscard]] virtual bool
    waitKeepingWindow(std::chrono::steady_clock::time_point deadline) = 0;
};

class WindowWait {
public:
    virtual ~WindowWait() = default;
    [[nodiscard]] virtual std::unique_ptr<EndSignal> newEndSignal() = 0;
};

} // namespace tapdeck
