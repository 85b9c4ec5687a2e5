#pragma once
// Running adb on Linux, found by the one lookup rule (core/adb/ToolLookup.h);
// no shell in between. The listing's standard output comes back through a
// pipe, a capture's goes straight into its file. Several run at once on
// threads of their own.

#include "core/adb/ToolLookup.h"
#include "core/ports/CommandRunner.h"

#include <filesystem>
#include <optional>
#include <vector>

namespace tapdeck::qt {

struct FoundTool {
    std::filesystem::path path;
    bool runnable = true; // false: it is there but is no program that can run
};

struct ToolLookupResult {
    std::optional<FoundTool> tool;               // nullopt when there is none
    std::vector<std::filesystem::path> searched; // the places looked at in vain
};

// Where this process looks: its own folder, PATH, ANDROID_HOME,
// ANDROID_SDK_ROOT, ~/Android/Sdk.
[[nodiscard]] ToolSearch toolSearch();
// The adb to run.
[[nodiscard]] ToolLookupResult findTool(const ToolSearch& search);

class ToolRunnerPosix final : public CommandRunner {
public:
    RunResult run(const AdbCommand& command, std::chrono::milliseconds timeLimit) override;
    std::vector<RunResult> runAll(std::span<const AdbCommand> commands,
                                  std::chrono::milliseconds timeLimit) override;
};

} // namespace tapdeck::qt
