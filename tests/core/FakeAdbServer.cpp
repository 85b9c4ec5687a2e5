/*
 * Answers the program's adb requests in memory. Each connect opens a conversation, and the
 * connection it returns passes every sent byte to take, which splits out framed requests, notes
 * them and has serve build a reply from the mood, the device and the request. The connection
 * queues that reply for later receives; once the queue runs dry, only a conversation that follows
 * the device list waits in awaitPushed, for bytes from pushDeviceList or pushBytes or for
 * endFollowing. One mutex guards every conversation, and one condition variable wakes both those
 * readers and waitForFollowers. Each connection holds the server by reference, so the server must
 * outlive it.
 */
#include "FakeAdbServer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace tapdeck::fakes {

namespace {

// Four lowercase hexadecimal digits, zero-padded, as in adb's length prefix: 21 gives "0015".
std::string hex4(std::size_t value) {
    char digits[5];
    std::snprintf(digits, sizeof digits, "%04zx", value);
    return digits;
}

// A length-prefixed block: "abc" becomes "0003abc", and an empty list becomes "0000".
std::string block(std::string_view bytes) {
    return hex4(bytes.size()) + std::string(bytes);
}

std::string fail(std::string_view message) {
    return "FAIL" + block(message);
}

// A shell v2 packet: one id byte, then the data's length as four bytes with the lowest first, then
// the data. A one-byte payload carries the length bytes 1, 0, 0, 0.
std::string packet(char id, std::string_view data) {
    std::string bytes(1, id);
    const auto length = static_cast<std::uint32_t>(data.size());
    for (int i = 0; i < 4; ++i)
        bytes += static_cast<char>(length >> (8 * i) & 0xFF);
    return bytes + std::string(data);
}

class FakeConnection final : public ServerConnection {
public:
    FakeConnection(FakeAdbServer& server, std::size_t index) : m_server(server), m_index(index) {}
    // Marks the conversation closed, so waitForFollowers stops counting it; the server must still
    // exist at this point.
    ~FakeConnection() override { m_server.closed(m_index); }
    FakeConnection(const FakeConnection&) = delete;
    FakeConnection& operator=(const FakeConnection&) = delete;

    SocketStatus send(std::string_view bytes, SocketDeadline) override {
        if (m_reset)
            return SocketStatus::Failed;
        FakeAdbServer::Reply reply = m_server.take(m_index, bytes);
        m_pending += reply.bytes;
        // The flags latch: a later reply without reset or closing does not undo an earlier one.
        m_reset = m_reset || reply.reset;
        m_closing = m_closing || reply.closing;
        return SocketStatus::Done;
    }

    Received receive(std::span<char> into, SocketDeadline deadline) override {
        // Queued reply bytes come first, even on a reset connection, so BreaksOff's OKAY is read
        // before the failure.
        if (!m_pending.empty()) {
            const std::size_t size = std::min(into.size(), m_pending.size());
            std::memcpy(into.data(), m_pending.data(), size);
            m_pending.erase(0, size);
            return {SocketStatus::Done, size};
        }
        if (m_reset)
            return {SocketStatus::Failed};
        // Only a following conversation that was not told to close waits for pushed bytes.
        // Anything else answers at once: Ended after a closing reply, and TimedOut otherwise.
        if (!m_closing && m_server.following(m_index))
            return m_server.awaitPushed(m_index, into, deadline);
        return {m_closing ? SocketStatus::Ended : SocketStatus::TimedOut};
    }

private:
    FakeAdbServer& m_server;
    const std::size_t m_index;
    std::string m_pending;
    bool m_reset = false;
    bool m_closing = false;
};

} // namespace

Connected FakeAdbServer::connect(const std::string& host, std::uint16_t port, SocketDeadline) {
    const std::scoped_lock lock(m_mutex);
    lastHost = host;
    lastPort = port;
    if (mood == ServerMood::Away)
        return {SocketStatus::Failed, nullptr};
    m_conversations.emplace_back();
    m_changed.notify_all();
    return {SocketStatus::Done,
            std::make_unique<FakeConnection>(*this, m_conversations.size() - 1)};
}

