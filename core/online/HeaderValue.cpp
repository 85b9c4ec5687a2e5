/*
 * Copies the UTF-8 bytes but skips C0 controls and DEL, and skips a C2 byte together with the byte
 * after it when that byte is 80..9F; all other bytes pass through unchanged.
 */
#include "core/online/HeaderValue.h"

namespace tapdeck {

std::string headerValue(std::string_view utf8) {
    std::string value;
    value.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        if (byte < 0x20 || byte == 0x7F)
            continue;
        // U+0080..U+009F are C2 80..C2 9F in UTF-8.
        if (byte == 0xC2 && i + 1 < utf8.size()) {
            const auto next = static_cast<unsigned char>(utf8[i + 1]);
            if (next >= 0x80 && next <= 0x9F) {
                ++i;
                continue;
            }
        }
        value += static_cast<char>(byte);
    }
    return value;
}

} // namespace tapdeck
