#include "platform/posix/ChildWait.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/wait.h>

namespace tapdeck::posix {

std::optional<int> tryReap(pid_t pid) {
    int status = 0;
    pid_t result;
    do {
        result = ::waitpid(pid, &status, WNOHANG);
    } while (result < 0 && errno == EINTR);
    if (result == pid)
        return status;
    if (result < 0 && errno == ECHILD)
        return 0;
    return std::nullopt;
}

std::optional<int> waitForChild(pid_t pid, int exitFd,
                                std::chrono::steady_clock::time_point deadline,
                                std::vector<ChildOutput> outputs) {
    std::erase_if(outputs,
                  [](const ChildOutput& output) { return output.fd < 0 || !output.drain; });
    while (true) {
        if (const auto status = tryReap(pid))
            return status;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return std::nullopt;
        std::vector<pollfd> watch{{exitFd, POLLIN, 0}};
        for (const ChildOutput& output : outputs)
            watch.push_back({output.fd, POLLIN, 0});
        // Without a pidfd the child is looked at every 10 ms.
        const int timeout =
            static_cast<int>(exitFd >= 0 ? left.count() : std::min<long>(10, left.count()));
        if (::poll(watch.data(), watch.size(), timeout) <= 0)
            continue;
        for (std::size_t i = 0; i < outputs.size(); ++i) {
            if ((watch[i + 1].revents & (POLLIN | POLLHUP | POLLERR)) && !outputs[i].drain())
                outputs[i].fd = -1;
        }
    }
}

} // namespace tapdeck::posix
