#include "core/adb/server/ServerCall.h"

#include <utility>
#include <vector>

namespace tapdeck::adbserver {

namespace {

constexpr std::size_t kReadBytes = 64 * 1024;

CallOutcome brokenBy(SocketStatus status) {
    return status == SocketStatus::TimedOut ? CallOutcome::TimedOut : CallOutcome::Lost;
}

} // namespace

CallResult callServer(ServerSockets& sockets, const AdbServerAddress& server, ServiceCall call,
                      ServiceExchange::Sink output, SocketDeadline deadline) {
    Connected connected = sockets.connect(server.host, server.port, deadline);
    if (connected.status != SocketStatus::Done || !connected.connection)
        return {connected.status == SocketStatus::TimedOut ? CallOutcome::TimedOut
                                                           : CallOutcome::Unreachable};
    ServerConnection& connection = *connected.connection;
    ServiceExchange exchange(std::move(call), std::move(output));
    std::vector<char> buffer(kReadBytes);
    while (!exchange.finished()) {
        if (const std::string outgoing = exchange.takeOutgoing(); !outgoing.empty()) {
            if (const SocketStatus sent = connection.send(outgoing, deadline);
                sent != SocketStatus::Done)
                return {brokenBy(sent)};
            continue;
        }
        const Received received = connection.receive(buffer, deadline);
        switch (received.status) {
        case SocketStatus::Done:
            exchange.receive(std::string_view(buffer.data(), received.size));
            break;
        case SocketStatus::Ended:
            exchange.endOfStream();
            break;
        case SocketStatus::TimedOut:
        case SocketStatus::Failed:
            return {brokenBy(received.status)};
        }
    }
    CallResult result{CallOutcome::Completed, exchange.failMessage(), exchange.exitStatus(),
                      exchange.errorOutput()};
    switch (exchange.state()) {
    case ExchangeState::Completed:
    case ExchangeState::Running:
        break;
    case ExchangeState::Refused:
        result.outcome = CallOutcome::Refused;
        break;
    case ExchangeState::Broken:
        result.outcome = CallOutcome::Lost;
        break;
    case ExchangeState::Stopped:
        result.outcome = CallOutcome::Stopped;
        break;
    }
    return result;
}

} // namespace tapdeck::adbserver
