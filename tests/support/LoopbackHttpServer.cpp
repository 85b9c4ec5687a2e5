/*
 * A small HTTP server on a loopback port for tests, plus ClosedPort, a port that is bound but
 * never listened on. One acceptor thread polls the listening socket and starts a worker thread for
 * each connection. Each worker reads one request and, under m_mutex, records it with a sequence
 * number and time. It then looks up the scripted reply by path without the query string,
 * defaulting to a 404, and answers according to the reply's mode. Blocking waits poll in 50 ms
 * steps and check m_stopping, which is how the destructor ends the acceptor before joining the
 * workers.
 */
#include "support/LoopbackHttpServer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

namespace {

constexpr int kPollMs = 50;
// Limit on bytes read while the blank line ending the head has not yet arrived; past it the
// request is dropped.
constexpr std::size_t kMaxHead = 64 * 1024;

class UniqueFd {
public:
    explicit UniqueFd(int fd) : m_fd(fd) {}
    ~UniqueFd() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    [[nodiscard]] int get() const { return m_fd; }

private:
    int m_fd;
};

// Waits for events on fd; false on a time-out or error.
bool waitFor(int fd, short events, int timeoutMs = kPollMs) {
    pollfd entry{fd, events, 0};
    // POLLHUP and POLLERR also count as ready, so the caller's next recv or send sees the closed
    // or failed socket instead of waiting again.
    return ::poll(&entry, 1, timeoutMs) > 0 && (entry.revents & (events | POLLHUP | POLLERR));
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Strips spaces and tabs at both ends; for example "  12\t" gives "12", and a string of only
// blanks gives an empty one.
std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") + 1 - first);
}

std::uint16_t boundPort(int fd) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("getsockname failed");
    return ntohs(address.sin_port);
}

int loopbackSocket() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error("socket failed");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose the port; boundPort reads back which one it chose.
    address.sin_port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        throw std::runtime_error("bind failed");
    }
    return fd;
}

QString loopbackUrl(std::uint16_t port) {
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

} // namespace

ScriptedReply ScriptedReply::http(int status, const std::string& body,
                                  const std::string& contentType) {
    // Content-Length is taken from the body size; for example, a body "ok" gives Content-Length:
    // 2, followed by the blank line and the body.
    std::string head = "HTTP/1.0 " + std::to_string(status) + " Scripted\r\n";
    head += "Content-Type: " + contentType + "\r\n";
    head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    return raw(head + body);
}

ScriptedReply ScriptedReply::raw(std::string bytes) {
    return {Mode::Reply, std::move(bytes), {}};
}

ScriptedReply ScriptedReply::closeWithoutAnswer() {
    return {Mode::CloseWithoutAnswer, {}, {}};
}

ScriptedReply ScriptedReply::neverAnswer() {
    return {Mode::NeverAnswer, {}, {}};
}

ScriptedReply ScriptedReply::endlessBody(std::string chunk) {
    // Only the head goes in bytes, and it has no Content-Length, so the client reads the body
    // until the connection ends while answer() keeps repeating chunk.
    return {Mode::EndlessBody, "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n",
            std::move(chunk)};
}

// Names compare without regard to case, and every value of a repeated header is returned in
// arrival order.
std::vector<std::string> RecordedRequest::header(const std::string& name) const {
    std::vector<std::string> values;
    for (const auto& [key, value] : headers) {
        if (lower(key) == lower(name))
            values.push_back(value);
    }
    return values;
}

