#pragma once
// Running adb on Windows: the adb.exe the one lookup rule finds
// (core/adb/ToolLookup.h), the arguments quoted into one command line, no
// command interpreter in between; the listing's output comes back through a
// pipe, or a capture's straight into its file. Several run at once on
// threads of their own.

#include "core/ports/CommandRunner.h"

namespace tapdeck::win32 {

class ToolRunnerWin32 final : public CommandRunner {
public:
    RunResult run(const AdbCommand& command, std::chrono::milliseconds timeLimit) override;
    std::vector<RunResult> runAll(std::span<const AdbCommand> commands,
                                  std::chrono::milliseconds timeLimit) override;
};

} // namespace tapdeck::win32
