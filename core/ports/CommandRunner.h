#pragma once
// Running adb as a process with a given command line and waiting for it.
// While a run lasts the window keeps painting and user input is held until
// the handler that asked has returned.

#include "core/adb/AdbCommand.h"
#include "core/adb/ToolStreams.h"

#include <chrono>
#include <span>
#include <string>
#include <vector>

namespace tapdeck {

enum class RunOutcome {
    Finished,          // ended by itself; see exitCode
    ToolNotFound,      // no adb to start
    NotStarted,        // adb is there but could not be started
    TimedOut,          // passed the time limit; it and what it started were stopped
    OutputTooLarge,    // ended, but its output passed kMaxToolOutputBytes and was dropped
    OutputNotWritable, // the command's output file could not be made; not started
};

struct RunResult {
    RunOutcome outcome = RunOutcome::NotStarted;
    int exitCode = 0;
    // The tool's last line on its error stream, when it wrote one.
    std::string errorLine;
    // The tool's standard output, for a command that takes it.
    std::string output = {};
    // The last few KiB of its error stream, errorLine's line among them.
    std::string errorText = {};
    // The adb that was used, when one was found.
    Text toolPath = {};
    // Where adb was looked for, in order, when none was found.
    std::vector<Text> placesSearched = {};

    [[nodiscard]] bool succeeded() const {
        return outcome == RunOutcome::Finished && exitCode == 0;
    }
};

class CommandRunner {
public:
    virtual ~CommandRunner() = default;
    // adb is looked for by toolPlaces (core/adb/ToolLookup.h) at every run.
    virtual RunResult run(const AdbCommand& command, std::chrono::milliseconds timeLimit) = 0;
    // Starts every command at once and returns when all have ended, each
    // within timeLimit; the results come in the commands' order.
    virtual std::vector<RunResult> runAll(std::span<const AdbCommand> commands,
                                          std::chrono::milliseconds timeLimit) = 0;
};

} // namespace tapdeck
