// Field text to a coordinate, the way the C run time's _wtoi reads it.

#include "platform/Wtoi.h"

#include <gtest/gtest.h>

namespace {

TEST(WtoiTest, ReadsLeadingNumberAndClampsTo32Bits) {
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
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        EXPECT_EQ(platform::wtoi(text), c.value) << '"' << text.toStdString() << '"';
    }
}

} // namespace
