#pragma once
// Waiting for a child process on a thread that has no window to keep,
// draining its pipes as they fill so that it never blocks on one.

#include <chrono>
#include <functional>
#include <optional>
#include <sys/types.h>
#include <vector>

namespace tapdeck::posix {

// A pipe from the child: whenever fd becomes readable, drain is called to
// empty it; drain returns false once the pipe has ended.
struct ChildOutput {
    int fd = -1;
    std::function<bool()> drain;
};

// The child's wait status when it has ended (0 when it was reaped
// elsewhere), nullopt while it runs.
[[nodiscard]] std::optional<int> tryReap(pid_t pid);

// How a thread waits for a child: waitForChild below, or a wait that keeps
// a window painted meanwhile.
using ChildWaitFunction = std::optional<int> (*)(pid_t pid, int exitFd,
                                                 std::chrono::steady_clock::time_point deadline,
                                                 std::vector<ChildOutput> outputs);

// The child's wait status once it has ended; nullopt when the deadline
// passed first (the child is then still running). exitFd becomes readable
// when pid ends (a pidfd); -1 to poll instead.
[[nodiscard]] std::optional<int> waitForChild(pid_t pid, int exitFd,
                                              std::chrono::steady_clock::time_point deadline,
                                              std::vector<ChildOutput> outputs = {});

} // namespace tapdeck::posix
