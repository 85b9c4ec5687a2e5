#pragma once
// The body of the version endpoint's reply, taken in piece by piece and
// compared with the program's version. Line ends do not count, a NUL byte
// ends the text, and a body that has grown too long to be the version is no
// longer kept, so a reply of any length costs little memory.

#include "core/text/NarrowEncoding.h"
#include "core/text/Text.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace tapdeck {

class VersionReply {
public:
    VersionReply(Text version, const NarrowEncoding& encoding);

    // Takes the next bytes of the body. False once the reply can no longer
    // equal the version, so reading further is pointless.
    bool append(std::string_view bytes);

    // The reply equals the version, code unit by code unit.
    [[nodiscard]] bool matches() const;
    // The reply (up to a NUL) looks like a version at all: not too long, a
    // digit first, then only digits, letters and . - _ + (an error page or
    // an empty body does not).
    [[nodiscard]] bool namesAVersion() const;

    [[nodiscard]] std::size_t keptBytes() const { return m_kept.size(); }
    // The most bytes kept before the reply counts as too long.
    [[nodiscard]] std::size_t byteLimit() const { return m_byteLimit; }

private:
    Text m_version;
    const NarrowEncoding& m_encoding;
    std::size_t m_byteLimit;
    std::string m_kept;
    bool m_ended = false;   // a NUL byte has come
    bool m_tooLong = false; // more bytes came than the version can take
};

} // namespace tapdeck
