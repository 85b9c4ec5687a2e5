#pragma once
// The version check's HTTP stack on Linux: libcurl, one POST over HTTP/1.0,
// bounded in time, redirects followed only from http to http.

#include "core/ports/HttpClient.h"

#include <chrono>
#include <string>

namespace tapdeck::posix {

struct HttpTimeLimits {
    // Name resolution and connection together.
    std::chrono::milliseconds connect{5000};
    // The whole exchange, redirects included: an offline or silent host never
    // holds the start beyond 10 s.
    std::chrono::milliseconds total{8000};
};

class HttpClientCurl final : public HttpClient {
public:
    explicit HttpClientCurl(std::string userAgent, HttpTimeLimits limits = {});

    HttpResult post(const HttpPost& request, const HttpReplyHandler& handler) override;

private:
    std::string m_userAgent;
    HttpTimeLimits m_limits;
};

} // namespace tapdeck::posix