LoopbackHttpServer::LoopbackHttpServer() : m_listenFd(loopbackSocket()) {
    if (::listen(m_listenFd, 64) != 0) {
        ::close(m_listenFd);
        throw std::runtime_error("listen failed");
    }
    m_port = boundPort(m_listenFd);
    // The acceptor starts only after m_port is known, so baseUrl is usable as soon as construction
    // returns.
    m_acceptor = std::thread([this] { acceptLoop(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
    // The acceptor and every worker loop test m_stopping at least once per poll step, so setting
    // it first lets both joins finish.
    m_stopping = true;
    m_acceptor.join();
    // No new workers once the acceptor has ended.
    for (std::thread& worker : m_workers)
        worker.join();
    ::close(m_listenFd);
}

QString LoopbackHttpServer::baseUrl() const {
    return loopbackUrl(m_port);
}

void LoopbackHttpServer::setReply(const std::string& path, ScriptedReply reply) {
    const std::lock_guard lock(m_mutex);
    m_replies[path] = std::move(reply);
}

std::vector<RecordedRequest> LoopbackHttpServer::requests() const {
    const std::lock_guard lock(m_mutex);
    return m_requests;
}

std::vector<RecordedRequest> LoopbackHttpServer::requestsFor(const std::string& path) const {
    std::vector<RecordedRequest> matching;
    // Works on the copy returned by requests(), so moving out of it leaves the recorded list
    // untouched.
    for (RecordedRequest& request : requests()) {
        if (request.path.substr(0, request.path.find('?')) == path)
            matching.push_back(std::move(request));
    }
    return matching;
}

void LoopbackHttpServer::acceptLoop() {
    // Time-outs and failed accepts simply loop again, so m_stopping is checked at least every 50
    // ms.
    while (!m_stopping) {
        if (!waitFor(m_listenFd, POLLIN))
            continue;
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        ++m_connections;
        const std::lock_guard lock(m_mutex);
        m_workers.emplace_back([this, fd] { serve(fd); });
    }
}

void LoopbackHttpServer::serve(int fd) {
    // The connection is closed when serve returns, on every path.
    const UniqueFd connection(fd);
    RecordedRequest request;
    // A request that cannot be read is neither recorded nor answered, and takes no sequence
    // number.
    if (!readRequest(fd, request))
        return;
    ScriptedReply reply = ScriptedReply::http(404, "not found");
    {
        const std::lock_guard lock(m_mutex);
        // Numbers follow the order in which requests finish reading, not the order in which
        // connections were accepted.
        request.sequence = m_nextSequence++;
        request.at = std::chrono::steady_clock::now();
        // The query is ignored for lookup; "/data?x=1" uses the reply set for "/data".
        const auto found = m_replies.find(request.path.substr(0, request.path.find('?')));
        if (found != m_replies.end())
            reply = found->second;
        m_requests.push_back(request);
    }
    answer(fd, reply);
}

bool LoopbackHttpServer::readRequest(int fd, RecordedRequest& request) {
    std::string& data = request.raw;
    std::size_t headEnd = std::string::npos;
    std::size_t wanted = 0;
    while (!m_stopping) {
        // Done once the head is found and data holds the head, the blank line and the body; for
        // example, headEnd 100 and Content-Length 5 give wanted 109.
        if (headEnd != std::string::npos && data.size() >= wanted)
            break;
        if (!waitFor(fd, POLLIN))
            continue;
        char buffer[4096];
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        // The peer closing (0) or an error before the request is complete makes it unread.
        if (got <= 0)
            return false;
        data.append(buffer, static_cast<std::size_t>(got));
        if (headEnd != std::string::npos)
            continue;
        headEnd = data.find("\r\n\r\n");
        if (headEnd == std::string::npos) {
            if (data.size() > kMaxHead)
                return false;
            continue;
        }
        // The head is in: parse it and learn how much body follows.
        const std::string head = data.substr(0, headEnd);
        // lineStart points at the CRLF that ends a line, so each header line begins two bytes
        // after it.
        std::size_t lineStart = head.find("\r\n");
        const std::string requestLine = head.substr(0, lineStart);
        const auto firstSpace = requestLine.find(' ');
        const auto lastSpace = requestLine.rfind(' ');
        // The request line needs two separate spaces; for example, "GET /a HTTP/1.0" gives method
        // GET, path /a and protocol HTTP/1.0.
        if (firstSpace == std::string::npos || lastSpace == firstSpace)
            return false;
        request.method = requestLine.substr(0, firstSpace);
        request.path = requestLine.substr(firstSpace + 1, lastSpace - firstSpace - 1);
        request.protocol = requestLine.substr(lastSpace + 1);
        std::size_t bodyLength = 0;
        while (lineStart != std::string::npos) {
            const std::size_t next = head.find("\r\n", lineStart + 2);
            const std::string line =
                head.substr(lineStart + 2,
                            next == std::string::npos ? std::string::npos : next - lineStart - 2);
            const auto colon = line.find(':');
            if (colon != std::string::npos) {
                request.headers.emplace_back(line.substr(0, colon),
                                             trimmed(line.substr(colon + 1)));
                // The last Content-Length seen sets the body length; with none, no body is waited
                // for.
                if (lower(line.substr(0, colon)) == "content-length")
                    bodyLength = std::stoul(trimmed(line.substr(colon + 1)));
            }
            lineStart = next;
        }
        wanted = headEnd + 4 + bodyLength;
    }
    if (m_stopping)
        return false;
    // Everything after the blank line becomes the body, including any bytes read beyond
    // Content-Length.
    request.body = data.substr(headEnd + 4);
    return true;
}

void LoopbackHttpServer::answer(int fd, const ScriptedReply& reply) {
    using Mode = ScriptedReply::Mode;
    // Sends everything unless the client goes away or the server stops.
    const auto sendAll = [&](const std::string& bytes) {
        std::size_t sent = 0;
        // The POLLOUT wait with MSG_DONTWAIT keeps each send from blocking past a stop, and
        // MSG_NOSIGNAL turns a vanished client into an error instead of SIGPIPE.
        while (sent < bytes.size() && !m_stopping) {
            if (!waitFor(fd, POLLOUT))
                continue;
            const ssize_t put =
                ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (put < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            if (put < 0)
                return false;
            sent += static_cast<std::size_t>(put);
        }
        return sent == bytes.size();
    };
    // Reads and drops whatever comes until the client closes.
    const auto waitForClientClose = [&](std::chrono::milliseconds limit) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (!m_stopping && std::chrono::steady_clock::now() < until) {
            if (!waitFor(fd, POLLIN))
                continue;
            char buffer[4096];
            // Zero or an error from recv counts as the client having closed.
            if (::recv(fd, buffer, sizeof buffer, 0) <= 0)
                return true;
        }
        return false;
    };

    switch (reply.mode) {
    case Mode::Reply:
        if (sendAll(reply.bytes)) {
            // Half-close and let the client read everything before the end.
            ::shutdown(fd, SHUT_WR);
            // Waits at most 2 s, draining what the client still sends, so the socket is not closed
            // with unread input, which could reset the connection before the client has read the
            // reply.
            waitForClientClose(std::chrono::seconds(2));
        }
        break;
    case Mode::CloseWithoutAnswer:
        // Nothing is sent; serve's UniqueFd closes the connection.
        break;
    case Mode::NeverAnswer:
        // Counts only a close by the client, not a stop or the hour running out.
        if (waitForClientClose(std::chrono::hours(1)))
            ++m_closedByClient;
        break;
    case Mode::EndlessBody:
        if (!sendAll(reply.bytes) || reply.chunk.empty())
            break;
        // The chunk repeated into one block, so tiny chunks do not cost a
        // system call each.
        std::string block;
        // For example, a 10-byte chunk repeats 410 times into a 4100-byte block.
        while (block.size() < 4096)
            block += reply.chunk;
        while (!m_stopping) {
            if (!sendAll(block)) {
                // A send cut short by the server stopping is not counted as a close by the client.
                if (!m_stopping)
                    ++m_closedByClient;
                break;
            }
            // Counts only blocks that were sent in full.
            m_endlessBytes += block.size();
        }
        break;
    }
}

// The socket is bound but never listens, so while the object lives its port stays taken and
// connections to it are refused.
ClosedPort::ClosedPort() : m_fd(loopbackSocket()), m_port(boundPort(m_fd)) {}

ClosedPort::~ClosedPort() {
    ::close(m_fd);
}

QString ClosedPort::baseUrl() const {
    return loopbackUrl(m_port);
}

} // namespace testsupport
