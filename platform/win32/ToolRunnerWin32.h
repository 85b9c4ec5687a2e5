#pragma once
// Running adb on Windows. The direct route starts "adb.exe" from the current
// directory (no search) with the arguments quoted into one command line; the
// listing goes through the command interpreter, which finds adb.exe by its
// own search and sends the output into the listing's file.

#include "core/ports/ToolRunner.h"

namespace tapdeck::win32 {

class ToolRunnerWin32 final : public ToolRunner {
public:
    RunResult run(const AdbCommand& command, std::chrono::milliseconds timeLimit) override;
};

} // namespace tapdeck::win32
