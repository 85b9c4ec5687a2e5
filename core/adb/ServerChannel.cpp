#include "core/adb/ServerChannel.h"

#include "core/adb/ToolStreams.h"
#include "core/adb/server/DeviceTracking.h"
#include "core/adb/server/ServerCall.h"
#include "core/adb/server/ServerRequests.h"
#include "core/adb/server/ServerVersion.h"

#include <string>

namespace tapdeck {

namespace {

using adbserver::Answer;
using adbserver::CallOutcome;
using adbserver::CallResult;

// What an adb client ends with for a call that did not complete; for a
// refusal, the line it prints for the server's message.
ChannelRun endedBy(const CallResult& call) {
    switch (call.outcome) {
    case CallOutcome::Completed:
        break;
    case CallOutcome::Refused: {
        const std::string line = "error: " + call.failMessage;
        return {{RunOutcome::Finished, 1, line, {}, line}};
    }
    case CallOutcome::Unreachable:
        return {{RunOutcome::ServerLost, 0, {}}, true};
    case CallOutcome::Lost:
        return {{RunOutcome::ServerLost, 0, {}}};
    case CallOutcome::TimedOut:
        return {{RunOutcome::ServerTimedOut, 0, {}}};
    case CallOutcome::Stopped:
        return {{RunOutcome::OutputNotWritable, 0, {}}};
    }
    // A shell's exit status and error stream, as the client hands them on.
    ErrorTail errors;
    errors.append(call.errorOutput);
    return {
        {RunOutcome::Finished, call.exitStatus.value_or(0), errors.lastLine(), {}, errors.text()}};
}

class Carrier {
public:
    Carrier(ServerSockets& sockets, FileStore& files, const AdbServerAddress& server,
            SocketDeadline deadline)
        : m_sockets(sockets), m_files(files), m_server(server), m_deadline(deadline) {}

    ChannelRun operator()(const request::ListDevices&) const {
        std::string list;
        const CallResult call = ask({{}, adbserver::devicesRequest(), Answer::Block}, &list);
        if (call.outcome != CallOutcome::Completed)
            return endedBy(call);
        return {{RunOutcome::Finished, 0, {}, adbserver::devicesOutput(list)}};
    }

    ChannelRun operator()(const request::Tap& tap) const {
        return shell(encodeUtf8Lossy(tap.serial),
                     "input tap " + std::to_string(tap.x) + " " + std::to_string(tap.y));
    }

    ChannelRun operator()(const request::StreamScreen& stream) const {
        const std::unique_ptr<NewFile> file = m_files.createNew(stream.localFile);
        if (!file)
            return {{RunOutcome::OutputNotWritable, 0, {}}};
        const CallResult streamed =
            exchange({encodeUtf8Lossy(stream.serial), adbserver::execRequest("screencap -p"),
                      Answer::Stream},
                     [&file](std::string_view bytes) { return file->write(bytes); });
        return endedBy(streamed);
    }

    template <typename Other> ChannelRun operator()(const Other&) const {
        return {{RunOutcome::NotStarted, 0, {}}, true};
    }

private:
    CallResult exchange(adbserver::ServiceCall call,
                        adbserver::ServiceExchange::Sink output) const {
        return adbserver::callServer(m_sockets, m_server, std::move(call), std::move(output),
                                     m_deadline);
    }

    // A call whose whole answer is kept in into.
    CallResult ask(adbserver::ServiceCall call, std::string* into) const {
        return exchange(std::move(call), [into](std::string_view bytes) {
            into->append(bytes);
            return true;
        });
    }

    // As adb's client does: the device's features first, for whether its
    // shell speaks protocol 2 (an exit status of its own), then the command.
    ChannelRun shell(const std::string& serial, const std::string& command) const {
        std::string features;
        const CallResult asked =
            ask({{}, adbserver::featuresRequest(serial), Answer::Block}, &features);
        if (asked.outcome != CallOutcome::Completed)
            return endedBy(asked);
        const bool v2 = adbserver::hasFeature(features, "shell_v2");
        // What the command prints is not wanted, as with the process.
        return endedBy(exchange(
            {serial, adbserver::shellRequest(command, v2), v2 ? Answer::ShellV2 : Answer::Stream},
            [](std::string_view) { return true; }));
    }

    ServerSockets& m_sockets;
    FileStore& m_files;
    const AdbServerAddress& m_server;
    SocketDeadline m_deadline;
};

} // namespace

bool ServerChannel::carries(const AdbRequest& request) {
    return std::holds_alternative<request::ListDevices>(request) ||
           std::holds_alternative<request::Tap>(request) ||
           std::holds_alternative<request::StreamScreen>(request);
}

ChannelRun ServerChannel::run(const AdbRequest& request, SocketDeadline deadline) {
    return std::visit(Carrier(m_sockets, m_files, m_server, deadline), request);
}

std::optional<int> ServerChannel::serverVersion(SocketDeadline deadline) {
    std::string block;
    const CallResult call = adbserver::callServer(
        m_sockets, m_server, {{}, adbserver::versionRequest(), Answer::Block},
        [&block](std::string_view bytes) {
            block.append(bytes);
            return true;
        },
        deadline);
    if (call.outcome != CallOutcome::Completed)
        return std::nullopt;
    return adbserver::serverVersion(block);
}

} // namespace tapdeck
