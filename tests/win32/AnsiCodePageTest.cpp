// The ANSI code page as the narrow encoding: Korean text both ways in code
// page 949, and strict in both directions.

#include "platform/win32/AnsiCodePage.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace tapdeck::win32::test {
namespace {

constexpr unsigned kKorean = 949;

TEST(AnsiCodePage, KoreanRoundTripsInCodePage949) {
    const AnsiCodePage encoding(kKorean);
    struct Case {
        Text text;
        std::string bytes;
    };
    const Case cases[] = {
        {u"한글", "\xC7\xD1\xB1\xDB"},
        {u"emulator-5554\t기기", "emulator-5554\t\xB1\xE2\xB1\xE2"},
        {u"", ""},
        {Text(u"a\0b", 3), std::string("a\0b", 3)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(encoding.encode(c.text), c.bytes);
        EXPECT_EQ(encoding.decode(c.bytes), c.text);
    }
}

TEST(AnsiCodePage, RefusesWhatIsNotTextInTheCodePage) {
    const AnsiCodePage korean(kKorean);
    // A lead byte that starts nothing, a lead byte at the very end, a lead
    // byte followed by a byte that cannot trail.
    for (const std::string bytes : {"\xFF\x41", "ok\xB0", "\xB0\x05"})
        EXPECT_EQ(korean.decode(bytes), std::nullopt);
    // Thai, an unpaired surrogate, and a character that would fit only
    // "best": none is in code page 949.
    for (const Text& text : {Text(u"ก"), Text(1, char16_t(0xD800)), Text(u"é")})
        EXPECT_EQ(korean.encode(text), std::nullopt);

    const AnsiCodePage utf8(CP_UTF8);
    EXPECT_EQ(utf8.decode("\xC0\x80"), std::nullopt);
    EXPECT_EQ(utf8.encode(Text(1, char16_t(0xDC00))), std::nullopt);
    EXPECT_EQ(utf8.encode(u"한글"), "\xED\x95\x9C\xEA\xB8\x80");
}

TEST(AnsiCodePage, DefaultsToTheSystemsCodePage) {
    if (GetACP() != kKorean)
        GTEST_SKIP() << "needs the Korean ANSI code page (tools/lib/wine.sh sets it up)";
    const AnsiCodePage system;
    EXPECT_EQ(system.decode("\xC7\xD1"), u"한");
    EXPECT_EQ(system.encode(u"ก"), std::nullopt);
}

} // namespace
} // namespace tapdeck::win32::test
