#pragma once
// A loopback HTTP host for the web pane tests: it answers every request with
// a small page and keeps each request's line ("GET /path HTTP/1.1") in the
// order the requests came. Each connection has a thread of its own, so one
// that a browser opens ahead and leaves idle holds up no other.

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tapdeck::win32::test {

class RequestRecorder {
public:
    RequestRecorder();
    ~RequestRecorder();
    RequestRecorder(const RequestRecorder&) = delete;
    RequestRecorder& operator=(const RequestRecorder&) = delete;

    // 0 when no port could be opened.
    [[nodiscard]] int port() const { return m_port; }
    [[nodiscard]] std::vector<std::string> requestLines() const;

private:
    void acceptConnections();
    void answer(unsigned long long connection);

    unsigned long long m_listener;
    int m_port = 0;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
    std::vector<unsigned long long> m_connections; // open ones, shut at the end
    std::vector<std::thread> m_answering;
    std::thread m_accepting;
};

} // namespace tapdeck::win32::test
