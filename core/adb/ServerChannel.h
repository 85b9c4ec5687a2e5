#pragma once
// The program's requests carried straight to adb's server over a socket,
// with the effects an adb client process would have had: the device is
// asked the same commands, the listing comes back as "adb devices" prints
// it, a capture's bytes go into its file, and adb's own error lines come
// back for the troubles the server tells of.

#include "core/adb/AdbRequest.h"
#include "core/adb/RunResult.h"
#include "core/adb/ServerAddress.h"
#include "core/ports/FileStore.h"
#include "core/ports/ServerSocket.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace tapdeck {

// Whether each device's shell speaks protocol 2, as its features said: asked
// once per device, forgotten at every listing and after any call to that
// device that did not complete (it may have gone, and another taken its
// serial). From any thread.
class ShellProtocols {
public:
    [[nodiscard]] std::optional<bool> speaksV2(const std::string& serial);
    void note(const std::string& serial, bool v2);
    void forget(const std::string& serial);
    void forgetAll();

private:
    std::mutex m_mutex;
    std::map<std::string, bool> m_v2;
};

struct ChannelRun {
    RunResult result;
    // No connection was made, so nothing reached the server: the request
    // may be carried out another way.
    bool unreachable = false;
};

class ServerChannel {
public:
    ServerChannel(ServerSockets& sockets, FileStore& files, AdbServerAddress server)
        : m_sockets(sockets), m_files(files), m_server(std::move(server)) {}

    // Whether the request goes over the channel at all: the listing, taps
    // and the streamed capture do; the version and the capture's steps of
    // old stay with adb itself.
    [[nodiscard]] static bool carries(const AdbRequest& request);

    // From any thread, as many at once as wanted.
    [[nodiscard]] ChannelRun run(const AdbRequest& request, SocketDeadline deadline);
    // host:version; nullopt when the server does not answer it.
    [[nodiscard]] std::optional<int> serverVersion(SocketDeadline deadline);

    [[nodiscard]] const AdbServerAddress& server() const { return m_server; }

private:
    ServerSockets& m_sockets;
    FileStore& m_files;
    const AdbServerAddress m_server;
    ShellProtocols m_protocols;
};

} // namespace tapdeck
