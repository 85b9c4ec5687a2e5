#pragma once
// Work handed to the window's thread from any other thread. It runs there
// later, whenever that thread next handles what was posted to it, in the
// order handed over: possibly inside a wait that keeps the window painted
// while a handler waits for adb, or inside a message box's loop. Whoever the
// work reaches keeps for later what must not change at such a time.

#include <functional>

namespace tapdeck {

class WindowPost {
public:
    virtual ~WindowPost() = default;
    // From any thread; work never runs before this returns. Work still
    // waiting when the backend goes is dropped, so every thread that posts
    // must have stopped by then.
    virtual void post(std::function<void()> work) = 0;
};

} // namespace tapdeck
