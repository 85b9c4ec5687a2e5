// Waits never go through select() or WSAPoll(): under Wine their short
// polls have tripped an assertion inside wineserver that ends the server of
// the whole prefix. Each connection's network events set an event object of
// its own (WSAEventSelect), and every wait is a wait on that object.

#include <winsock2.h>
#include <ws2tcpip.h>

#include "platform/win32/ServerSocketsWin32.h"

#include "platform/win32/KernelHandle.h"

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace tapdeck::win32 {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Winsock for the process: started with the first connection, cleaned up as
// the process ends.
class Winsock {
public:
    Winsock() {
        WSADATA data;
        m_started = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }
    ~Winsock() {
        if (m_started)
            WSACleanup();
    }
    Winsock(const Winsock&) = delete;
    Winsock& operator=(const Winsock&) = delete;
    [[nodiscard]] bool started() const { return m_started; }

private:
    bool m_started = false;
};

bool winsockStarted() {
    static const Winsock winsock;
    return winsock.started();
}

struct AddressListFree {
    void operator()(addrinfo* list) const { freeaddrinfo(list); }
};
using AddressList = std::unique_ptr<addrinfo, AddressListFree>;

AddressList resolve(const std::string& host, const std::string& service, int flags) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = flags | AI_NUMERICSERV;
    addrinfo* list = nullptr;
    if (getaddrinfo(host.c_str(), service.c_str(), &hints, &list) != 0)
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

// A socket that programs the runner starts do not inherit, so that none of
// them holds the connection open.
SOCKET openSocket(const addrinfo& address) {
    const SOCKET made = WSASocketW(address.ai_family, address.ai_socktype, address.ai_protocol,
                                   nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (made != INVALID_SOCKET)
        return made;
    // Windows 7 before its first service pack does not know the flag.
    const SOCKET plain = WSASocketW(address.ai_family, address.ai_socktype, address.ai_protocol,
                                    nullptr, 0, WSA_FLAG_OVERLAPPED);
    if (plain != INVALID_SOCKET)
        SetHandleInformation(reinterpret_cast<HANDLE>(plain), HANDLE_FLAG_INHERIT, 0);
    return plain;
}

enum class Wait { Ready, TimedOut, Failed };

SocketStatus statusOf(Wait wait) {
    return wait == Wait::TimedOut ? SocketStatus::TimedOut : SocketStatus::Failed;
}

// Winsock tells each network event once. After the peer's end has been told,
// nothing more may come (a reset that follows it while a send waits for room
// sets the event no more), so from then on a wait ends this often to try the
// call again.
constexpr auto kRetryAfterEnd = 250ms;
// The longest that WaitForSingleObject waits short of INFINITE.
constexpr std::chrono::milliseconds kLongestWait{INFINITE - 1};

// One connection, never blocking once its events are selected. It is closed
// whole when it goes and never half-closed before: adb's server drops a
// stream whose client has ended its sending side.
class Win32Connection final : public ServerConnection {
public:
    explicit Win32Connection(SOCKET socket) : m_socket(socket) {}
    ~Win32Connection() override {
        // The socket before its event object: closing it ends their tie.
        if (valid())
            closesocket(m_socket);
    }
    Win32Connection(const Win32Connection&) = delete;
    Win32Connection& operator=(const Win32Connection&) = delete;

    [[nodiscard]] bool valid() const { return m_socket != INVALID_SOCKET; }

    // A numeric address from the resolver.
    SocketStatus connectTo(const addrinfo& address, SocketDeadline deadline) {
        // Manual reset: WSAEnumNetworkEvents resets it with what it takes.
        m_events.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        // The socket no longer blocks from here on.
        if (!m_events || WSAEventSelect(m_socket, m_events.get(),
                                        FD_CONNECT | FD_READ | FD_WRITE | FD_CLOSE) != 0)
            return SocketStatus::Failed;
        // Requests and answers are small: each goes out at once rather than
        // wait to fill a segment.
        const BOOL on = TRUE;
        setsockopt(m_socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on),
                   sizeof on);
        if (::connect(m_socket, address.ai_addr, static_cast<int>(address.ai_addrlen)) == 0)
            return SocketStatus::Done;
        if (WSAGetLastError() != WSAEWOULDBLOCK)
            return SocketStatus::Failed;
        // FD_CONNECT is told once, with the outcome.
        for (;;) {
            WSANETWORKEVENTS happened{};
            if (const Wait wait = waitFor(deadline, happened); wait != Wait::Ready)
                return statusOf(wait);
            if ((happened.lNetworkEvents & FD_CONNECT) != 0)
                return happened.iErrorCode[FD_CONNECT_BIT] == 0 ? SocketStatus::Done
                                                                : SocketStatus::Failed;
        }
    }

    // A send that runs out of time may have sent part of the bytes: the
    // stream is then of no more use.
    SocketStatus send(std::string_view bytes, SocketDeadline deadline) override {
        while (!bytes.empty()) {
            const int put =
                ::send(m_socket, bytes.data(),
                       static_cast<int>(std::min<std::size_t>(bytes.size(), INT_MAX)), 0);
            if (put > 0) {
                bytes.remove_prefix(static_cast<std::size_t>(put));
                continue;
            }
            // The failed call re-enables FD_WRITE for the wait.
            if (put == SOCKET_ERROR && !wouldBlock())
                return SocketStatus::Failed;
            WSANETWORKEVENTS happened{};
            if (const Wait wait = waitFor(deadline, happened); wait != Wait::Ready)
                return statusOf(wait);
        }
        return SocketStatus::Done;
    }

    Received receive(std::span<char> into, SocketDeadline deadline) override {
        // recv() into nothing would look like the peer's end.
        if (into.empty())
            return {SocketStatus::Failed, 0};
        for (;;) {
            const int got = recv(m_socket, into.data(),
                                 static_cast<int>(std::min<std::size_t>(into.size(), INT_MAX)), 0);
            if (got > 0)
                return {SocketStatus::Done, static_cast<std::size_t>(got)};
            if (got == 0)
                return {SocketStatus::Ended, 0};
            // The failed call re-enables FD_READ for the wait.
            if (!wouldBlock())
                return {SocketStatus::Failed, 0};
            WSANETWORKEVENTS happened{};
            if (const Wait wait = waitFor(deadline, happened); wait != Wait::Ready)
                return {statusOf(wait), 0};
        }
    }

private:
    static bool wouldBlock() {
        const int error = WSAGetLastError();
        return error == WSAEWOULDBLOCK || error == WSAEINTR;
    }

    // Waits for the next network event until the deadline, and takes what
    // was recorded (resetting the event), so that the next wait waits for
    // something new. Ready says only that the call is worth trying again;
    // that call tells what happened.
    Wait waitFor(SocketDeadline deadline, WSANETWORKEVENTS& happened) {
        const auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero())
            return Wait::TimedOut;
        const auto longest =
            m_endTold ? Clock::duration(kRetryAfterEnd) : Clock::duration(kLongestWait);
        // Rounded up, so that a wait never ends just short of the deadline
        // and spins.
        const auto milliseconds =
            std::chrono::ceil<std::chrono::milliseconds>(std::min(left, longest)).count();
        const DWORD woke = WaitForSingleObject(m_events.get(), static_cast<DWORD>(milliseconds));
        if (woke == WAIT_TIMEOUT)
            return Clock::now() >= deadline ? Wait::TimedOut : Wait::Ready;
        if (woke != WAIT_OBJECT_0 || WSAEnumNetworkEvents(m_socket, m_events.get(), &happened) != 0)
            return Wait::Failed;
        if ((happened.lNetworkEvents & FD_CLOSE) != 0)
            m_endTold = true;
        return Wait::Ready;
    }

    KernelHandle m_events;
    SOCKET m_socket;
    bool m_endTold = false;
};

} // namespace

Connected ServerSocketsWin32::connect(const std::string& host, std::uint16_t port,
                                      SocketDeadline deadline) {
    if (!winsockStarted())
        return {SocketStatus::Failed, nullptr};
    const Lookup lookup = lookUp(host, port, deadline);
    if (lookup.status != SocketStatus::Done)
        return {lookup.status, nullptr};
    for (const addrinfo* address = lookup.addresses.get(); address != nullptr;
         address = address->ai_next) {
        auto connection = std::make_unique<Win32Connection>(openSocket(*address));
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

} // namespace tapdeck::win32
