#pragma once
// Text that goes into an HTTP request header, such as the application title
// as user agent: a line end or other control character in it would end the
// header and start another, so those are left out.

#include <string>
#include <string_view>

namespace tapdeck {

// utf8 without its control characters (C0, DEL and, as UTF-8, C1).
[[nodiscard]] std::string headerValue(std::string_view utf8);

} // namespace tapdeck
