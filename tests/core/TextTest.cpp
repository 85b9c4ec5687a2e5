// UTF-8 at the program's borders: what counts as text, and what the lossy
// forms make of what does not.

#include "core/text/Text.h"
#include "core/text/NarrowEncoding.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tapdeck {
namespace {

using namespace std::string_literals;

const Text kReplacement = u"\uFFFD";

Text repeated(const Text& text, int times) {
    Text out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

TEST(Utf8, DecodeTakesWellFormedTextOnlyAndLossyReplacesEachBadByte) {
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<Text> strict;
        Text lossy;
    };
    const Case cases[] = {
        {"empty", "", u"", u""},
        {"ASCII with a NUL", "a\0b"s, Text(u"a\0b", 3), Text(u"a\0b", 3)},
        {"Korean", "갤럭시-5554", u"갤럭시-5554", u"갤럭시-5554"},
        {"four bytes to a surrogate pair", "\xF0\x9F\x98\x80", u"\U0001F600", u"\U0001F600"},
        {"first character past 16 bits", "\xF0\x90\x80\x80", u"\U00010000", u"\U00010000"},
        {"highest character", "\xF4\x8F\xBF\xBF", u"\U0010FFFF", u"\U0010FFFF"},
        {"invalid byte",
         "a\xFF"
         "b",
         std::nullopt, u"a\uFFFDb"},
        {"continuation byte alone", "\x80", std::nullopt, kReplacement},
        {"incomplete sequence at the end", "a\xEA\xB0", std::nullopt,
         u"a" + repeated(kReplacement, 2)},
        {"sequence broken by ASCII",
         "\xEA\xB0"
         "a",
         std::nullopt, repeated(kReplacement, 2) + u"a"},
        {"overlong NUL", "\xC0\x80", std::nullopt, repeated(kReplacement, 2)},
        {"overlong three bytes", "\xE0\x80\xAF", std::nullopt, repeated(kReplacement, 3)},
        {"overlong four bytes", "\xF0\x80\x80\xAF", std::nullopt, repeated(kReplacement, 4)},
        {"surrogate", "\xED\xA0\x80", std::nullopt, repeated(kReplacement, 3)},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", std::nullopt, repeated(kReplacement, 4)},
    };
    const Utf8Encoding encoding;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decodeUtf8(c.bytes), c.strict);
        EXPECT_EQ(encoding.decode(c.bytes), c.strict);
        EXPECT_EQ(decodeUtf8Lossy(c.bytes), c.lossy);
    }
}

TEST(Utf8, EncodeRefusesUnpairedSurrogatesAndLossyReplacesThem) {
    struct Case {
        const char* name;
        Text text;
        std::optional<std::string> strict;
        std::string lossy;
    };
    const std::string replacement = "\xEF\xBF\xBD";
    const Case cases[] = {
        {"empty", u"", "", ""},
        {"ASCII with a NUL", Text(u"a\0b", 3), "a\0b"s, "a\0b"s},
        {"Korean", u"갤럭시-5554", "갤럭시-5554", "갤럭시-5554"},
        {"surrogate pair", u"\U0001F600", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"high surrogate at the end", Text{u'a', 0xD800}, std::nullopt, "a" + replacement},
        {"low surrogate alone", Text{0xDC00, u'a'}, std::nullopt, replacement + "a"},
        {"pair in the wrong order", Text{0xDC00, 0xD800}, std::nullopt, replacement + replacement},
        {"high surrogate before a pair", Text{0xD800, 0xD800, 0xDC00}, std::nullopt,
         replacement + "\xF0\x90\x80\x80"},
    };
    const Utf8Encoding encoding;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(encodeUtf8(c.text), c.strict);
        EXPECT_EQ(encoding.encode(c.text), c.strict);
        EXPECT_EQ(encodeUtf8Lossy(c.text), c.lossy);
    }
}

} // namespace
} // namespace tapdeck
