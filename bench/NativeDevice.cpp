// Simulated instances that answer adb's server as a device's adbd does, at
// native speed, for the benchmarks that send one command to dozens of
// instances at once. Each real instance runs its adbd in a machine of its
// own; tools/device_sim serves every instance from one Python process, whose
// own processor time per command (a few tenths of a millisecond, more than
// adb's server spends) would decide those figures on a two-core machine.
//
// It takes the arguments tests/support/DeviceSimulator passes to the Python
// simulator and serves what the broadcast and swipe benchmarks send: the
// shell (protocol 2 or 1) and exec services running "input ..." (after the
// --delay-ms device-side cost) and "wm size"; any other command fails as a
// missing program does. It logs each service it opens, as the Python one.
// Loopback only; ends on SIGTERM.

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kConnect = 0x4E584E43; // CNXN
constexpr std::uint32_t kAuth = 0x48545541;    // AUTH
constexpr std::uint32_t kOpen = 0x4E45504F;    // OPEN
constexpr std::uint32_t kOkay = 0x59414B4F;    // OKAY
constexpr std::uint32_t kClose = 0x45534C43;   // CLSE
constexpr std::uint32_t kWrite = 0x45545257;   // WRTE
// The version from which messages carry no checksum.
constexpr std::uint32_t kVersion = 0x01000001;
constexpr std::uint32_t kMaxPayload = 256 * 1024;
constexpr std::uint32_t kMaxAccepted = 1024 * 1024;

struct Options {
    int instances = 1;
    int delayMs = 0;
    std::string portFile;
    std::string logTemplate;
    std::vector<std::pair<int, int>> sizes{{64, 40}};
    std::string features = "shell_v2,fixed_push_mkdir";
};

void putWord(std::string& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(char((value >> shift) & 0xFF));
}

std::uint32_t word(const char* bytes) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | std::uint8_t(bytes[i]);
    return value;
}

struct Stream {
    std::uint32_t remote = 0;
    std::vector<std::string> pending; // WRTE payloads not yet sent
    std::size_t next = 0;
    bool awaitingAck = false;
    bool answered = false; // the command has run; CLSE follows the last WRTE
};

struct Connection {
    int fd = -1;
    int instance = 0;
    std::string in;
    std::string out;
    bool online = false;
    std::uint32_t maxPayload = 4096;
    std::uint32_t nextId = 1;
    std::map<std::uint32_t, Stream> streams;
};

struct Answer {
    std::string out;
    std::string err;
    int status = 0;
};

struct DueAnswer {
    int fd;
    std::uint32_t local;
    std::string payload;
};

class Device {
public:
    explicit Device(Options options) : m_options(std::move(options)) {}

    bool listen();
    void serve();

private:
    void accept(int listener, int instance);
    void readFrom(Connection& connection);
    void flush(Connection& connection);
    void send(Connection& connection, std::uint32_t command, std::uint32_t arg0, std::uint32_t arg1,
              const std::string& data = {});
    void handle(Connection& connection, std::uint32_t command, std::uint32_t arg0,
                std::uint32_t arg1, const std::string& data);
    void open(Connection& connection, std::uint32_t remote, const std::string& service);
    void pump(Connection& connection, std::uint32_t local);
    Answer run(int instance, const std::string& command) const;
    void log(int instance, const std::string& service);

    Options m_options;
    std::vector<int> m_listeners;
    std::vector<int> m_logs;
    std::map<int, Connection> m_connections;
    std::multimap<Clock::time_point, DueAnswer> m_due;
};

bool Device::listen() {
    std::string ports;
    for (int i = 0; i < m_options.instances; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(fd, 64) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return false;
        m_listeners.push_back(fd);
        ports += std::to_string(ntohs(address.sin_port)) + "\n";
        int logFd = -1;
        if (!m_options.logTemplate.empty()) {
            std::string name = m_options.logTemplate;
            if (const auto at = name.find("{index}"); at != std::string::npos)
                name.replace(at, 7, std::to_string(i));
            logFd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        }
        m_logs.push_back(logFd);
    }
    if (!m_options.portFile.empty()) {
        // Written whole, then renamed, so a reader never sees half a list.
        const std::string temporary = m_options.portFile + ".tmp";
        FILE* file = std::fopen(temporary.c_str(), "w");
        if (!file)
            return false;
        std::fputs(ports.c_str(), file);
        std::fclose(file);
        if (std::rename(temporary.c_str(), m_options.portFile.c_str()) != 0)
            return false;
    }
    return true;
}

