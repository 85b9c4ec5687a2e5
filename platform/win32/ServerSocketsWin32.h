#pragma once
// adb's server over Winsock: TCP connections whose every wait is a wait on
// an event object of the connection's own, bounded by the caller's deadline.

#include "core/ports/ServerSocket.h"

namespace tapdeck::win32 {

class ServerSocketsWin32 final : public ServerSockets {
public:
    // Starts Winsock for the process on first use. Tries the host's
    // addresses in the resolver's order until one takes the connection. A
    // name (rather than a numeric address) is looked up on a thread of its
    // own, so that a resolver still retrying holds the caller no longer than
    // the deadline.
    [[nodiscard]] Connected connect(const std::string& host, std::uint16_t port,
                                    SocketDeadline deadline) override;
};

} // namespace tapdeck::win32
