// Where a Location leads, read against the address that gave it.

#include "platform/win32/RedirectTarget.h"

#include <gtest/gtest.h>

namespace tapdeck::win32::test {
namespace {

TEST(RedirectTarget, ReadsLocationsAgainstTheCurrentAddress) {
    const HttpAddress from{"127.0.0.1", 8080, "/api/version.php?x=1"};
    struct Case {
        const char16_t* location;
        std::optional<HttpAddress> expected;
    };
    const Case cases[] = {
        {u"http://other.example:81/new", HttpAddress{"other.example", 81, "/new"}},
        {u"HTTP://other.example", HttpAddress{"other.example", 80, "/"}},
        {u"//[::1]:9/p?q", HttpAddress{"[::1]", 9, "/p?q"}},
        {u"/root", HttpAddress{"127.0.0.1", 8080, "/root"}},
        {u"sibling?y=2", HttpAddress{"127.0.0.1", 8080, "/api/sibling?y=2"}},
        {u"?y=2", HttpAddress{"127.0.0.1", 8080, "/api/version.php?y=2"}},
        {u"https://127.0.0.1/", std::nullopt},
        {u"ftp://127.0.0.1/", std::nullopt},
        {u"javascript:alert(1)", std::nullopt},
        {u"http://user@127.0.0.1/", std::nullopt},
        {u"/with blank", std::nullopt},
        {u"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(encodeUtf8Lossy(c.location));
        EXPECT_EQ(redirectTarget(from, c.location), c.expected);
    }
}

} // namespace
} // namespace tapdeck::win32::test