// Appends the bytes, then serves each complete frame of four hex length digits followed by the
// request. A frame split across sends waits for the rest, and two frames in one send are both
// served. For example, "000chost:version" has length 12, yields host:version and moves parsed on
// by 16.
FakeAdbServer::Reply FakeAdbServer::take(std::size_t index, std::string_view bytes) {
    const std::scoped_lock lock(m_mutex);
    Conversation& conversation = m_conversations.at(index);
    conversation.received += bytes;
    Reply reply;
    while (conversation.received.size() >= conversation.parsed + 4) {
        const std::size_t length =
            std::stoul(conversation.received.substr(conversation.parsed, 4), nullptr, 16);
        if (conversation.received.size() < conversation.parsed + 4 + length)
            break;
        const std::string request = conversation.received.substr(conversation.parsed + 4, length);
        conversation.parsed += 4 + length;
        // The request is noted before serve runs, so it is listed whatever the mood answers.
        m_requests.push_back(request);
        serve(conversation, request, reply);
    }
    return reply;
}

void FakeAdbServer::serve(Conversation& conversation, const std::string& request, Reply& reply) {
    const auto known = [this](const std::string& serial) { return devices.contains(serial); };
    const auto notFound = [](const std::string& serial) {
        return fail("device '" + serial + "' not found");
    };
    // The mood is checked before the request is looked at, so a mood other than Serving answers
    // every request the same way.
    switch (mood) {
    case ServerMood::Serving:
        break;
    case ServerMood::BreaksOff:
        reply.bytes += "OKAY";
        reply.reset = true;
        return;
    case ServerMood::Garbage:
        reply.bytes += "HTTP/1.1 200 OK\r\n\r\n";
        reply.closing = true;
        return;
    case ServerMood::Silent:
    case ServerMood::Away:
        return;
    }
    if (conversation.onDevice) {
        const FakeDevice& device = devices.at(conversation.device);
        reply.closing = true;
        if (request.starts_with("shell,v2,raw:")) {
            reply.bytes += "OKAY";
            // Under shell v2, the error output goes as packet 2 only when there is some, and the
            // exit status goes as one byte in packet 3.
            if (!device.errorOutput.empty())
                reply.bytes += packet(2, device.errorOutput);
            reply.bytes += packet(3, std::string(1, static_cast<char>(device.exitStatus)));
        } else if (request.starts_with("shell:")) {
            reply.bytes += "OKAY" + device.errorOutput;
        } else if (request.starts_with("exec:")) {
            reply.bytes += device.refusesExec ? fail("closed") : "OKAY" + device.execOutput;
        } else {
            reply.bytes += fail("unknown service");
        }
        return;
    }
    if (request == "host:version") {
        // The version goes as four hex digits inside a block: 41 gives "00040029".
        reply.bytes += "OKAY" + block(hex4(static_cast<std::size_t>(version)));
        reply.closing = true;
    } else if (request == "host:devices") {
        reply.bytes += "OKAY" + block(deviceList);
        reply.closing = true;
    } else if (request == "host:track-devices") {
        // No closing flag is set, so the connection stays open for later lists; the notify lets
        // waitForFollowers see the new follower.
        reply.bytes += "OKAY" + block(deviceList);
        conversation.following = true;
        m_changed.notify_all();
    } else if (request.starts_with("host-serial:") && request.ends_with(":features")) {
        // Strips the 12-character prefix and the 9-character suffix: "host-serial:abc:features"
        // has 24 characters and gives "abc".
        const std::string serial =
            request.substr(12, request.size() - 12 - std::strlen(":features"));
        reply.bytes +=
            known(serial) ? "OKAY" + block(devices.at(serial).features) : notFound(serial);
        reply.closing = true;
    } else if (request.starts_with("host:transport:")) {
        const std::string serial = request.substr(15);
        // A known serial keeps the connection open, so the next request on it reaches the device.
        if (known(serial)) {
            reply.bytes += "OKAY";
            conversation.onDevice = true;
            conversation.device = serial;
        } else {
            reply.bytes += notFound(serial);
            reply.closing = true;
        }
    } else {
        reply.bytes += fail("unknown host service");
        reply.closing = true;
    }
}

