#include "core/adb/AdbRequestRunner.h"

#include "core/adb/AdbCommandRunner.h"
#include "core/adb/server/ServerVersion.h"

#include <algorithm>
#include <cstddef>

namespace tapdeck {

namespace {

using Clock = std::chrono::steady_clock;

} // namespace

AdbRequestRunner::AdbRequestRunner(AdbRequestRunnerParts parts)
    : m_commands(parts.commands), m_processes(parts.commands), m_toolFiles(parts.toolFiles),
      m_wait(parts.wait), m_channel(parts.sockets, parts.files, std::move(parts.server)) {}

RunResult AdbRequestRunner::run(const AdbRequest& request, std::chrono::milliseconds timeLimit) {
    return runAll(std::span(&request, 1), timeLimit).front();
}

std::optional<AdbRequestRunner::FoundAdb> AdbRequestRunner::foundAdb() const {
    const ToolLookupResult lookup =
        findTool(m_toolFiles.search(),
                 [this](const std::filesystem::path& file) { return m_toolFiles.look(file); });
    if (!lookup.tool || !lookup.tool->runnable)
        return std::nullopt;
    const std::optional<FileStamp> stamp = m_toolFiles.stamp(lookup.tool->file);
    if (!stamp)
        return std::nullopt;
    return FoundAdb{lookup.tool->file, *stamp};
}

std::optional<int> AdbRequestRunner::clientVersion(const FoundAdb& adb) {
    if (const auto known = m_clientVersions.find(adb.file);
        known != m_clientVersions.end() && known->second.stamp == adb.stamp)
        return known->second.version;
    const RunResult asked = m_commands.run(commandFor(request::ShowVersion{}),
                                           std::chrono::milliseconds(kClientVersionLimit));
    // A run that did not end by itself tells nothing of the file: asked again.
    if (asked.outcome != RunOutcome::Finished)
        return std::nullopt;
    const std::optional<int> version =
        asked.succeeded() ? adbserver::clientServerVersion(asked.output) : std::nullopt;
    m_clientVersions[adb.file] = {adb.stamp, version};
    return version;
}

std::optional<std::vector<ChannelRun>>
AdbRequestRunner::runOnChannel(std::span<const AdbRequest> requests, int clientVersion,
                               bool confirmed, Clock::time_point deadline) {
    std::optional<std::vector<ChannelRun>> runs;
    const std::unique_ptr<EndSignal> ended = m_wait.newEndSignal();
    // The locals here are the workers' until the last of them has ended.
    Countdown workersDone(1);
    m_workers.run([&] {
        if (confirmed || m_channel.serverVersion(std::min(
                             deadline, Clock::now() + kServerVersionLimit)) == clientVersion) {
            runs.emplace(requests.size());
            // A thread a request, so that a slow device holds up no other.
            Countdown othersDone(requests.size() - 1);
            for (std::size_t i = 1; i < requests.size(); ++i)
                m_workers.run([&, i] {
                    (*runs)[i] = m_channel.run(requests[i], deadline);
                    othersDone.countDown();
                });
            (*runs)[0] = m_channel.run(requests[0], deadline);
            othersDone.wait();
        }
        ended->raise();
        workersDone.countDown();
    });
    // Every call is bounded by the deadline.
    (void)ended->waitKeepingWindow(deadline + std::chrono::seconds(1));
    workersDone.wait();
    return runs;
}

void AdbRequestRunner::confirm(const std::optional<FoundAdb>& adb) {
    m_confirmed = adb;
    const std::scoped_lock lock(m_confirmedMutex);
    m_confirmedToolPath.reset();
    if (adb)
        m_confirmedToolPath = shownToolFile(m_toolFiles, adb->file);
}

RunResult AdbRequestRunner::runHere(const AdbRequest& request,
                                    std::chrono::milliseconds timeLimit) {
    std::optional<Text> toolPath;
    {
        const std::scoped_lock lock(m_confirmedMutex);
        toolPath = m_confirmedToolPath;
    }
    if (toolPath && ServerChannel::carries(request)) {
        ChannelRun run = m_channel.run(request, Clock::now() + timeLimit);
        if (!run.unreachable) {
            run.result.toolPath = std::move(*toolPath);
            return std::move(run.result);
        }
    }
    return m_processes.runHere(request, timeLimit);
}

std::vector<RunResult> AdbRequestRunner::runAll(std::span<const AdbRequest> requests,
                                                std::chrono::milliseconds timeLimit) {
    if (requests.empty())
        return {};
    const Clock::time_point deadline = Clock::now() + timeLimit;
    const bool carried = std::all_of(requests.begin(), requests.end(), &ServerChannel::carries);
    const std::optional<FoundAdb> adb = carried ? foundAdb() : std::nullopt;
    const std::optional<int> version = adb ? clientVersion(*adb) : std::nullopt;
    if (!version) {
        confirm(std::nullopt);
        return m_processes.runAll(requests, timeLimit);
    }
    const bool confirmed = m_confirmed == adb;
    std::optional<std::vector<ChannelRun>> runs =
        runOnChannel(requests, *version, confirmed, deadline);
    if (!runs) {
        // adb starts the server, or restarts it with its own version; the
        // channel is tried again on the next action.
        confirm(std::nullopt);
        return m_processes.runAll(requests, timeLimit);
    }
    bool stillConfirmed = true;
    std::vector<RunResult> results;
    std::vector<AdbRequest> unreached;
    std::vector<std::size_t> unreachedAt;
    for (std::size_t i = 0; i < runs->size(); ++i) {
        ChannelRun& run = (*runs)[i];
        if (run.unreachable) {
            unreached.push_back(requests[i]);
            unreachedAt.push_back(i);
        }
        if (run.result.outcome == RunOutcome::ServerLost ||
            run.result.outcome == RunOutcome::ServerTimedOut)
            stillConfirmed = false;
        run.result.toolPath = shownToolFile(m_toolFiles, adb->file);
        results.push_back(std::move(run.result));
    }
    confirm(stillConfirmed ? adb : std::nullopt);
    // Nothing reached a server that has gone meanwhile: adb carries those
    // out, starting one.
    if (!unreached.empty()) {
        const std::vector<RunResult> byProcess = m_processes.runAll(unreached, timeLimit);
        for (std::size_t i = 0; i < unreachedAt.size(); ++i)
            results[unreachedAt[i]] = byProcess[i];
    }
    return results;
}

} // namespace tapdeck
