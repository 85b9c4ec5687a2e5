#include "core/adb/ToolStreams.h"

namespace tapdeck {

namespace {
// Enough for the last lines of any message adb writes.
constexpr std::size_t kErrorTailBytes = 4096;
} // namespace

void ErrorTail::append(std::string_view bytes) {
    if (bytes.size() >= kErrorTailBytes) {
        m_tail.assign(bytes.substr(bytes.size() - kErrorTailBytes));
        return;
    }
    m_tail.append(bytes);
    if (m_tail.size() > kErrorTailBytes)
        m_tail.erase(0, m_tail.size() - kErrorTailBytes);
}

std::string ErrorTail::lastLine() const {
    const std::size_t end = m_tail.find_last_not_of("\r\n");
    if (end == std::string::npos)
        return {};
    const std::size_t newline = m_tail.find_last_of("\r\n", end);
    const std::size_t start = newline == std::string::npos ? 0 : newline + 1;
    return m_tail.substr(start, end - start + 1);
}

void BoundedOutput::append(std::string_view bytes) {
    if (m_overflowed)
        return;
    if (bytes.size() > kMaxToolOutputBytes - m_bytes.size()) {
        m_overflowed = true;
        std::string().swap(m_bytes);
        return;
    }
    m_bytes.append(bytes);
}

} // namespace tapdeck
