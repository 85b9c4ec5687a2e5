#pragma once
// One conversation with adb's server on one socket, as a state machine over
// bytes (no socket here): for a device, the transport request and its OKAY
// first; then the service's request, its OKAY or FAIL, and what the service
// sends. The caller sends what takeOutgoing() gives and hands over whatever
// arrives; the socket is never half-closed, the stream is read to its end.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tapdeck::adbserver {

// How the service's answer comes after its OKAY.
enum class Answer {
    Block,   // four hex digits of length, then that many bytes (host:version, host:devices)
    Stream,  // everything up to the end of the stream (exec:, shell:)
    ShellV2, // shell protocol packets up to the exit status (shell,v2,raw:)
};

struct ServiceCall {
    std::string serial; // empty: a request to the server itself
    std::string request;
    Answer answer = Answer::Stream;
};

enum class ExchangeState {
    Running,
    Completed, // the service answered whole
    Refused,   // the server or the device said FAIL; see failMessage()
    Broken,    // cut short, or bytes that are no answer of adb's
    Stopped,   // the sink refused more output
};

// A FAIL's message and a shell's error stream keep at most this much.
inline constexpr std::size_t kMostMessageBytes = 64 * 1024;

class ServiceExchange {
public:
    // output takes the service's answer piece by piece (standard output for a
    // shell); returning false ends the exchange as Stopped.
    using Sink = std::function<bool(std::string_view bytes)>;

    ServiceExchange(ServiceCall call, Sink output);

    // Bytes to send now; empty while nothing is owed.
    [[nodiscard]] std::string takeOutgoing();
    void receive(std::string_view bytes);
    // The server closed the socket.
    void endOfStream();

    [[nodiscard]] ExchangeState state() const { return m_state; }
    [[nodiscard]] bool finished() const { return m_state != ExchangeState::Running; }
    [[nodiscard]] const std::string& failMessage() const { return m_failMessage; }
    // A shell protocol 2 command's exit status.
    [[nodiscard]] std::optional<int> exitStatus() const { return m_exitStatus; }
    // A shell protocol 2 command's error stream, its last kMostMessageBytes.
    [[nodiscard]] const std::string& errorOutput() const { return m_errorOutput; }

private:
    enum class Phase { TransportStatus, ServiceStatus, Answer };
    void queue(const std::string& request);
    // Takes what the buffer holds for the current phase; false when it needs
    // more bytes.
    bool step();
    bool readStatus();
    bool readBlock();
    bool readShellPacket();
    void deliver(std::string_view bytes);

    ServiceCall m_call;
    Sink m_output;
    Phase m_phase;
    ExchangeState m_state = ExchangeState::Running;
    std::string m_outgoing;
    std::string m_buffer;
    std::string m_failMessage;
    std::string m_errorOutput;
    std::optional<int> m_exitStatus;
};

} // namespace tapdeck::adbserver
