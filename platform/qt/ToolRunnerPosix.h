#pragma once
// Running adb on Linux: "./adb.exe" in the working folder when it is there
// (the layout Windows users know), otherwise "adb" on PATH; the listing with
// its standard output opened on its file, no shell in between.

#include "core/ports/ToolRunner.h"

#include <filesystem>
#include <optional>

namespace tapdeck::qt {

// The adb to run, or nullopt when there is none.
[[nodiscard]] std::optional<std::filesystem::path> findTool();

class ToolRunnerPosix final : public ToolRunner {
public:
    RunResult run(const AdbCommand& command, std::chrono::milliseconds timeLimit) override;
};

} // namespace tapdeck::qt
