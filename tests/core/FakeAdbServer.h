#pragma once
// adb's server in memory, behind the socket port: it reads the framed
// requests the program sends and answers as the real server does (version,
// device list, features, transport, shell in either protocol, exec), notes
// every request, and can be made to be away, to break off, to answer
// garbage or nothing. A wait for bytes that will never come ends at once,
// as though its deadline had passed.

#include "core/ports/ServerSocket.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace tapdeck::fakes {

enum class ServerMood {
    Serving,
    Away,      // nothing listens: every connect fails
    Garbage,   // answers every request with bytes that are no adb's
    Silent,    // takes every request and answers nothing
    BreaksOff, // says OKAY to any request, then resets the connection
};

struct FakeDevice {
    std::string features = "shell_v2,cmd";
    int exitStatus = 0;
    std::string errorOutput = {}; // a shell command's error stream
    std::string execOutput = {};  // what exec: streams back
    bool refusesExec = false;     // exec: is refused with "closed"
};

class FakeAdbServer final : public ServerSockets {
public:
    Connected connect(const std::string& host, std::uint16_t port,
                      SocketDeadline deadline) override;

    // The requests that arrived, without their length, in order.
    [[nodiscard]] std::vector<std::string> requests() const;
    // Every byte that arrived, one string a connection, in the order of
    // connects.
    [[nodiscard]] std::vector<std::string> connections() const;
    void forget();

    int version = 41;
    std::string deviceList = {}; // host:devices' answer
    std::map<std::string, FakeDevice> devices;
    ServerMood mood = ServerMood::Serving;
    std::string lastHost;
    std::uint16_t lastPort = 0;

    // For the connections: takes bytes that arrived on connection index,
    // returns what the server sends back; reset and closing say how the
    // connection goes on once that is read.
    struct Reply {
        std::string bytes;
        bool reset = false;
        bool closing = false;
    };
    Reply take(std::size_t index, std::string_view bytes);

private:
    struct Conversation {
        std::string received;
        std::size_t parsed = 0;
        bool onDevice = false;
        std::string device;
    };
    void serve(Conversation& conversation, const std::string& request, Reply& reply);

    mutable std::mutex m_mutex;
    std::vector<std::string> m_requests;
    std::vector<Conversation> m_conversations;
};

} // namespace tapdeck::fakes
