#include "platform/win32/ReplyQueue.h"

namespace tapdeck::win32 {

namespace {
// Body bytes waiting to be taken before the talking side waits too.
constexpr std::size_t kMostUntakenBytes = 64 * 1024;
} // namespace

bool ReplyQueue::put(ReplyPart part) {
    std::unique_lock lock(m_mutex);
    const auto* const body = std::get_if<ReplyBytes>(&part);
    if (body)
        m_changed.wait(lock, [this] { return m_givenUp || m_untakenBytes < kMostUntakenBytes; });
    if (m_givenUp)
        return false;
    if (body)
        m_untakenBytes += body->bytes.size();
    m_parts.push_back(std::move(part));
    m_changed.notify_all();
    return true;
}

bool ReplyQueue::givenUp() const {
    const std::lock_guard lock(m_mutex);
    return m_givenUp;
}

std::optional<ReplyPart> ReplyQueue::take(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(m_mutex);
    if (!m_changed.wait_until(lock, deadline, [this] { return !m_parts.empty(); }))
        return std::nullopt;
    ReplyPart part = std::move(m_parts.front());
    m_parts.pop_front();
    if (const auto* body = std::get_if<ReplyBytes>(&part))
        m_untakenBytes -= body->bytes.size();
    m_changed.notify_all();
    return part;
}

void ReplyQueue::giveUp() {
    const std::lock_guard lock(m_mutex);
    m_givenUp = true;
    m_parts.clear();
    m_changed.notify_all();
}

} // namespace tapdeck::win32
