// Texts made fit for the user's eyes: long runs broken so that a box wraps,
// serials with control characters shown readably, adb's path without
// needless steps.

#include "core/text/LineBreaks.h"
#include "core/ui/RunReport.h"
#include "core/ui/SerialText.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace tapdeck {
namespace {

TEST(LineBreaks, OnlyRunsLongerThanTheLimitAreBroken) {
    struct Case {
        const char* name;
        Text text;
        Text broken;
    };
    const Case cases[] = {
        {"short words stay", u"가나 다라 마바", u"가나 다라 마바"},
        {"a run of exactly the limit stays", u"abcd efgh", u"abcd efgh"},
        {"a long run is broken every limit", u"abcdefghij", u"abcd\nefgh\nij"},
        {"a line break starts a new run", u"abc\ndefgh", u"abc\ndefg\nh"},
        {"never between a surrogate pair", u"abc\U0001F600d", u"abc\U0001F600\nd"},
        {"empty", u"", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(breakLongRuns(c.text, 4), c.broken);
    }
}

TEST(SerialText, ControlCharactersAreShownAsHexAndTheRestStays) {
    EXPECT_EQ(shownSerial(u"emulator-5554"), u"emulator-5554");
    EXPECT_EQ(shownSerial(u"갤럭시 탭"), u"갤럭시 탭");
    EXPECT_EQ(shownSerial(u"a\rb\nc\td\x7f"), u"a\\x0db\\x0ac\\x09d\\x7f");
    EXPECT_EQ(shownSerial(u"x\u2028y"), u"x\\x2028y");
}

TEST(RunReport, AboutBoxShowsAdbsPathWithoutDotSteps) {
    RunResult version{RunOutcome::Finished, 0, {}, "Android Debug Bridge version 1.0.41\n"};
    version.toolPath = u"/home/user/Tapdeck/./adb.exe";
    // In the system's own separators (Windows writes backslashes).
    const Text clean =
        std::filesystem::path(u"/home/user/Tapdeck/adb.exe").make_preferred().u16string();
    EXPECT_EQ(aboutToolText(version, Utf8Encoding()),
              u"adb: " + clean + u"\nAndroid Debug Bridge version 1.0.41");
}

} // namespace
} // namespace tapdeck
