#include "core/adb/AdbProcessRunner.h"

namespace tapdeck {

RunResult AdbProcessRunner::run(const AdbRequest& request, std::chrono::milliseconds timeLimit) {
    return m_commands.run(commandFor(request), timeLimit);
}

std::vector<RunResult> AdbProcessRunner::runAll(std::span<const AdbRequest> requests,
                                                std::chrono::milliseconds timeLimit) {
    std::vector<AdbCommand> commands;
    commands.reserve(requests.size());
    for (const AdbRequest& request : requests)
        commands.push_back(commandFor(request));
    return m_commands.runAll(commands, timeLimit);
}

RunResult AdbProcessRunner::runHere(const AdbRequest& request,
                                    std::chrono::milliseconds timeLimit) {
    return m_commands.runHere(commandFor(request), timeLimit);
}

} // namespace tapdeck
