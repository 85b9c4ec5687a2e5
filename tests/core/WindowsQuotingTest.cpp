// Quoting an argument array into one Windows command line: whatever an
// argument holds, the C run time's splitting gives it back whole.

#include "core/adb/WindowsQuoting.h"

#include "CommandLineSplit.h"

#include <gtest/gtest.h>

#include <vector>

namespace tapdeck {
namespace {

using Words = std::vector<Text>;

TEST(WindowsQuoting, EveryArgumentComesBackWholeFromJoinThenSplit) {
    const Text hostile[] = {
        u"emulator-5554",
        u"with blank",
        u"tab\there",
        u"",
        u"  ",
        u"say \"hi\"",
        u"\"",
        u"\"\"",
        u"a\\\\\"b",       // two backslashes before a quote
        u"\\\"",           // one backslash before a quote
        u"trailing\\\\",   // backslashes at the end, no quotes needed
        u"quoted end\\\\", // ... and where the closing quote follows them
        u"\\",
        u"C:\\dir\\",
        u"\\\\server\\share",
        u"a;touch pwned",
        u"a && touch pwned",
        u"a|b",
        u"%PATH%",
        u"^&^|",
        u"line\nbreak",
        u"갤럭시 탭 에뮬레이터-5554",
    };
    for (const Text& argument : hostile) {
        SCOPED_TRACE(testing::PrintToString(argument));
        // A following argument shows that nothing ran into the next one.
        const Words words{u"adb.exe", argument, u"next"};
        EXPECT_EQ(test::splitCommandLine(joinCommandLine(words)), words);
    }
    Words all{u"adb.exe"};
    all.insert(all.end(), std::begin(hostile), std::end(hostile));
    EXPECT_EQ(test::splitCommandLine(joinCommandLine(all)), all);
}

TEST(WindowsQuoting, QuotesOnlyWhereSplittingWouldChangeTheArgument) {
    struct Case {
        Text argument;
        Text quoted;
    };
    const Case cases[] = {
        {u"emulator-5554", u"emulator-5554"},
        {u"a&&b|c;%PATH%", u"a&&b|c;%PATH%"}, // not the interpreter's business
        {u"C:\\dir\\", u"C:\\dir\\"},         // backslashes without a quote are literal
        {u"", u"\"\""},
        {u"a b", u"\"a b\""},
        {u"a\tb", u"\"a\tb\""},
        {u"a\"b", u"\"a\\\"b\""},
        {u"a\\\"b", u"\"a\\\\\\\"b\""},
        {u"a b\\", u"\"a b\\\\\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(quoteArgument(c.argument), c.quoted) << testing::PrintToString(c.argument);
    EXPECT_EQ(joinCommandLine({u"adb.exe", u"-s", u"a b", u""}), u"adb.exe -s \"a b\" \"\"");
}

TEST(WindowsQuoting, SplitFollowsTheRunTimeRules) {
    struct Case {
        Text line;
        Words words;
    };
    const Case cases[] = {
        {u"", {}},
        {u" \t ", {}},
        {u"  adb.exe   x\t y  ", {u"adb.exe", u"x", u"y"}},
        {u"\"C:\\Program Files\\adb.exe\" -s", {u"C:\\Program Files\\adb.exe", u"-s"}},
        {u"adb.exe a\\\\b", {u"adb.exe", u"a\\\\b"}},
        {u"adb.exe \"a\"\"b\"", {u"adb.exe", u"a\"b"}},
        {u"adb.exe a\"b c\"d e", {u"adb.exe", u"ab cd", u"e"}},
        {u"adb.exe \"unclosed quote", {u"adb.exe", u"unclosed quote"}},
        {u"adb.exe \"\"", {u"adb.exe", u""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(test::splitCommandLine(c.line), c.words) << testing::PrintToString(c.line);
}

} // namespace
} // namespace tapdeck
