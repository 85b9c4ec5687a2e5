#pragma once
// Running one adb process to its end on the calling thread: the arguments reach adb whole with no
// shell or command interpreter in between, its error stream's tail and (for a command that takes
// it) its output come back, or its output goes straight into the command's output file, made anew.

#include "core/adb/AdbCommand.h"
#include "core/adb/RunResult.h"

#include <chrono>
#include <filesystem>

namespace tapdeck {

// Where a run is waited for.
enum class ProcessWait {
    // A thread of its own, one of several runs at once.
    OwnThread,
    // The window's thread, which keeps painting meanwhile while the user's
    // input is held: a lone run is spared the trip through another thread.
    KeepingWindow,
};

class ProcessRunner {
public:
    virtual ~ProcessRunner() = default;
    // Runs tool, found by the lookup, with the command's arguments. Past the
    // deadline it and what it started are stopped. The result's toolPath and
    // placesSearched are left to the caller.
    [[nodiscard]] virtual RunResult runProcess(const std::filesystem::path& tool,
                                               const AdbCommand& command,
                                               std::chrono::steady_clock::time_point deadline,
                                               ProcessWait wait) = 0;
};

} // namespace tapdeck
