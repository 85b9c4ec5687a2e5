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

// What a command prints, kept up to the limit a process's output has.
class OutputBound {
public:
    bool append(std::string_view bytes) {
        if (bytes.size() > kMaxToolOutputBytes - m_bytes.size()) {
            m_tooLarge = true;
            return false;
        }
        m_bytes.append(bytes);
        return true;
    }
    ChannelRun into(ChannelRun run) {
        if (m_tooLarge)
            return {{RunOutcome::OutputTooLarge, 0, {}}};
        if (run.result.outcome == RunOutcome::Finished)
            run.result.output = std::move(m_bytes);
        return run;
    }

private:
    std::string m_bytes;
    bool m_tooLarge = false;
};

enum class OutputKept { No, Yes };

class Carrier {
public:
    Carrier(ServerSockets& sockets, FileStore& files, const AdbServerAddress& server,
            ShellProtocols& protocols, SocketDeadline deadline)
        : m_sockets(sockets), m_files(files), m_server(server), m_protocols(protocols),
          m_deadline(deadline) {}

    ChannelRun operator()(const request::ListDevices&) const {
        m_protocols.forgetAll();
        std::string list;
        const CallResult call = ask({{}, adbserver::devicesRequest(), Answer::Block}, &list);
        if (call.outcome != CallOutcome::Completed)
            return endedBy(call);
        return {{RunOutcome::Finished, 0, {}, adbserver::devicesOutput(list)}};
    }

    ChannelRun operator()(const request::Tap& tap) const {
        return shell(encodeUtf8Lossy(tap.serial),
                     "input tap " + std::to_string(tap.x) + " " + std::to_string(tap.y),
                     OutputKept::No);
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

    ChannelRun operator()(const request::DeviceShell& shell) const {
        return this->shell(encodeUtf8Lossy(shell.serial), shell.command,
                           shell.takesOutput ? OutputKept::Yes : OutputKept::No);
    }

    ChannelRun operator()(const request::ScreenFrame& frame) const {
        OutputBound output;
        const CallResult streamed = exchange(
            {encodeUtf8Lossy(frame.serial),
             adbserver::execRequest(frame.png ? "screencap -p" : "screencap"), Answer::Stream},
            [&output](std::string_view bytes) { return output.append(bytes); });
        return output.into(endedBy(streamed));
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

    // As adb's client does: the device's features first (once per device),
    // for whether its shell speaks protocol 2 (an exit status of its own),
    // then the command.
    ChannelRun shell(const std::string& serial, const std::string& command, OutputKept kept) const {
        std::optional<bool> v2 = m_protocols.speaksV2(serial);
        if (!v2) {
            std::string features;
            const CallResult asked =
                ask({{}, adbserver::featuresRequest(serial), Answer::Block}, &features);
            if (asked.outcome != CallOutcome::Completed)
                return endedBy(asked);
            v2 = adbserver::hasFeature(features, "shell_v2");
            m_protocols.note(serial, *v2);
        }
        // What the command prints is kept only where it is wanted, as with
        // the process.
        OutputBound output;
        const CallResult ran = exchange(
            {serial, adbserver::shellRequest(command, *v2), *v2 ? Answer::ShellV2 : Answer::Stream},
            [&output, kept](std::string_view bytes) {
                return kept == OutputKept::No || output.append(bytes);
            });
        if (ran.outcome != CallOutcome::Completed)
            m_protocols.forget(serial);
        return output.into(endedBy(ran));
    }

    ServerSockets& m_sockets;
    FileStore& m_files;
    const AdbServerAddress& m_server;
    ShellProtocols& m_protocols;
    SocketDeadline m_deadline;
};

} // namespace

std::optional<bool> ShellProtocols::speaksV2(const std::string& serial) {
    const std::scoped_lock lock(m_mutex);
    const auto known = m_v2.find(serial);
    return known == m_v2.end() ? std::nullopt : std::optional(known->second);
}

void ShellProtocols::note(const std::string& serial, bool v2) {
    const std::scoped_lock lock(m_mutex);
    m_v2[serial] = v2;
}

void ShellProtocols::forget(const std::string& serial) {
    const std::scoped_lock lock(m_mutex);
    m_v2.erase(serial);
}

void ShellProtocols::forgetAll() {
    const std::scoped_lock lock(m_mutex);
    m_v2.clear();
}

bool ServerChannel::carries(const AdbRequest& request) {
    return std::holds_alternative<request::ListDevices>(request) ||
           std::holds_alternative<request::Tap>(request) ||
           std::holds_alternative<request::StreamScreen>(request) ||
           std::holds_alternative<request::DeviceShell>(request) ||
           std::holds_alternative<request::ScreenFrame>(request);
}

ChannelRun ServerChannel::run(const AdbRequest& request, SocketDeadline deadline) {
    return std::visit(Carrier(m_sockets, m_files, m_server, m_protocols, deadline), request);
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
