#pragma once
// Waiting for a child process on the user-interface thread: the window keeps
// painting and shows a busy cursor, while the user's input waits in the queue
// until the caller has returned.

#include <chrono>
#include <optional>
#include <sys/types.h>

namespace tapdeck::qt {

// The child's wait status once it has ended; nullopt when the time limit
// passed first (the child is then still running). exitFd becomes readable
// when pid ends (a pidfd); -1 to poll instead.
[[nodiscard]] std::optional<int> waitKeepingWindow(pid_t pid, int exitFd,
                                                   std::chrono::milliseconds timeLimit);

} // namespace tapdeck::qt
