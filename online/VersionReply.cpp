#include "online/VersionReply.h"

#include "platform/LocaleText.h"

#include <utility>

namespace {
// No locale encoding needs more than four bytes for one UTF-16 code unit
// (UTF-8 and GB18030 take at most four per character, which is one or two
// units), and an invalid byte decodes to a code unit of its own. More kept
// bytes than this cannot decode to the version.
constexpr std::size_t kMaxBytesPerCodeUnit = 4;
} // namespace

VersionReply::VersionReply(QString version)
    : m_version(std::move(version)),
      m_byteLimit(kMaxBytesPerCodeUnit * static_cast<std::size_t>(m_version.size())) {}

bool VersionReply::append(std::string_view bytes) {
    // After a NUL the rest of the body is still read to its end, but not
    // kept: a reply that breaks off is a failed check all the same.
    for (const char byte : bytes) {
        if (m_ended || m_tooLong)
            break;
        if (byte == '\r' || byte == '\n')
            continue;
        if (byte == '\0') {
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

QString VersionReply::text() const {
    return platform::fromLocaleEncoding(m_kept);
}

bool VersionReply::matches() const {
    return !m_tooLong && text() == m_version;
}
