#pragma once
// Running adb on Linux: "./adb.exe" in the working folder when it is there
// (the layout Windows users know), otherwise "adb" on PATH; no shell in
// between. The listing's standard output comes back through a pipe.

#include "core/ports/ToolRunner.h"

#include <filesystem>
#include <optional>

namespace tapdeck::qt {

struct FoundTool {
    std::filesystem::path path;
    bool runnable = true; // false: it is there but is no program that can run
};

// The adb to run, or nullopt when there is none.
[[nodiscard]] std::optional<FoundTool> findTool();

class ToolRunnerPosix final : public ToolRunner {
public:
    RunResult run(const AdbCommand& command, std::chrono::milliseconds timeLimit) override;
};

} // namespace tapdeck::qt
