#pragma once
// Running adb command lines and waiting for them. While a run lasts the
// window keeps painting and user input is held until the handler that asked
// has returned.

#include "core/adb/AdbCommand.h"
#include "core/adb/RunResult.h"

#include <chrono>
#include <span>
#include <vector>

namespace tapdeck {

class CommandRunner {
public:
    virtual ~CommandRunner() = default;
    // adb is looked for by toolPlaces (core/adb/ToolLookup.h) at every run.
    virtual RunResult run(const AdbCommand& command, std::chrono::milliseconds timeLimit) = 0;
    // Starts every command at once and returns when all have ended, each
    // within timeLimit; the results come in the commands' order.
    virtual std::vector<RunResult> runAll(std::span<const AdbCommand> commands,
                                          std::chrono::milliseconds timeLimit) = 0;
    // On the calling thread, any but the window's, which it never waits on:
    // the screen window's frames and gestures.
    virtual RunResult runHere(const AdbCommand& command, std::chrono::milliseconds timeLimit) = 0;
};

} // namespace tapdeck
