// The ServerSockets contract (what it asks is summed up in
// ServerSocketContract.h).

#include "contract/ServerSocketContract.h"

#include "fixtures/LoopbackHttpServer.h"
#include "fixtures/LoopbackSocket.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <future>
#include <optional>
#include <random>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <vector>

namespace tapdeck::contract {

std::string backendName(const ::testing::TestParamInfo<ServerSocketBackend>& info) {
    return info.param.name;
}

void PrintTo(const ServerSocketBackend& backend, std::ostream* out) {
    *out << backend.name;
}

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using fixtures::LoopbackAddress;
using fixtures::LoopbackSocket;
using fixtures::SocketLibrary;

// A deadline this far off never ends a call that should end by itself, even
// on a loaded machine: a call that waits for it has missed what it waited for.
constexpr auto kAmple = 30s;
// How long a silent peer is waited for where waiting to the end is the point.
constexpr auto kShort = 1s;
// How often the peer looks whether the test is over.
constexpr auto kTick = 50ms;
// A pause of the peer's that lets the client get into its wait first. Should
// the client come later, the case still holds, only without the wait.
constexpr auto kWhileWaiting = 300ms;

SocketDeadline in(Clock::duration from) {
    return Clock::now() + from;
}

// Bytes that no slip, repeat or reordering of a part leaves the same.
std::string patternBytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(random());
    return bytes;
}

// Equal bytes, or where they part (not megabytes of both).
::testing::AssertionResult sameBytes(const std::string& got, const std::string& expected) {
    if (got == expected)
        return ::testing::AssertionSuccess();
    const auto parted = std::ranges::mismatch(got, expected);
    return ::testing::AssertionFailure()
           << "got " << got.size() << " bytes, expected " << expected.size()
           << "; they part at byte " << (parted.in1 - got.begin());
}

// The server's end, on a loopback thread of its own: a listening socket and
// a script that takes a connection from it, or never does. The script ends
// by itself or once stopping() comes true, which the peer's end sets.
class Peer {
public:
    using Script = std::function<void(const Peer&)>;

    // Throws std::runtime_error when the address cannot be had (a system
    // without IPv6).
    explicit Peer(Script script, LoopbackAddress address = LoopbackAddress::V4)
        : m_listener(LoopbackSocket::bound(address)) {
        m_listener.listen();
        m_port = m_listener.port();
        m_thread = std::thread([this, script = std::move(script)] { script(*this); });
    }
    ~Peer() {
        m_stopping = true;
        m_thread.join();
    }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    [[nodiscard]] std::uint16_t port() const { return m_port; }

    // The first connection that comes; an invalid socket if the peer stops
    // first.
    [[nodiscard]] LoopbackSocket accept() const {
        while (!m_stopping) {
            LoopbackSocket connection = m_listener.accept();
            if (connection.valid())
                return connection;
            m_listener.waitReadable(kTick);
        }
        return {};
    }

    // Whether every byte went before the connection broke or the peer
    // stopped.
    bool sendAll(const LoopbackSocket& connection, std::string_view bytes) const {
        while (!bytes.empty() && !m_stopping) {
            const auto put = connection.sendSome(bytes);
            if (!put)
                return false;
            if (*put == 0)
                connection.waitWritable(kTick);
            bytes.remove_prefix(*put);
        }
        return bytes.empty();
    }

    // count bytes, or what came before the client's end or the peer's stop.
    [[nodiscard]] std::string receive(const LoopbackSocket& connection, std::size_t count) const {
        std::string got;
        std::array<char, 64 * 1024> buffer{};
        while (got.size() < count && !m_stopping) {
            const auto read = connection.receiveSome(
                std::span(buffer).first(std::min(buffer.size(), count - got.size())));
            if (!read)
                break;
            if (*read == 0)
                connection.waitReadable(kTick);
            got.append(buffer.data(), *read);
        }
        return got;
    }

    // Reads and drops what comes until the client closes or the peer stops.
    void drainUntilClosed(const LoopbackSocket& connection) const {
        while (receive(connection, 64 * 1024).size() == 64 * 1024) {
        }
        idle();
    }

    // Waits until the test gives the signal or the peer stops: what the peer
    // does next comes after what the test did before.
    void await(std::future<void>& signal) const {
        while (!m_stopping && signal.wait_for(kTick) != std::future_status::ready) {
        }
    }

