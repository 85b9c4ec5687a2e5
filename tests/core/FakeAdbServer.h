#pragma once
// adb's server in memory, behind the socket port: it reads the framed
// requests the program sends and answers as the real server does (version,
// device list, features, transport, shell in either protocol, exec), notes
// every request, and can be made to be away, to break off, to answer
// garbage or nothing. A wait for bytes that will never come ends at once,
// as though its deadline had passed; only on a connection that follows the
// device list (host:track-devices) does a wait last until lists are pushed
// or its deadline passes.

#include "core/ports/ServerSocket.h"

#include <chrono>
#include <condition_variable>
#include <deque>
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
    // host:devices' answer, and the first list of host:track-devices.
    std::string deviceList = {};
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
    // Whether connection index follows the device list; its waits for bytes
    // go through awaitPushed then.
    [[nodiscard]] bool following(std::size_t index) const;
    [[nodiscard]] Received awaitPushed(std::size_t index, std::span<char> into,
                                       SocketDeadline deadline);
    void closed(std::size_t index);

    // To every connection that follows the list: a new list (which
    // deviceList becomes), or raw bytes.
    void pushDeviceList(const std::string& list);
    void pushBytes(const std::string& bytes);
    // Ends every connection that follows the list, as a server that goes
    // away does.
    void endFollowing();
    // Waits until count connections follow the list and each of them waits
    // for bytes with nothing left to read, so whoever reads has taken in
    // all that was pushed; false when limit passed first.
    [[nodiscard]] bool waitForFollowers(std::size_t count, std::chrono::milliseconds limit);

private:
    struct Conversation {
        std::string received;
        std::size_t parsed = 0;
        bool onDevice = false;
        std::string device;
        bool following = false;
        bool open = true;
        bool ended = false;
        bool waiting = false; // in a receive, with nothing pushed to read
        std::string pushed;
    };
    void serve(Conversation& conversation, const std::string& request, Reply& reply);
    [[nodiscard]] std::size_t idleFollowers() const;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_requests;
    // A deque: a connection's entry stays where it is while others come.
    std::deque<Conversation> m_conversations;
    // connections() shows those since the last forget().
    std::size_t m_firstShown = 0;
};

} // namespace tapdeck::fakes
