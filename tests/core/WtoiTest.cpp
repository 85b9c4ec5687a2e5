// Field text to a coordinate, the way the C run time's _wtoi reads it.

#include "core/text/Wtoi.h"

#include <gtest/gtest.h>

namespace tapdeck {
namespace {

TEST(Wtoi, ReadsLeadingNumberAndClampsTo32Bits) {
    struct Case {
        const char16_t* text;
        std::int32_t value;
    };
    const Case cases[] = {
        {u"", 0},
        {u"12ab", 12},
        {u"  -7", -7},
        {u"+5", 5},
        {u"2147483647", 2147483647},
        {u"2147483648", 2147483647},
        {u"-2147483648", -2147483647 - 1},
        {u"-99999999999", -2147483647 - 1},
        {u"99999999999999999999999", 2147483647},
        {u"abc", 0},
        {u"- 5", 0},
        {u"\t\n 42 7", 42},
        {u"４２", 0}, // full-width digits are not digits to the C run time
    };
    for (const Case& c : cases)
        EXPECT_EQ(wtoi(c.text), c.value) << "case " << (&c - cases);
}

} // namespace
} // namespace tapdeck
