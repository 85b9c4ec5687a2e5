#include "platform/posix/ServerSocketsPosix.h"

#include "platform/posix/ChildProcess.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace tapdeck::posix {

namespace {

using Clock = std::chrono::steady_clock;

struct AddressListFree {
    void operator()(addrinfo* list) const { ::freeaddrinfo(list); }
};
using AddressList = std::unique_ptr<addrinfo, AddressListFree>;

AddressList resolve(const std::string& host, const std::string& service, int flags) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = flags | AI_NUMERICSERV;
    addrinfo* list = nullptr;
    if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &list) != 0)
        return nullptr;
    return AddressList(list);
}

struct Lookup {
    SocketStatus status = SocketStatus::Failed;
    AddressList addresses;
};

// A name look-up shared by the caller and the thread that makes it. The
// caller may leave at its deadline; the thread ends by itself and the last
// of the two frees what was found.
struct PendingLookup {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    AddressList addresses;
};

Lookup lookUp(const std::string& host, std::uint16_t port, SocketDeadline deadline) {
    const std::string service = std::to_string(port);
    if (AddressList numeric = resolve(host, service, AI_NUMERICHOST))
        return {SocketStatus::Done, std::move(numeric)};
    const auto pending = std::make_shared<PendingLookup>();
    try {
        std::thread([pending, host, service] {
            AddressList found = resolve(host, service, 0);
            const std::lock_guard lock(pending->mutex);
            pending->addresses = std::move(found);
            pending->done = true;
            pending->finished.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return {};
    }
    std::unique_lock lock(pending->mutex);
    if (!pending->finished.wait_until(lock, deadline, [&] { return pending->done; }))
        return {SocketStatus::TimedOut, nullptr};
    if (!pending->addresses)
        return {};
    return {SocketStatus::Done, std::move(pending->addresses)};
}

enum class Wait { Ready, TimedOut, Failed };

// Waits until fd has one of events, an error or a hang-up, or the deadline
// has passed. Ready says only that the next call will not block; that call
// tells what happened.
Wait waitFor(int fd, short events, SocketDeadline deadline) {
    for (;;) {
        const auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero())
            return Wait::TimedOut;
        // Rounded up, so that a wait never ends just short of the deadline
        // and spins.
        const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(left).count();
        pollfd entry{fd, events, 0};
        const int ready = ::poll(
            &entry, 1, static_cast<int>(std::min<decltype(milliseconds)>(milliseconds, INT_MAX)));
        if (ready > 0)
            return Wait::Ready;
        if (ready < 0 && errno != EINTR)
            return Wait::Failed;
    }
}

SocketStatus statusOf(Wait wait) {
    return wait == Wait::TimedOut ? SocketStatus::TimedOut : SocketStatus::Failed;
}

bool wouldBlock() {
    return errno == EAGAIN || errno == EWOULDBLOCK;
}

// One connection, never blocking: every wait is waitFor's. It is closed
// whole when it goes and never half-closed before: adb's server drops a
// stream whose client has ended its sending side.
class PosixConnection final : public ServerConnection {
public:
    explicit PosixConnection(int fd) : m_socket(fd) {}

    [[nodiscard]] bool valid() const { return m_socket.valid(); }

    // A numeric address from the resolver.
    SocketStatus connectTo(const addrinfo& address, SocketDeadline deadline) {
        const int fd = m_socket.get();
        // Requests and answers are small: each goes out at once rather than
        // wait to fill a segment.
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        if (::connect(fd, address.ai_addr, address.ai_addrlen) == 0)
            return SocketStatus::Done;
        // Interrupted, the connection goes on being made as after
        // EINPROGRESS.
        if (errno != EINPROGRESS && errno != EINTR)
            return SocketStatus::Failed;
        if (const Wait wait = waitFor(fd, POLLOUT, deadline); wait != Wait::Ready)
            return statusOf(wait);
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
            return SocketStatus::Failed;
        return SocketStatus::Done;
    }

    // A send that runs out of time may have sent part of the bytes: the
    // stream is then of no more use.
    SocketStatus send(std::string_view bytes, SocketDeadline deadline) override {
        const int fd = m_socket.get();
        while (!bytes.empty()) {
            // A peer that has gone makes the call fail instead of ending the
            // program by SIGPIPE.
            const ssize_t put = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (put > 0) {
                bytes.remove_prefix(static_cast<std::size_t>(put));
                continue;
            }
            if (put < 0 && errno == EINTR)
                continue;
            if (put < 0 && !wouldBlock())
                return SocketStatus::Failed;
            if (const Wait wait = waitFor(fd, POLLOUT, deadline); wait != Wait::Ready)
                return statusOf(wait);
        }
        return SocketStatus::Done;
    }

    Received receive(std::span<char> into, SocketDeadline deadline) override {
        // recv() into nothing would look like the peer's end.
        if (into.empty())
            return {SocketStatus::Failed, 0};
        const int fd = m_socket.get();
        for (;;) {
            const ssize_t got = ::recv(fd, into.data(), into.size(), 0);
            if (got > 0)
                return {SocketStatus::Done, static_cast<std::size_t>(got)};
            if (got == 0)
                return {SocketStatus::Ended, 0};
            if (errno == EINTR)
                continue;
            if (!wouldBlock())
                return {SocketStatus::Failed, 0};
            if (const Wait wait = waitFor(fd, POLLIN, deadline); wait != Wait::Ready)
                return {statusOf(wait), 0};
        }
    }

private:
    FileDescriptor m_socket;
};

} // namespace

Connected ServerSocketsPosix::connect(const std::string& host, std::uint16_t port,
                                      SocketDeadline deadline) {
    const Lookup lookup = lookUp(host, port, deadline);
    if (lookup.status != SocketStatus::Done)
        return {lookup.status, nullptr};
    for (const addrinfo* address = lookup.addresses.get(); address != nullptr;
         address = address->ai_next) {
        auto connection = std::make_unique<PosixConnection>(
            ::socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK,
                     address->ai_protocol));
        if (!connection->valid())
            continue;
        const SocketStatus status = connection->connectTo(*address, deadline);
        if (status == SocketStatus::Done)
            return {status, std::move(connection)};
        if (status == SocketStatus::TimedOut)
            return {status, nullptr};
    }
    return {SocketStatus::Failed, nullptr};
}

} // namespace tapdeck::posix
