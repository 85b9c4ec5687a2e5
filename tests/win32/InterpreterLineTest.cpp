// The listing's line for the command interpreter. That the interpreter and
// the tool read it back whole is tested through cmd.exe itself in
// ToolRunnerWin32Test; this is the line's form and what it refuses.

#include "platform/win32/InterpreterLine.h"

#include <gtest/gtest.h>

namespace tapdeck::win32::test {
namespace {

TEST(InterpreterLine, QuotesWhatTheInterpreterWouldActOn) {
    EXPECT_EQ(interpreterLine({u"adb.exe", u"devices"}, u"result.txt"),
              u"cmd.exe /d /v:off /s /c \"adb.exe devices > \"result.txt\"\"");
    // Backslashes stay as they are, but before the closing quote.
    EXPECT_EQ(interpreterLine({u"adb.exe", u"a&b", u"", u"dir\\", u"my dir\\"}, u"x y.txt"),
              u"cmd.exe /d /v:off /s /c \"adb.exe \"a&b\" \"\" dir\\ \"my dir\\\\\" > "
              u"\"x y.txt\"\"");
}

TEST(InterpreterLine, RefusesWhatQuotesCannotProtect) {
    const std::vector<Text> devices{u"adb.exe", u"devices"};
    EXPECT_EQ(interpreterLine(devices, u"%TEMP%\\result.txt"), std::nullopt);
    EXPECT_EQ(interpreterLine(devices, u"re\"sult.txt"), std::nullopt);
    EXPECT_EQ(interpreterLine(devices, u""), std::nullopt);
    EXPECT_EQ(interpreterLine({u"adb.exe", u"%PATH%"}, u"result.txt"), std::nullopt);
    EXPECT_EQ(interpreterLine({u"adb.exe", u"line\nbreak"}, u"result.txt"), std::nullopt);
    EXPECT_EQ(interpreterLine({u"adb.exe", u"say \"hi\""}, u"result.txt"), std::nullopt);
}

} // namespace
} // namespace tapdeck::win32::test
