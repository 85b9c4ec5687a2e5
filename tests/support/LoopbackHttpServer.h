#pragma once
// An HTTP server on 127.0.0.1 for tests: each path answers with scripted raw
// bytes (or misbehaves on purpose), and every request is recorded as it came.

#include <QString>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

struct ScriptedReply {
    enum class Mode {
        Reply,              // send bytes, then close
        CloseWithoutAnswer, // close as soon as the request is in
        NeverAnswer,        // keep the connection open and say nothing
        EndlessBody,        // send bytes, then chunk over and over
    };
    Mode mode = Mode::Reply;
    std::string bytes;
    std::string chunk;

    // A whole reply with this status and body.
    static ScriptedReply http(int status, const std::string& body,
                              const std::string& contentType = "text/plain");
    static ScriptedReply raw(std::string bytes);
    static ScriptedReply closeWithoutAnswer();
    static ScriptedReply neverAnswer();
    // A 200 reply whose body never ends.
    static ScriptedReply endlessBody(std::string chunk);
};

struct RecordedRequest {
    std::string raw; // head and body, byte for byte
    std::string method;
    std::string path; // as in the request line, query included
    std::string protocol;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::uint64_t sequence = 0; // order of arrival across the server's life
    std::chrono::steady_clock::time_point at;

    // Every value of the header with this name (case-insensitive).
    [[nodiscard]] std::vector<std::string> header(const std::string& name) const;
};

class LoopbackHttpServer {
public:
    LoopbackHttpServer(); // listens on a free port at once
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    [[nodiscard]] std::uint16_t port() const { return m_port; }
    // "http://127.0.0.1:PORT"
    [[nodiscard]] QString baseUrl() const;

    // How requests for path (without query) are answered; others get 404.
    void setReply(const std::string& path, ScriptedReply reply);

    [[nodiscard]] std::vector<RecordedRequest> requests() const;
    [[nodiscard]] std::vector<RecordedRequest> requestsFor(const std::string& path) const;
    // Connections accepted, whether or not a request came on them.
    [[nodiscard]] int connections() const { return m_connections; }
    // Connections in NeverAnswer or EndlessBody mode that the client closed.
    [[nodiscard]] int closedByClient() const { return m_closedByClient; }
    // Body bytes written in EndlessBody mode.
    [[nodiscard]] std::uint64_t endlessBytesSent() const { return m_endlessBytes; }

private:
    void acceptLoop();
    void serve(int fd);
    bool readRequest(int fd, RecordedRequest& request);
    void answer(int fd, const ScriptedReply& reply);

    int m_listenFd = -1;
    std::uint16_t m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_connections{0};
    std::atomic<int> m_closedByClient{0};
    std::atomic<std::uint64_t> m_endlessBytes{0};
    mutable std::mutex m_mutex;
    std::map<std::string, ScriptedReply> m_replies;
    std::vector<RecordedRequest> m_requests;
    std::uint64_t m_nextSequence = 0;
    std::vector<std::thread> m_workers;
    std::thread m_acceptor;
};

// A loopback port that is bound but not listening: connecting is refused.
class ClosedPort {
public:
    ClosedPort();
    ~ClosedPort();
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;
    [[nodiscard]] std::uint16_t port() const { return m_port; }
    [[nodiscard]] QString baseUrl() const;

private:
    int m_fd = -1;
    std::uint16_t m_port = 0;
};

} // namespace testsupport
