#pragma once
// Requests carried out by adb client processes: each rendered into adb's
// command line and run by the platform's command runner.

#include "core/adb/CommandRunner.h"
#include "core/ports/ToolRunner.h"

namespace tapdeck {

class AdbProcessRunner final : public ToolRunner {
public:
    explicit AdbProcessRunner(CommandRunner& commands) : m_commands(commands) {}

    RunResult run(const AdbRequest& request, std::chrono::milliseconds timeLimit) override;
    std::vector<RunResult> runAll(std::span<const AdbRequest> requests,
                                  std::chrono::milliseconds timeLimit) override;
    RunResult runHere(const AdbRequest& request, std::chrono::milliseconds timeLimit) override;

private:
    CommandRunner& m_commands;
};

} // namespace tapdeck