void Device::serve() {
    for (;;) {
        std::vector<pollfd> watched;
        for (const int listener : m_listeners)
            watched.push_back({listener, POLLIN, 0});
        for (const auto& [fd, connection] : m_connections)
            watched.push_back({fd, short(POLLIN | (connection.out.empty() ? 0 : POLLOUT)), 0});
        int timeout = -1;
        if (!m_due.empty()) {
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(m_due.begin()->first - Clock::now());
            timeout = int(std::max<long long>(0, left.count()));
        }
        if (::poll(watched.data(), watched.size(), timeout) < 0 && errno != EINTR)
            return;
        // Answers whose device-side time is over.
        while (!m_due.empty() && m_due.begin()->first <= Clock::now()) {
            const DueAnswer due = std::move(m_due.begin()->second);
            m_due.erase(m_due.begin());
            const auto connection = m_connections.find(due.fd);
            if (connection == m_connections.end())
                continue;
            const auto stream = connection->second.streams.find(due.local);
            if (stream == connection->second.streams.end())
                continue;
            const std::uint32_t most = connection->second.maxPayload;
            for (std::size_t at = 0; at < due.payload.size(); at += most)
                stream->second.pending.push_back(due.payload.substr(at, most));
            stream->second.answered = true;
            pump(connection->second, due.local);
            flush(connection->second);
        }
        for (const pollfd& entry : watched) {
            if (!entry.revents)
                continue;
            const auto listener = std::find(m_listeners.begin(), m_listeners.end(), entry.fd);
            if (listener != m_listeners.end()) {
                accept(entry.fd, int(listener - m_listeners.begin()));
                continue;
            }
            const auto connection = m_connections.find(entry.fd);
            if (connection == m_connections.end())
                continue;
            if (entry.revents & POLLOUT)
                flush(connection->second);
            if (entry.revents & (POLLIN | POLLHUP | POLLERR))
                readFrom(connection->second);
        }
    }
}

void Device::accept(int listener, int instance) {
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0)
        return;
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    Connection& connection = m_connections[fd];
    connection.fd = fd;
    connection.instance = instance;
}

void Device::readFrom(Connection& connection) {
    char buffer[64 * 1024];
    const ssize_t got = ::read(connection.fd, buffer, sizeof buffer);
    if (got < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    if (got <= 0) {
        ::close(connection.fd);
        m_connections.erase(connection.fd);
        return;
    }
    connection.in.append(buffer, std::size_t(got));
    std::size_t at = 0;
    while (connection.in.size() - at >= 24) {
        const char* header = connection.in.data() + at;
        const std::uint32_t command = word(header);
        const std::uint32_t length = word(header + 12);
        if (word(header + 20) != (command ^ 0xFFFFFFFFu) || length > kMaxAccepted) {
            ::close(connection.fd);
            m_connections.erase(connection.fd);
            return;
        }
        if (connection.in.size() - at < 24 + length)
            break;
        handle(connection, command, word(header + 4), word(header + 8),
               connection.in.substr(at + 24, length));
        at += 24 + length;
    }
    connection.in.erase(0, at);
    flush(connection);
}

void Device::flush(Connection& connection) {
    while (!connection.out.empty()) {
        const ssize_t sent =
            ::send(connection.fd, connection.out.data(), connection.out.size(), MSG_NOSIGNAL);
        if (sent <= 0)
            return; // the rest when the socket takes it, or the peer is gone
        connection.out.erase(0, std::size_t(sent));
    }
}

void Device::send(Connection& connection, std::uint32_t command, std::uint32_t arg0,
                  std::uint32_t arg1, const std::string& data) {
    putWord(connection.out, command);
    putWord(connection.out, arg0);
    putWord(connection.out, arg1);
    putWord(connection.out, std::uint32_t(data.size()));
    putWord(connection.out, 0); // no checksum from kVersion on
    putWord(connection.out, command ^ 0xFFFFFFFFu);
    connection.out += data;
}

void Device::handle(Connection& connection, std::uint32_t command, std::uint32_t arg0,
                    std::uint32_t arg1, const std::string& data) {
    switch (command) {
    case kConnect:
    case kAuth: {
        if (command == kConnect)
            connection.maxPayload = std::max<std::uint32_t>(1, std::min(arg1, kMaxPayload));
        connection.online = true;
        connection.streams.clear();
        const std::string banner =
            "device::ro.product.name=tapdeck_sim;ro.product.model=TapdeckSim;"
            "ro.product.device=tapdecksim;features=" +
            m_options.features;
        send(connection, kConnect, kVersion, kMaxPayload, banner);
        return;
    }
    case kOpen:
        if (connection.online)
            open(connection, arg0, data.substr(0, data.find('\0')));
        return;
    case kOkay:
        if (const auto stream = connection.streams.find(arg1); stream != connection.streams.end()) {
            stream->second.remote = arg0;
            stream->second.awaitingAck = false;
            pump(connection, arg1);
        }
        return;
    case kWrite:
        // What the host writes (a shell's input) is taken and dropped.
        send(connection, kOkay, arg1, arg0);
        return;
    case kClose:
        connection.streams.erase(arg1);
        return;
    default:
        return;
    }
}

void Device::open(Connection& connection, std::uint32_t remote, const std::string& service) {
    log(connection.instance, service);
    const auto colon = service.find(':');
    const std::string kind = service.substr(0, colon == std::string::npos ? 0 : colon);
    const bool shell = kind == "shell" || kind.starts_with("shell,");
    if (colon == std::string::npos || (!shell && kind != "exec")) {
        send(connection, kClose, 0, remote);
        return;
    }
    const bool v2 = shell && kind.find(",v2") != std::string::npos;
    const std::string command = service.substr(colon + 1);
    const std::uint32_t local = connection.nextId++;
    connection.streams[local].remote = remote;
    send(connection, kOkay, local, remote);

    const Answer answer = run(connection.instance, command);
    std::string payload;
    if (v2) {
        for (const auto& [id, bytes] : {std::pair{1, &answer.out}, std::pair{2, &answer.err}}) {
            if (bytes->empty())
                continue;
            payload.push_back(char(id));
            putWord(payload, std::uint32_t(bytes->size()));
            payload += *bytes;
        }
        payload.push_back(3);
        putWord(payload, 1);
        payload.push_back(char(answer.status & 0xFF));
    } else {
        payload = answer.out + answer.err;
    }
    const bool input = command.starts_with("input ");
    m_due.emplace(Clock::now() + std::chrono::milliseconds(input ? m_options.delayMs : 0),
                  DueAnswer{connection.fd, local, std::move(payload)});
}

void Device::pump(Connection& connection, std::uint32_t local) {
    const auto found = connection.streams.find(local);
    if (found == connection.streams.end())
        return;
    Stream& stream = found->second;
    if (stream.awaitingAck || !stream.answered)
        return;
    if (stream.next < stream.pending.size()) {
        stream.awaitingAck = true;
        send(connection, kWrite, local, stream.remote, stream.pending[stream.next++]);
        return;
    }
    send(connection, kClose, local, stream.remote);
    connection.streams.erase(found);
}

Answer Device::run(int instance, const std::string& command) const {
    if (command.starts_with("input "))
        return {};
    if (command == "wm size") {
        const auto& [width, height] =
            m_options.sizes[std::size_t(instance) % m_options.sizes.size()];
        return {
            "Physical size: " + std::to_string(width) + "x" + std::to_string(height) + "\n", {}, 0};
    }
    const std::string name = command.substr(0, command.find(' '));
    return {{}, "/system/bin/sh: " + name + ": inaccessible or not found\n", 127};
}

void Device::log(int instance, const std::string& service) {
    const int fd = m_logs[std::size_t(instance)];
    if (fd < 0)
        return;
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char stamp[40];
    const std::size_t length = std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &local);
    std::snprintf(stamp + length, sizeof stamp - length, ".%03d", int(millis));
    // One line an event; a line break in the request is written escaped.
    std::string line = std::string(stamp) + "\topen\t";
    for (const char c : service)
        line += c == '\n' ? std::string("\\n") : std::string(1, c);
    line += "\n";
    (void)!::write(fd, line.data(), line.size());
}

