#pragma once
// Where a redirect leads: the Location of a reply, read against the address
// that gave it. Only plain http is followed.

#include "core/text/Text.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tapdeck::win32 {

struct HttpAddress {
    std::string host; // an IPv6 address in brackets
    std::uint16_t port = 80;
    std::string path; // path and query

    friend bool operator==(const HttpAddress&, const HttpAddress&) = default;
};

// nullopt when location leads anywhere but http, or cannot be read.
[[nodiscard]] std::optional<HttpAddress> redirectTarget(const HttpAddress& from, TextView location);

} // namespace tapdeck::win32
