#include "RequestRecorder.h"

#include <algorithm>
#include <winsock2.h>

namespace tapdeck::win32::test {

namespace {
constexpr char kReply[] = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: 13\r\n"
                          "Connection: close\r\n\r\n<html></html>";
}

RequestRecorder::RequestRecorder() : m_listener(INVALID_SOCKET) {
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0)
        return;
    const SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (listener == INVALID_SOCKET)
        return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 8) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        closesocket(listener);
        return;
    }
    m_listener = listener;
    m_port = ntohs(address.sin_port);
    m_accepting = std::thread([this] { acceptConnections(); });
}

RequestRecorder::~RequestRecorder() {
    if (m_listener != INVALID_SOCKET)
        closesocket(static_cast<SOCKET>(m_listener)); // ends accept()
    if (m_accepting.joinable())
        m_accepting.join();
    {
        // Ends the reads of connections still open.
        const std::lock_guard lock(m_mutex);
        for (const unsigned long long connection : m_connections)
            shutdown(static_cast<SOCKET>(connection), SD_BOTH);
    }
    for (std::thread& thread : m_answering)
        thread.join();
    WSACleanup();
}

std::vector<std::string> RequestRecorder::requestLines() const {
    const std::lock_guard lock(m_mutex);
    return m_lines;
}

void RequestRecorder::acceptConnections() {
    for (;;) {
        const SOCKET connection = accept(static_cast<SOCKET>(m_listener), nullptr, nullptr);
        if (connection == INVALID_SOCKET)
            return;
        const std::lock_guard lock(m_mutex);
        m_connections.push_back(connection);
        m_answering.emplace_back([this, connection] { answer(connection); });
    }
}

void RequestRecorder::answer(unsigned long long connection) {
    const auto socket = static_cast<SOCKET>(connection);
    std::string request;
    char buffer[1024];
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
        const int got = recv(socket, buffer, sizeof buffer, 0);
        if (got <= 0)
            break;
        request.append(buffer, static_cast<std::size_t>(got));
    }
    if (request.find("\r\n") != std::string::npos) {
        {
            const std::lock_guard lock(m_mutex);
            m_lines.push_back(request.substr(0, request.find("\r\n")));
        }
        send(socket, kReply, static_cast<int>(sizeof kReply - 1), 0);
    }
    const std::lock_guard lock(m_mutex);
    std::erase(m_connections, connection);
    closesocket(socket);
}

} // namespace tapdeck::win32::test
