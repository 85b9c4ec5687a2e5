#pragma once
// Splitting an absolute address into what an HTTP request needs.

#include "core/text/Text.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tapdeck {

struct UrlParts {
    std::string scheme;     // lower case
    std::string host;       // a name or address; an IPv6 address keeps its brackets
    std::uint16_t port = 0; // the scheme's usual port when the address names none
    std::string path;       // path and query, "/" at least
    [[nodiscard]] bool isHttp() const { return scheme == "http"; }
};

// nullopt when text is not an absolute address "scheme://host[:port][/path]"
// in ASCII.
[[nodiscard]] std::optional<UrlParts> parseUrl(TextView text);

} // namespace tapdeck
