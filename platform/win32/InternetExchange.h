#pragma once
// One POST over WinINet, run on a thread of its own: the reply goes into a
// queue for the thread that asked, which may stop waiting at any time.

#include "core/ports/HttpClient.h"
#include "platform/win32/ReplyQueue.h"

#include <chrono>
#include <memory>
#include <string>

namespace tapdeck::win32 {

struct HttpTimeLimits {
    // Making the connection.
    std::chrono::milliseconds connect{5000};
    // The whole exchange, redirects included: an offline or silent host never
    // holds the start beyond 10 s.
    std::chrono::milliseconds total{8000};
};

// Sends request and puts the final reply's status, its body and its end into
// queue. Redirects from http to http are followed, a few at most; any other
// ends the exchange as failed. Each network step is bounded by the limits, so
// an exchange whose asker has given up ends by itself.
void exchange(const std::shared_ptr<ReplyQueue>& queue, const HttpPost& request,
              const std::wstring& userAgent, HttpTimeLimits limits);

} // namespace tapdeck::win32
