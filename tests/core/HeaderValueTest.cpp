// Text bound for a request header keeps everything but control characters,
// which would end the header line and start another.

#include "core/online/HeaderValue.h"

#include <gtest/gtest.h>

#include <string>

namespace tapdeck {
namespace {

TEST(HeaderValue, LeavesOutControlCharactersOnly) {
    struct Case {
        std::string given, sent;
    };
    const Case cases[] = {
        {"Tapdeck", "Tapdeck"},
        {"탭덱 1", "탭덱 1"},
        {"Tapdeck\r\nX-Injected: 1", "TapdeckX-Injected: 1"},
        {std::string("a\0b\tc\x7F"
                     "d",
                     7),
         "abcd"},
        {"a\xC2\x85"
         "b\xC2\x9F"
         "c",
         "abc"},                                  // NEL and another C1 control
        {"\xC2\xA0\xC3\xA9", "\xC2\xA0\xC3\xA9"}, // a no-break space and é stay
        {"cut\xC2", "cut\xC2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(headerValue(c.given), c.sent) << testing::PrintToString(c.given);
}

} // namespace
} // namespace tapdeck