    // Does nothing more until the peer stops.
    void idle() const {
        while (!m_stopping)
            std::this_thread::sleep_for(kTick);
    }

private:
    SocketLibrary m_library;
    LoopbackSocket m_listener;
    std::uint16_t m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
};

// What a client took in, and how the last receive ended.
struct Taken {
    std::string bytes;
    SocketStatus last = SocketStatus::Done;
    // Whether every Done put at least one byte and no more than the buffer
    // holds.
    bool sizesFit = true;
};

// Receives until count bytes are in or a receive says other than Done.
Taken receiveUpTo(ServerConnection& connection, std::size_t count, std::size_t bufferSize,
                  SocketDeadline deadline) {
    Taken taken;
    std::vector<char> buffer(bufferSize);
    while (taken.bytes.size() < count) {
        const Received received = connection.receive(buffer, deadline);
        taken.last = received.status;
        if (received.status != SocketStatus::Done) {
            taken.sizesFit = taken.sizesFit && received.size == 0;
            break;
        }
        taken.sizesFit = taken.sizesFit && received.size > 0 && received.size <= buffer.size();
        taken.bytes.append(buffer.data(), std::min(received.size, buffer.size()));
    }
    return taken;
}

Taken receiveToEnd(ServerConnection& connection, SocketDeadline deadline) {
    return receiveUpTo(connection, std::string::npos, 64 * 1024, deadline);
}

// Whether a call that has just returned did so no sooner than its deadline,
// and not so late that it must have hung on past it.
::testing::AssertionResult endsAtTheDeadline(SocketDeadline deadline) {
    const auto late =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - deadline);
    if (late >= 0ms && late < kAmple / 2)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "returned " << late.count() << " ms after the deadline";
}

// A connection to the peer at 127.0.0.1, or a failed assertion.
std::unique_ptr<ServerConnection> connectTo(ServerSockets& sockets, const Peer& peer) {
    Connected connected = sockets.connect("127.0.0.1", peer.port(), in(kAmple));
    EXPECT_EQ(connected.status, SocketStatus::Done);
    return std::move(connected.connection);
}

// Whether the peer's script got that far within the ample time.
template <typename T> bool arrives(std::future<T>& future) {
    return future.wait_for(kAmple) == std::future_status::ready;
}

TEST_P(ServerSocketContract, CarriesBytesWholeBothWays) {
    struct Exchange {
        const char* name;
        std::size_t request;
        std::size_t answer;
        std::size_t receiveBuffer;
    };
    // A request and answer of adb's sizes, taken in through a buffer smaller
    // than the answer; then far more each way than the socket buffers hold,
    // so that both calls move the bytes in parts.
    for (const Exchange& exchange :
         {Exchange{"a few bytes", 16, 10, 4}, Exchange{"8 MiB", 8u << 20, 8u << 20, 64u << 10}}) {
        SCOPED_TRACE(exchange.name);
        const std::string request = patternBytes(exchange.request, 1);
        const std::string answer = patternBytes(exchange.answer, 2);
        std::promise<std::string> peerGot;
        std::future<std::string> peerGotFuture = peerGot.get_future();
        const Peer peer([&](const Peer& self) {
            const LoopbackSocket connection = self.accept();
            peerGot.set_value(self.receive(connection, request.size()));
            self.sendAll(connection, answer);
            self.drainUntilClosed(connection);
        });
        const std::unique_ptr<ServerConnection> connection = connectTo(*GetParam().make(), peer);
        ASSERT_TRUE(connection);

        EXPECT_EQ(connection->send(request, in(kAmple)), SocketStatus::Done);
        ASSERT_TRUE(arrives(peerGotFuture));
        EXPECT_TRUE(sameBytes(peerGotFuture.get(), request));

        const Taken taken =
            receiveUpTo(*connection, answer.size(), exchange.receiveBuffer, in(kAmple));
        EXPECT_EQ(taken.last, SocketStatus::Done);
        EXPECT_TRUE(taken.sizesFit);
        EXPECT_TRUE(sameBytes(taken.bytes, answer));
    }
}

