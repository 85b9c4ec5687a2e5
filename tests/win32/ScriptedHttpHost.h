#pragma once
// An HTTP host on a loopback address for the WinINet tests (Winsock, one
// thread, one connection at a time): each path answers as scripted, and every
// request is kept byte for byte in the order it came.

#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tapdeck::win32::test {

struct Script {
    enum class Mode {
        Reply,   // send bytes, then close
        Silent,  // send bytes, then say nothing more and keep the connection open
        Endless, // send bytes, then repeated over and over until the client goes
    };
    Mode mode = Mode::Reply;
    std::string bytes;
    std::string repeated;

    static Script reply(std::string raw) { return {Mode::Reply, std::move(raw), {}}; }
    static Script http(int status, const std::string& body);
    static Script silent(std::string head = {}) { return {Mode::Silent, std::move(head), {}}; }
    static Script endless(std::string head, std::string piece) {
        return {Mode::Endless, std::move(head), std::move(piece)};
    }
};

struct SeenRequest {
    std::string line;                // "POST /path HTTP/1.0"
    std::vector<std::string> fields; // header lines as sent
    std::string body;
    // The values of every header field of that name (case-insensitive).
    [[nodiscard]] std::vector<std::string> field(const std::string& name) const;
};

class ScriptedHttpHost {
public:
    // address: "127.0.0.1" or "::1"; the port is chosen by the system.
    explicit ScriptedHttpHost(const char* address = "127.0.0.1");
    ~ScriptedHttpHost();
    ScriptedHttpHost(const ScriptedHttpHost&) = delete;
    ScriptedHttpHost& operator=(const ScriptedHttpHost&) = delete;

    // 0 when no port could be opened.
    [[nodiscard]] int port() const { return m_port; }
    // Paths without a script answer 404.
    void script(const std::string& path, Script script);
    [[nodiscard]] std::vector<SeenRequest> requests() const;

private:
    void serve();
    void answer(unsigned long long client);

    unsigned long long m_listener;
    int m_port = 0;
    mutable std::mutex m_mutex;
    std::map<std::string, Script> m_scripts;
    std::vector<SeenRequest> m_requests;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace tapdeck::win32::test
