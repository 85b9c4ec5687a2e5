#pragma once
// The program's requests carried out the quickest way that has the same
// effects: straight to adb's server (core/adb/ServerChannel.h) when that
// server is of the version of the adb the lookup finds, else by adb client
// processes as always, which start the server, or restart it with their own
// version. Whether the channel may be used is asked before its first use
// and again after any failure; which version an adb file reports is asked
// once ("adb version") and remembered while the file is unchanged.

#include "core/adb/AdbProcessRunner.h"
#include "core/adb/CommandRunner.h"
#include "core/adb/ServerChannel.h"
#include "core/adb/WorkerThreads.h"
#include "core/ports/ToolFiles.h"
#include "core/ports/ToolRunner.h"
#include "core/ports/WindowWait.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>

namespace tapdeck {

// How long the server has to tell its version before adb is run instead.
inline constexpr std::chrono::seconds kServerVersionLimit{2};
// How long "adb version" may take.
inline constexpr std::chrono::seconds kClientVersionLimit{10};

struct AdbRequestRunnerParts {
    CommandRunner& commands;
    const ToolFiles& toolFiles;
    ServerSockets& sockets;
    FileStore& files;
    WindowWait& wait;
    AdbServerAddress server;
};

class AdbRequestRunner final : public ToolRunner {
public:
    explicit AdbRequestRunner(AdbRequestRunnerParts parts);

    RunResult run(const AdbRequest& request, std::chrono::milliseconds timeLimit) override;
    std::vector<RunResult> runAll(std::span<const AdbRequest> requests,
                                  std::chrono::milliseconds timeLimit) override;
    // Over the channel while the window's last requests found it usable,
    // else by a process; it never asks versions itself, the window's next
    // action does.
    RunResult runHere(const AdbRequest& request, std::chrono::milliseconds timeLimit) override;

    // Whether the last requests went to adb's server over the channel and it
    // answered them: it is then the server that the found adb would use.
    [[nodiscard]] bool channelInUse() const { return m_confirmed.has_value(); }

private:
    struct FoundAdb {
        std::filesystem::path file;
        FileStamp stamp;
        friend bool operator==(const FoundAdb&, const FoundAdb&) = default;
    };
    struct ClientVersion {
        FileStamp stamp;
        std::optional<int> version;
    };

    [[nodiscard]] std::optional<FoundAdb> foundAdb() const;
    [[nodiscard]] std::optional<int> clientVersion(const FoundAdb& adb);
    // The requests over the channel, on threads of their own while this
    // thread keeps the window; nullopt when the server's version is not
    // the client's.
    [[nodiscard]] std::optional<std::vector<ChannelRun>>
    runOnChannel(std::span<const AdbRequest> requests, int clientVersion, bool confirmed,
                 std::chrono::steady_clock::time_point deadline);

    CommandRunner& m_commands;
    AdbProcessRunner m_processes;
    const ToolFiles& m_toolFiles;
    WindowWait& m_wait;
    ServerChannel m_channel;
    WorkerThreads m_workers;
    std::map<std::filesystem::path, ClientVersion> m_clientVersions;
    void confirm(const std::optional<FoundAdb>& adb);

    // The adb whose version the server was last found to have.
    std::optional<FoundAdb> m_confirmed;
    // The same for other threads: whether there is one, and its place as
    // shown. Written by the window's thread only.
    mutable std::mutex m_confirmedMutex;
    std::optional<Text> m_confirmedToolPath;
};

} // namespace tapdeck