TEST_P(ServerSocketContract, ConnectsToLoopbackByAddressOrName) {
    struct Target {
        const char* host;
        LoopbackAddress listensOn;
    };
    // IPv6 last: a system without it skips only that one.
    for (const Target& target :
         {Target{"127.0.0.1", LoopbackAddress::V4}, Target{"localhost", LoopbackAddress::V4},
          Target{"::1", LoopbackAddress::V6}}) {
        SCOPED_TRACE(target.host);
        std::promise<std::string> peerGot;
        std::future<std::string> peerGotFuture = peerGot.get_future();
        std::optional<Peer> peer;
        try {
            peer.emplace(
                [&](const Peer& self) {
                    const LoopbackSocket connection = self.accept();
                    peerGot.set_value(self.receive(connection, 4));
                    self.sendAll(connection, "OKAY");
                    self.drainUntilClosed(connection);
                },
                target.listensOn);
        } catch (const std::runtime_error& error) {
            GTEST_SKIP() << "no IPv6 loopback here: " << error.what();
        }

        const Connected connected =
            GetParam().make()->connect(target.host, peer->port(), in(kAmple));
        ASSERT_EQ(connected.status, SocketStatus::Done);
        ASSERT_TRUE(connected.connection);
        EXPECT_EQ(connected.connection->send("ping", in(kAmple)), SocketStatus::Done);
        ASSERT_TRUE(arrives(peerGotFuture));
        EXPECT_EQ(peerGotFuture.get(), "ping");
        EXPECT_EQ(receiveUpTo(*connected.connection, 4, 16, in(kAmple)).bytes, "OKAY");
    }
}

TEST_P(ServerSocketContract, FailsRefusedOrUnresolvableWithoutWaitingForTheDeadline) {
    const fixtures::ClosedPort closed;
    struct Target {
        const char* what;
        std::string host;
    };
    // The name has a label longer than a DNS query can carry, so no resolver
    // asks a name server about it: nothing leaves the machine.
    for (const Target& target :
         {Target{"a loopback port that does not listen", "127.0.0.1"},
          Target{"a name that resolves to nothing", std::string(70, 'x') + ".invalid"}}) {
        SCOPED_TRACE(target.what);
        const auto start = Clock::now();
        const Connected connected =
            GetParam().make()->connect(target.host, closed.port(), start + kAmple);
        EXPECT_EQ(connected.status, SocketStatus::Failed);
        EXPECT_FALSE(connected.connection);
        EXPECT_LT(Clock::now() - start, kAmple / 2);
    }
}

TEST_P(ServerSocketContract, SilentPeerHoldsCallsUntilTheDeadline) {
    // The system completes a connection to a listener that never accepts:
    // only the answer never comes. A peer that accepts and never reads lets
    // the sender's buffers fill up.
    for (const bool accepts : {false, true}) {
        SCOPED_TRACE(accepts ? "accepts, never reads" : "never accepts");
        const Peer peer([&](const Peer& self) {
            if (!accepts) {
                self.idle();
                return;
            }
            const LoopbackSocket connection = self.accept();
            self.idle();
        });
        const std::unique_ptr<ServerConnection> connection = connectTo(*GetParam().make(), peer);
        ASSERT_TRUE(connection);

        std::array<char, 64> buffer{};
        SocketDeadline deadline = in(kShort);
        const Received received = connection->receive(buffer, deadline);
        EXPECT_EQ(received.status, SocketStatus::TimedOut);
        EXPECT_EQ(received.size, 0u);
        EXPECT_TRUE(endsAtTheDeadline(deadline));

        // Far more than the socket buffers of both ends hold.
        const std::string flood(64u << 20, 'x');
        deadline = in(kShort);
        EXPECT_EQ(connection->send(flood, deadline), SocketStatus::TimedOut);
        EXPECT_TRUE(endsAtTheDeadline(deadline));
    }
}

