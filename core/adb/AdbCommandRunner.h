#pragma once
// adb command lines run as processes, the same on every system: adb is
// looked for by the one rule (core/adb/ToolLookup.h) at every run, every
// command runs on a thread of its own (kept for the next) through the platform's process runner,
// and the calling thread waits for the last to end, keeping the window
// painted. Every result names the adb it is about, or where adb was looked
// for in vain.

#include "core/adb/CommandRunner.h"
#include "core/adb/WorkerThreads.h"
#include "core/ports/ProcessRunner.h"
#include "core/ports/ToolFiles.h"
#include "core/ports/WindowWait.h"

namespace tapdeck {

// After the time limit, how long the window keeps painting while the runs
// stop what they started.
inline constexpr std::chrono::seconds kStopGrace{10};

// A found adb's place as the user is shown it: its full name without "."
// and ".." steps, or as the lookup named it where the system gives none.
[[nodiscard]] Text shownToolFile(const ToolFiles& files, const std::filesystem::path& file);

class AdbCommandRunner : public CommandRunner {
public:
    AdbCommandRunner(const ToolFiles& files, ProcessRunner& processes, WindowWait& wait)
        : m_files(files), m_processes(processes), m_wait(wait) {}

    RunResult run(const AdbCommand& command, std::chrono::milliseconds timeLimit) override;
    std::vector<RunResult> runAll(std::span<const AdbCommand> commands,
                                  std::chrono::milliseconds timeLimit) override;
    RunResult runHere(const AdbCommand& command, std::chrono::milliseconds timeLimit) override;

private:
    RunResult runOne(const AdbCommand& command, std::chrono::steady_clock::time_point deadline,
                     ProcessWait wait);

    const ToolFiles& m_files;
    ProcessRunner& m_processes;
    WindowWait& m_wait;
    WorkerThreads m_workers;
};

} // namespace tapdeck