std::vector<std::string> FakeAdbServer::requests() const {
    const std::scoped_lock lock(m_mutex);
    return m_requests;
}

std::vector<std::string> FakeAdbServer::connections() const {
    const std::scoped_lock lock(m_mutex);
    std::vector<std::string> bytes;
    for (std::size_t i = m_firstShown; i < m_conversations.size(); ++i)
        bytes.push_back(m_conversations[i].received);
    return bytes;
}

void FakeAdbServer::forget() {
    const std::scoped_lock lock(m_mutex);
    m_requests.clear();
    m_firstShown = m_conversations.size();
}

bool FakeAdbServer::following(std::size_t index) const {
    const std::scoped_lock lock(m_mutex);
    return m_conversations.at(index).following;
}

Received FakeAdbServer::awaitPushed(std::size_t index, std::span<char> into,
                                    SocketDeadline deadline) {
    std::unique_lock lock(m_mutex);
    Conversation& conversation = m_conversations.at(index);
    // waiting is set only when there is nothing left to read. As a result, waitForFollowers counts
    // a follower idle only after it has drained everything pushed.
    conversation.waiting = conversation.pushed.empty() && !conversation.ended;
    m_changed.notify_all();
    m_changed.wait_until(lock, deadline,
                         [&] { return !conversation.pushed.empty() || conversation.ended; });
    conversation.waiting = false;
    if (!conversation.pushed.empty()) {
        const std::size_t size = std::min(into.size(), conversation.pushed.size());
        std::memcpy(into.data(), conversation.pushed.data(), size);
        conversation.pushed.erase(0, size);
        return {SocketStatus::Done, size};
    }
    return {conversation.ended ? SocketStatus::Ended : SocketStatus::TimedOut};
}

void FakeAdbServer::closed(std::size_t index) {
    const std::scoped_lock lock(m_mutex);
    m_conversations.at(index).open = false;
    m_changed.notify_all();
}

// deviceList is set under the lock, and the lock is released before pushBytes takes it again,
// since the mutex is not recursive. A later track-devices connection starts from this list.
void FakeAdbServer::pushDeviceList(const std::string& list) {
    {
        const std::scoped_lock lock(m_mutex);
        deviceList = list;
    }
    pushBytes(block(list));
}

// Clearing waiting keeps a follower that was sent bytes out of the idle count until its reader
// comes back with nothing left.
void FakeAdbServer::pushBytes(const std::string& bytes) {
    const std::scoped_lock lock(m_mutex);
    for (Conversation& conversation : m_conversations)
        if (conversation.following && conversation.open) {
            conversation.pushed += bytes;
            conversation.waiting = false;
        }
    m_changed.notify_all();
}

void FakeAdbServer::endFollowing() {
    const std::scoped_lock lock(m_mutex);
    for (Conversation& conversation : m_conversations)
        if (conversation.following)
            conversation.ended = true;
    m_changed.notify_all();
}

// Reads the conversations without taking the lock; it is called only from waitForFollowers, which
// already holds the mutex.
std::size_t FakeAdbServer::idleFollowers() const {
    return static_cast<std::size_t>(
        std::count_if(m_conversations.begin(), m_conversations.end(),
                      [](const Conversation& c) { return c.following && c.open && c.waiting; }));
}

// True when exactly count open followers exist and all of them are idle, so a count of 0 means
// every following connection has closed. The predicate is checked before any wait, so a 0ms limit
// just checks the state.
bool FakeAdbServer::waitForFollowers(std::size_t count, std::chrono::milliseconds limit) {
    std::unique_lock lock(m_mutex);
    const auto open = [this] {
        return static_cast<std::size_t>(
            std::count_if(m_conversations.begin(), m_conversations.end(),
                          [](const Conversation& c) { return c.following && c.open; }));
    };
    return m_changed.wait_for(lock, limit,
                              [&] { return open() == count && idleFollowers() == count; });
}

} // namespace tapdeck::fakes
