#include "core/adb/AdbCommandRunner.h"

#include <atomic>
#include <cstddef>
#include <type_traits>

namespace tapdeck {

namespace {

// A path as the user is shown it: UTF-16 as Windows holds it, or bytes read
// as UTF-8 where the system keeps bytes.
template <typename Native> Text nativeText(const Native& native) {
    if constexpr (std::is_same_v<typename Native::value_type, wchar_t>)
        return Text(native.begin(), native.end());
    else
        return decodeUtf8Lossy(native);
}

} // namespace

Text shownToolFile(const ToolFiles& files, const std::filesystem::path& file) {
    const std::filesystem::path full = files.fullPath(file).lexically_normal();
    return nativeText(full.empty() ? file.native() : full.native());
}

RunResult AdbCommandRunner::runOne(const AdbCommand& command,
                                   std::chrono::steady_clock::time_point deadline,
                                   ProcessWait wait) {
    const auto shown = [this](const std::filesystem::path& file) {
        return shownToolFile(m_files, file);
    };
    const ToolLookupResult lookup = findTool(
        m_files.search(), [this](const std::filesystem::path& file) { return m_files.look(file); });
    if (!lookup.tool) {
        RunResult notFound{RunOutcome::ToolNotFound, 0, {}};
        for (const std::filesystem::path& place : lookup.searched)
            notFound.placesSearched.push_back(shown(place));
        return notFound;
    }
    RunResult result = lookup.tool->runnable
                           ? m_processes.runProcess(lookup.tool->file, command, deadline, wait)
                           : RunResult{RunOutcome::NotStarted, 0, {}};
    // Every result of a found adb names it.
    result.toolPath = shown(lookup.tool->file);
    return result;
}

RunResult AdbCommandRunner::run(const AdbCommand& command, std::chrono::milliseconds timeLimit) {
    return runOne(command, std::chrono::steady_clock::now() + timeLimit,
                  ProcessWait::KeepingWindow);
}

RunResult AdbCommandRunner::runHere(const AdbCommand& command,
                                    std::chrono::milliseconds timeLimit) {
    return runOne(command, std::chrono::steady_clock::now() + timeLimit, ProcessWait::OwnThread);
}

std::vector<RunResult> AdbCommandRunner::runAll(std::span<const AdbCommand> commands,
                                                std::chrono::milliseconds timeLimit) {
    const auto deadline = std::chrono::steady_clock::now() + timeLimit;
    std::vector<RunResult> results(commands.size());
    if (commands.empty())
        return results;
    if (commands.size() == 1) {
        results.front() = runOne(commands.front(), deadline, ProcessWait::KeepingWindow);
        return results;
    }
    // Each run waits on a thread of its own, so that any number of them is
    // watched; this thread keeps the window painted until the last has ended.
    const std::unique_ptr<EndSignal> allEnded = m_wait.newEndSignal();
    std::atomic<std::size_t> running = commands.size();
    Countdown runsDone(commands.size());
    for (std::size_t i = 0; i < commands.size(); ++i)
        m_workers.run([&, i] {
            results[i] = runOne(commands[i], deadline, ProcessWait::OwnThread);
            if (--running == 0)
                allEnded->raise();
            runsDone.countDown();
        });
    (void)allEnded->waitKeepingWindow(deadline + kStopGrace);
    // results and the rest are the runs' until the last has ended.
    runsDone.wait();
    return results;
}

} // namespace tapdeck
