#pragma once
// A TCP connection to adb's server: connect within a time limit, send,
// receive within a time limit, and close (by letting the connection go).
// Blocking calls, made on the thread that runs the exchange, never the
// window's.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace tapdeck {

using SocketDeadline = std::chrono::steady_clock::time_point;

enum class SocketStatus {
    Done,     // sent whole, or bytes arrived
    Ended,    // the peer closed its side: no more bytes will come
    TimedOut, // the deadline passed first
    Failed,   // refused, reset, no such host, or the system said no
};

struct Received {
    SocketStatus status = SocketStatus::Failed;
    std::size_t size = 0; // bytes put into the buffer; > 0 exactly when Done
};

class ServerConnection {
public:
    virtual ~ServerConnection() = default; // closes the socket
    // Every byte, or a status saying why not.
    [[nodiscard]] virtual SocketStatus send(std::string_view bytes, SocketDeadline deadline) = 0;
    // Waits until some bytes have arrived (at most into.size()), the peer
    // has closed its side, or the deadline has passed.
    [[nodiscard]] virtual Received receive(std::span<char> into, SocketDeadline deadline) = 0;
};

struct Connected {
    SocketStatus status = SocketStatus::Failed;   // Done, TimedOut or Failed
    std::unique_ptr<ServerConnection> connection; // set exactly when Done
};

class ServerSockets {
public:
    virtual ~ServerSockets() = default;
    // host: a name or a numeric address (IPv4 or IPv6, without brackets).
    [[nodiscard]] virtual Connected connect(const std::string& host, std::uint16_t port,
                                            SocketDeadline deadline) = 0;
};

} // namespace tapdeck
