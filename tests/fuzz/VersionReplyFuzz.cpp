// Feeds arbitrary reply bodies, cut into arbitrary pieces, through the
// version reply handling, checking that memory stays bounded and that a
// match means the same text.

#include "core/online/VersionReply.h"

#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    if (size == 0)
        return 0;
    // The first byte picks the piece size, as a server's writes would.
    const size_t piece = 1 + data[0] % 16;
    const std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);
    const tapdeck::Utf8Encoding encoding;
    tapdeck::VersionReply reply(u"1.0.0", encoding);
    for (size_t at = 0; at < body.size(); at += piece) {
        if (!reply.append(body.substr(at, piece)))
            break;
        if (reply.keptBytes() > reply.byteLimit())
            std::abort();
    }
    // The same answer worked out plainly: line ends dropped, cut at the first
    // NUL; in UTF-8 only the very bytes "1.0.0" decode to the version.
    std::string plain;
    for (const char c : body) {
        if (c == '\0')
            break;
        if (c != '\r' && c != '\n')
            plain += c;
    }
    if (reply.matches() != (plain == "1.0.0"))
        std::abort();
    return 0;
}
