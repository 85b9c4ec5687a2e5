#pragma once
// What the version check needs of an HTTP stack: one POST over HTTP/1.0.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tapdeck {

struct HttpPost {
    std::string host; // name or address; an IPv6 address in brackets
    std::uint16_t port = 80;
    std::string path;
    std::vector<std::string> headerLines; // without line ends
    std::string body;
};

// How a reply is taken in. Either function may end the transfer early by
// returning false.
struct HttpReplyHandler {
    std::function<bool(int status)> onStatus;           // once, before the body
    std::function<bool(std::string_view bytes)> onBody; // each piece as it comes
};

enum class HttpOutcome {
    Completed, // the whole reply was read
    Stopped,   // the handler ended it
    Failed,    // no connection, a time limit, a broken or cut reply
};

struct HttpResult {
    HttpOutcome outcome = HttpOutcome::Failed;
    int status = 0; // 0 when no status line came
};

class HttpClient {
public:
    virtual ~HttpClient() = default;
    // Sends the request with the application title as user agent, within the
    // backend's time bound, and never keeps the connection.
    virtual HttpResult post(const HttpPost& request, const HttpReplyHandler& handler) = 0;
};

} // namespace tapdeck
