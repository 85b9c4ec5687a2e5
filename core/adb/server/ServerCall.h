#pragma once
// One conversation with adb's server carried out over a socket: connect,
// send what the exchange owes, hand it what arrives, until it has finished
// or the deadline has passed. The socket is never half-closed; it closes
// when the call returns.

#include "core/adb/ServerAddress.h"
#include "core/adb/server/ServiceExchange.h"
#include "core/ports/ServerSocket.h"

#include <optional>
#include <string>

namespace tapdeck::adbserver {

enum class CallOutcome {
    Completed,   // the service answered whole
    Refused,     // the server or the device said FAIL; see failMessage
    Unreachable, // no connection: nothing was sent
    Lost,        // the connection broke, or bytes came that are no answer of adb's
    TimedOut,    // the deadline passed first
    Stopped,     // the output's sink refused more
};

struct CallResult {
    CallOutcome outcome = CallOutcome::Unreachable;
    std::string failMessage = {};
    // A shell protocol 2 command's exit status and error stream.
    std::optional<int> exitStatus = {};
    std::string errorOutput = {};
};

[[nodiscard]] CallResult callServer(ServerSockets& sockets, const AdbServerAddress& server,
                                    ServiceCall call, ServiceExchange::Sink output,
                                    SocketDeadline deadline);

} // namespace tapdeck::adbserver
