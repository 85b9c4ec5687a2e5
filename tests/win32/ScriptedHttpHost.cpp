/*
 * Runs a one-thread HTTP test server on a numeric loopback address, with a port the system picks.
 * The constructor binds and listens, then starts serve(), which accepts one connection at a time
 * and hands it to answer(). answer() reads one request, records it, picks the script for its path
 * (404 if none) and plays it. m_mutex guards the scripts, the recorded requests and the stop flag,
 * which are shared by the test thread and the server thread. The destructor sets the stop flag
 * first and then closes the listener, so that both the accept loop and any long-running Silent or
 * Endless reply end before the join.
 */
#include "ScriptedHttpHost.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <cctype>
#include <chrono>

namespace tapdeck::win32::test {

namespace {

bool sameName(const std::string& a, const std::string& b) {
    // Both strings are compared by length first, so std::equal never reads past b. Each char is
    // cast to unsigned char because passing a negative char to tolower is undefined.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

bool sendAll(SOCKET socket, const std::string& bytes) {
    std::size_t done = 0;
    // send may accept fewer bytes than it was given, so the loop resends the rest. Zero or an
    // error counts as failure, and Endless mode uses that failure to notice that the client has
    // gone.
    while (done < bytes.size()) {
        const int sent =
            send(socket, bytes.data() + done, static_cast<int>(bytes.size() - done), 0);
        if (sent <= 0)
            return false;
        done += static_cast<std::size_t>(sent);
    }
    return true;
}

// Head and body of one request; the body as long as Content-Length says.
SeenRequest receive(SOCKET client) {
    std::string bytes;
    char buffer[4096];
    std::size_t headEnd = std::string::npos;
    std::size_t length = 0;
    while (true) {
        // The search for the blank line runs only until it is found, and the Content-Length is
        // read once at that point. The 17 skipped bytes are the CRLF plus "Content-Length:". The
        // match is case-sensitive, and the at < headEnd check keeps a match inside the body from
        // counting. For example, a 60-byte head with Content-Length 5 stops the loop once 65 bytes
        // are held.
        if (headEnd == std::string::npos &&
            (headEnd = bytes.find("\r\n\r\n")) != std::string::npos) {
            headEnd += 4;
            const std::size_t at = bytes.find("\r\nContent-Length:");
            if (at != std::string::npos && at < headEnd)
                length = std::stoul(bytes.substr(at + 17));
        }
        if (headEnd != std::string::npos && bytes.size() >= headEnd + length)
            break;
        const int got = recv(client, buffer, sizeof buffer, 0);
        // If the peer closes early, the loop stops with whatever has arrived. When no blank line
        // ever came, the whole buffer is treated as head and the body stays empty.
        if (got <= 0)
            break;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    SeenRequest request;
    const std::string head = bytes.substr(0, std::min(headEnd, bytes.size()));
    std::size_t start = 0;
    // The first line becomes the request line and each later line becomes a field, up to the empty
    // line that ends the head.
    for (std::size_t end; (end = head.find("\r\n", start)) != std::string::npos; start = end + 2) {
        if (end == start)
            break;
        if (request.line.empty())
            request.line = head.substr(start, end - start);
        else
            request.fields.push_back(head.substr(start, end - start));
    }
    if (headEnd != std::string::npos)
        request.body = bytes.substr(headEnd);
    return request;
}

std::string requestPath(const std::string& line) {
    const std::size_t first = line.find(' ');
    const std::size_t second = line.find(' ', first + 1);
    // For "GET /a HTTP/1.0", first is 3 and second is 6, which yields "/a". If there is no second
    // space, substr clamps and takes the rest of the line.
    return first == std::string::npos ? std::string() : line.substr(first + 1, second - first - 1);
}

} // namespace

Script Script::http(int status, const std::string& body) {
    return reply("HTTP/1.0 " + std::to_string(status) +
                 " Scripted\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
}

std::vector<std::string> SeenRequest::field(const std::string& name) const {
    std::vector<std::string> values;
    for (const std::string& line : fields) {
        const std::size_t colon = line.find(':');
        if (colon != std::string::npos && sameName(line.substr(0, colon), name))
            values.push_back(line.substr(line.find_first_not_of(' ', colon + 1)));
    }
    return values;
}

ScriptedHttpHost::ScriptedHttpHost(const char* address) : m_listener(INVALID_SOCKET) {
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0)
        return;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST | AI_PASSIVE;
    addrinfo* found = nullptr;
    // Service "0" makes bind take a free port, and AI_NUMERICHOST makes a name that is not a
    // numeric address fail here.
    if (getaddrinfo(address, "0", &hints, &found) != 0)
        return;
    const SOCKET listener = socket(found->ai_family, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_storage bound{};
    int length = sizeof(bound);
    const bool listening =
        listener != INVALID_SOCKET &&
        bind(listener, found->ai_addr, static_cast<int>(found->ai_addrlen)) == 0 &&
        listen(listener, 8) == 0 &&
        getsockname(listener, reinterpret_cast<sockaddr*>(&bound), &length) == 0;
    freeaddrinfo(found);
    // On any failure, m_listener stays INVALID_SOCKET, port() stays 0 and no thread starts.
    if (!listening) {
        if (listener != INVALID_SOCKET)
            closesocket(listener);
        return;
    }
    m_listener = listener;
    m_port = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                               : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    m_thread = std::thread([this] { serve(); });
}

ScriptedHttpHost::~ScriptedHttpHost() {
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    if (m_listener != INVALID_SOCKET)
        closesocket(static_cast<SOCKET>(m_listener)); // ends accept()
    if (m_thread.joinable())
        m_thread.join();
    WSACleanup();
}

void ScriptedHttpHost::script(const std::string& path, Script script) {
    const std::lock_guard lock(m_mutex);
    m_scripts[path] = std::move(script);
}

std::vector<SeenRequest> ScriptedHttpHost::requests() const {
    const std::lock_guard lock(m_mutex);
    return m_requests;
}

void ScriptedHttpHost::serve() {
    while (true) {
        const SOCKET client = accept(static_cast<SOCKET>(m_listener), nullptr, nullptr);
        if (client == INVALID_SOCKET)
            return;
        answer(client);
        closesocket(client);
    }
}

void ScriptedHttpHost::answer(unsigned long long socket) {
    const auto client = static_cast<SOCKET>(socket);
    SeenRequest request = receive(client);
    // The request is recorded even if the reply later fails to send. The script is copied under
    // the lock, so script() may replace entries while a reply is being played.
    Script script = Script::http(404, "");
    {
        const std::lock_guard lock(m_mutex);
        const auto found = m_scripts.find(requestPath(request.line));
        if (found != m_scripts.end())
            script = found->second;
        m_requests.push_back(std::move(request));
    }
    const auto stopping = [this] {
        const std::lock_guard lock(m_mutex);
        return m_stopping;
    };
    switch (script.mode) {
    case Script::Mode::Reply:
        sendAll(client, script.bytes);
        shutdown(client, SD_SEND);
        break;
    case Script::Mode::Silent:
        // Until the client gives up or the host stops.
        sendAll(client, script.bytes);
        // select waits at most 50 ms, so the stop flag is checked about 20 times a second. A
        // readable socket whose recv gives 0 or an error means the client closed; any data it
        // sends is discarded.
        for (char byte; !stopping();) {
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(client, &readable);
            timeval tick{0, 50'000};
            if (select(0, &readable, nullptr, nullptr, &tick) == 1 &&
                recv(client, &byte, 1, 0) <= 0)
                break;
        }
        break;
    case Script::Mode::Endless:
        if (sendAll(client, script.bytes)) {
            while (!stopping() && sendAll(client, script.repeated)) {
            }
        }
        break;
    }
}

} // namespace tapdeck::win32::test
