#pragma once
// Waiting for a child process on the user-interface thread: the window keeps
// painting and shows a busy cursor, while the user's input waits in the queue
// until the caller has returned.

#include <chrono>
#include <functional>
#include <optional>
#include <sys/types.h>

namespace tapdeck::qt {

// The child's wait status once it has ended; nullopt when the time limit
// passed first (the child is then still running). exitFd becomes readable
// when pid ends (a pidfd); -1 to poll instead. Whenever outputFd (a pipe
// from the child, or -1) becomes readable, drain is called to empty it, so
// the child never blocks on a full pipe; drain returns false once the pipe
// has ended.
[[nodiscard]] std::optional<int> waitKeepingWindow(pid_t pid, int exitFd,
                                                   std::chrono::milliseconds timeLimit,
                                                   int outputFd = -1,
                                                   const std::function<bool()>& drain = {});

} // namespace tapdeck::qt