std::optional<std::vector<std::pair<int, int>>> parseSizes(const std::string& text) {
    std::vector<std::pair<int, int>> sizes;
    std::size_t at = 0;
    while (at <= text.size()) {
        const std::size_t end = std::min(text.find(',', at), text.size());
        int width = 0;
        int height = 0;
        if (std::sscanf(text.substr(at, end - at).c_str(), "%dx%d", &width, &height) != 2 ||
            width <= 0 || height <= 0)
            return std::nullopt;
        sizes.emplace_back(width, height);
        at = end + 1;
    }
    return sizes;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        const std::string value = i + 1 < argc ? argv[i + 1] : "";
        const auto number = [&value] { return std::atoi(value.c_str()); };
        ++i;
        if (name == "--instances")
            options.instances = number();
        else if (name == "--delay-ms")
            options.delayMs = number();
        else if (name == "--port-file")
            options.portFile = value;
        else if (name == "--log")
            options.logTemplate = value;
        else if (name == "--features")
            options.features = value;
        else if (name == "--sizes" || name == "--size") {
            const auto sizes = parseSizes(value);
            if (!sizes) {
                std::fprintf(stderr, "native device: bad sizes '%s'\n", value.c_str());
                return 2;
            }
            options.sizes = *sizes;
        } else if (name == "--port" && value == "0") {
            // Free ports are all it takes.
        } else if (name == "--dump-image") {
            // It has no screen to show.
        } else {
            std::fprintf(stderr, "native device: %s is not served\n", name.c_str());
            return 2;
        }
    }
    if (options.instances < 1) {
        std::fprintf(stderr, "native device: --instances must be 1 or more\n");
        return 2;
    }
    Device device(options);
    if (!device.listen()) {
        std::fprintf(stderr, "native device: cannot listen: %s\n", std::strerror(errno));
        return 1;
    }
    device.serve();
    return 1;
}
