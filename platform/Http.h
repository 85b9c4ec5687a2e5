#pragma once
// The HTTP client of the version check: address parsing and one request whose
// reply is handed over piece by piece. Failures come back as values; nothing
// here throws of its own.

#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Service types of a parsed address. Only http is ever contacted.
inline constexpr std::uint32_t kServiceHttp = 3;
inline constexpr std::uint32_t kServiceOther = 0x1000;

struct UrlParts {
    std::uint32_t serviceType = 0;
    QString server; // host name or address, an IPv6 address in brackets
    QString object; // path and query
    std::uint16_t port = 0;
};

// Splits an absolute address. The port is the scheme's usual one when the
// address names none (80 for http); nullopt when it is not an address.
[[nodiscard]] std::optional<UrlParts> parseUrl(const QString& url);

enum class HttpOutcome {
    Completed,     // the whole reply was read
    Stopped,       // the reply handler asked to stop
    CouldNotStart, // the request could not be prepared
    CouldNotResolve,
    CouldNotConnect,
    TimedOut,
    SendFailed,
    ReceiveFailed,
    BadReply, // not an HTTP reply, or cut short
    Failed,   // any other failure
};

struct HttpResult {
    HttpOutcome outcome = HttpOutcome::Failed;
    int status = 0; // 0 when no status line arrived
};

// How a reply is taken in. Either function may end the transfer by
// returning false; a missing function takes everything.
struct ReplyHandler {
    // The final status code, once, before any of the body.
    std::function<bool(int status)> onStatus;
    // Each piece of the body as it arrives.
    std::function<bool(std::string_view bytes)> onBody;
};

struct HttpLimits {
    // Name resolution and connection together.
    std::chrono::milliseconds connect{5000};
    // The whole exchange, connection included.
    std::chrono::milliseconds total{8000};
};

// One POST request over HTTP/1.0 to a path on a server, made by send(). Its
// connection is never kept for reuse: it is closed before send() returns.
// The user agent is the application title, no accept types are named, and a
// proxy is taken from the environment, the system's settings on Linux.
class HttpRequest {
public:
    HttpRequest(const QString& server, std::uint16_t port, const QString& object,
                HttpLimits limits = {});
    ~HttpRequest();
    HttpRequest(const HttpRequest&) = delete;
    HttpRequest& operator=(const HttpRequest&) = delete;

    // Sends the request with these header lines (no line ends) and body and
    // hands the reply to handler. An exception thrown by the handler ends
    // the transfer and is passed on once the connection is closed.
    HttpResult send(const std::vector<std::string>& headerLines, std::string_view body,
                    const ReplyHandler& handler);

private:
    struct EasyDeleter {
        void operator()(void* easy) const;
    };

    std::unique_ptr<void, EasyDeleter> m_easy; // null when it could not be made
    std::string m_url;
    HttpLimits m_limits;
};

} // namespace platform
