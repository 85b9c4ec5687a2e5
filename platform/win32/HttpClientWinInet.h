#pragma once
// The version check's HTTP stack on Windows: WinINet, one POST over
// HTTP/1.0, bounded in time, redirects followed only from http to http.

#include "core/ports/HttpClient.h"
#include "platform/win32/InternetExchange.h"

#include <string>

namespace tapdeck::win32 {

class HttpClientWinInet final : public HttpClient {
public:
    explicit HttpClientWinInet(std::string userAgent, HttpTimeLimits limits = {});

    // The handler runs on the calling thread. The call returns by the total
    // time limit whatever the network does: WinINet's own time limits do not
    // cover every step (a name look-up), and closing a handle does not end a
    // call in progress everywhere, so the exchange runs on a thread of its
    // own that is left to end by itself.
    HttpResult post(const HttpPost& request, const HttpReplyHandler& handler) override;

private:
    std::wstring m_userAgent;
    HttpTimeLimits m_limits;
};

} // namespace tapdeck::win32
