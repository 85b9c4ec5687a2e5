#pragma once
// What became of one run of adb, whichever way it was run.

#include "core/adb/ToolStreams.h"
#include "core/text/Text.h"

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
    // Carried over the channel to adb's server (core/adb/ServerChannel.h):
    ServerLost,     // the connection broke in the middle, or the server spoke no adb
    ServerTimedOut, // the server did not answer within the time limit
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

} // namespace tapdeck
