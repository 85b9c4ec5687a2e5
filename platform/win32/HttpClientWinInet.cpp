#include "platform/win32/HttpClientWinInet.h"

#include "core/online/HeaderValue.h"

#include "platform/win32/ReplyQueue.h"
#include "platform/win32/WideText.h"

#include <memory>
#include <system_error>
#include <thread>
#include <type_traits>

namespace tapdeck::win32 {

namespace {

// Whatever way the asking side leaves, the exchange learns that nobody waits.
class GiveUpOnExit {
public:
    explicit GiveUpOnExit(ReplyQueue& queue) : m_queue(queue) {}
    ~GiveUpOnExit() { m_queue.giveUp(); }
    GiveUpOnExit(const GiveUpOnExit&) = delete;
    GiveUpOnExit& operator=(const GiveUpOnExit&) = delete;

private:
    ReplyQueue& m_queue;
};

} // namespace

HttpClientWinInet::HttpClientWinInet(std::string userAgent, HttpTimeLimits limits)
    : m_userAgent(toWideString(decodeUtf8Lossy(headerValue(userAgent)))), m_limits(limits) {}

HttpResult HttpClientWinInet::post(const HttpPost& request, const HttpReplyHandler& handler) {
    const auto deadline = std::chrono::steady_clock::now() + m_limits.total;
    const auto queue = std::make_shared<ReplyQueue>();
    try {
        std::thread(exchange, queue, request, m_userAgent, m_limits).detach();
    } catch (const std::system_error&) {
        return {};
    }
    const GiveUpOnExit giveUp(*queue);

    int status = 0;
    while (true) {
        const std::optional<ReplyPart> part = queue->take(deadline);
        if (!part)
            return {HttpOutcome::Failed, status};
        if (const auto* told = std::get_if<ReplyStatus>(&*part)) {
            status = told->code;
            if (handler.onStatus && !handler.onStatus(status))
                return {HttpOutcome::Stopped, status};
        } else if (const auto* body = std::get_if<ReplyBytes>(&*part)) {
            if (handler.onBody && !handler.onBody(body->bytes))
                return {HttpOutcome::Stopped, status};
        } else {
            const bool completed = std::get<ReplyEnd>(*part).completed;
            return {completed ? HttpOutcome::Completed : HttpOutcome::Failed, status};
        }
    }
}

} // namespace tapdeck::win32
