#include "core/online/VersionReply.h"

#include <utility>

namespace tapdeck {

namespace {
// No narrow encoding needs more than four bytes for one UTF-16 code unit
// (UTF-8 and GB18030 take at most four per character, which is one or two
// units). More kept bytes than this cannot decode to the version.
constexpr std::size_t kMaxBytesPerCodeUnit = 4;
} // namespace

VersionReply::VersionReply(Text version, const NarrowEncoding& encoding)
    : m_version(std::move(version)), m_encoding(encoding),
      m_byteLimit(kMaxBytesPerCodeUnit * m_version.size()) {}

bool VersionReply::append(std::string_view bytes) {
    for (const char byte : bytes) {
        if (m_ended || m_tooLong)
            break;
        if (byte == '\r' || byte == '\n')
            continue;
        if (byte == '\0') {
            // The rest is still read to its end, but not kept: a reply that
            // breaks off is a failed check all the same.
            m_ended = true;
            break;
        }
        if (m_kept.size() == m_byteLimit) {
            m_tooLong = true;
            break;
        }
        m_kept.push_back(byte);
    }
    return !m_tooLong;
}

bool VersionReply::matches() const {
    if (m_tooLong)
        return false;
    const auto text = m_encoding.decode(m_kept);
    return text && *text == m_version;
}

bool VersionReply::namesAVersion() const {
    if (m_tooLong || m_kept.empty() || m_kept.front() < '0' || m_kept.front() > '9')
        return false;
    for (const char byte : m_kept) {
        const bool alphanumeric = (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'z') ||
                                  (byte >= 'A' && byte <= 'Z');
        if (!alphanumeric && byte != '.' && byte != '-' && byte != '_' && byte != '+')
            return false;
    }
    return true;
}

} // namespace tapdeck