TEST_P(ServerSocketContract, PeerCloseEndsTheStreamAfterItsLastByte) {
    struct Ending {
        const char* name;
        std::size_t size;
        bool readAfterClose;
    };
    for (const Ending& ending :
         {Ending{"a short answer, closed before the client reads", 4, true},
          Ending{"4 MiB, closed while the bytes are still on their way", 4u << 20, false},
          Ending{"nothing, closed while the client waits", 0, false}}) {
        SCOPED_TRACE(ending.name);
        const std::string payload = patternBytes(ending.size, 3);
        std::promise<void> closed;
        std::future<void> closedFuture = closed.get_future();
        const Peer peer([&](const Peer& self) {
            {
                const LoopbackSocket connection = self.accept();
                if (payload.empty())
                    std::this_thread::sleep_for(kWhileWaiting);
                self.sendAll(connection, payload);
            }
            closed.set_value();
        });
        const std::unique_ptr<ServerConnection> connection = connectTo(*GetParam().make(), peer);
        ASSERT_TRUE(connection);
        if (ending.readAfterClose) {
            ASSERT_TRUE(arrives(closedFuture));
        }

        const Taken taken = receiveToEnd(*connection, in(kAmple));
        EXPECT_EQ(taken.last, SocketStatus::Ended);
        EXPECT_TRUE(taken.sizesFit);
        EXPECT_TRUE(sameBytes(taken.bytes, payload));
        // The end stays told.
        std::array<char, 16> buffer{};
        EXPECT_EQ(connection->receive(buffer, in(kAmple)).status, SocketStatus::Ended);
    }
}

TEST_P(ServerSocketContract, PeerResetIsNeverTakenForData) {
    struct Reset {
        const char* name;
        std::string sentBefore;
        bool readAfterReset;
    };
    for (const Reset& reset :
         {Reset{"after a few bytes, before the client reads", "partial answer", true},
          Reset{"while the client waits", "", false}}) {
        SCOPED_TRACE(reset.name);
        std::promise<void> wasReset;
        std::future<void> wasResetFuture = wasReset.get_future();
        // A reset that overtakes the connection's making may fail the connect
        // instead; the reset waits for the connection so that it is the
        // receive that meets it.
        std::promise<void> connected;
        std::future<void> connectedFuture = connected.get_future();
        const Peer peer([&](const Peer& self) {
            LoopbackSocket connection = self.accept();
            self.await(connectedFuture);
            if (reset.sentBefore.empty())
                std::this_thread::sleep_for(kWhileWaiting);
            self.sendAll(connection, reset.sentBefore);
            connection.closeWithReset();
            wasReset.set_value();
        });
        const std::unique_ptr<ServerConnection> connection = connectTo(*GetParam().make(), peer);
        ASSERT_TRUE(connection);
        connected.set_value();
        if (reset.readAfterReset) {
            ASSERT_TRUE(arrives(wasResetFuture));
        }

        // The reset may drop what it overtakes, but nothing else may come.
        const Taken taken = receiveToEnd(*connection, in(kAmple));
        EXPECT_TRUE(taken.last == SocketStatus::Failed || taken.last == SocketStatus::Ended)
            << ::testing::PrintToString(taken.last);
        EXPECT_TRUE(taken.sizesFit);
        EXPECT_TRUE(reset.sentBefore.starts_with(taken.bytes))
            << ::testing::PrintToString(taken.bytes);
        EXPECT_EQ(connection->send("host:version", in(kAmple)), SocketStatus::Failed);
    }
}

TEST_P(ServerSocketContract, SendToAClosedPeerFails) {
    EXPECT_EQ(sendToClosedPeer(*GetParam().make()), SocketStatus::Failed);
}

} // namespace

SocketStatus sendToClosedPeer(ServerSockets& sockets) {
    std::promise<void> closed;
    std::future<void> closedFuture = closed.get_future();
    const Peer peer([&](const Peer& self) {
        { const LoopbackSocket connection = self.accept(); }
        closed.set_value();
    });
    const std::unique_ptr<ServerConnection> connection = connectTo(sockets, peer);
    if (!connection || !arrives(closedFuture)) {
        ADD_FAILURE() << "no connection that the peer closed";
        return SocketStatus::Done;
    }
    // The system may take in the first bytes; the peer's system answers them
    // with a reset, after which a send fails.
    // A send that finds no room waits for the reset.
    const std::string chunk(64u << 10, 'x');
    const SocketDeadline deadline = in(kAmple / 2);
    SocketStatus status = connection->send(chunk, deadline);
    while (status == SocketStatus::Done && Clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
        status = connection->send(chunk, deadline);
    }
    return status;
}

} // namespace tapdeck::contract
