#pragma once
// What passes from the thread that talks to the web host to the thread that
// asked: the status, the body in pieces, the end. The asking thread waits no
// longer than its deadline and may give up; the talking thread then stops at
// its next step and cleans up by itself.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

namespace tapdeck::win32 {

struct ReplyStatus {
    int code = 0;
};
struct ReplyBytes {
    std::string bytes;
};
struct ReplyEnd {
    bool completed = false; // false: failed
};
using ReplyPart = std::variant<ReplyStatus, ReplyBytes, ReplyEnd>;

class ReplyQueue {
public:
    // Talking side. False once the asking side has given up. Body bytes wait
    // while much is still untaken, so an endless body takes little memory.
    bool put(ReplyPart part);
    [[nodiscard]] bool givenUp() const;

    // Asking side. The next part, or nullopt when the deadline came first.
    [[nodiscard]] std::optional<ReplyPart> take(std::chrono::steady_clock::time_point deadline);
    void giveUp();

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<ReplyPart> m_parts;
    std::size_t m_untakenBytes = 0;
    bool m_givenUp = false;
};

} // namespace tapdeck::win32
