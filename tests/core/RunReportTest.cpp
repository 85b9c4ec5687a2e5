// What the user is told about an adb run: nothing when it worked, one line
// in Korean when it did not.

#include "core/ui/RunReport.h"
#include "core/dialogs/Strings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace tapdeck {
namespace {

TEST(RunReport, SuccessIsSilentAndEachFailureIsSaid) {
    struct Case {
        const char* name;
        RunResult result;
        std::optional<Text> text;
    };
    // Finishing with exit code 0 is silent even when the error stream carries text. A failed exit
    // with an error line shows that line after "adb 오류:". With no line, the exit code is given, a
    // negative one as it is. The byte 0xFF is invalid in UTF-8 and becomes U+FFFD, and the rest of
    // the line survives.
    const Case cases[] = {
        {"exit 0", {RunOutcome::Finished, 0, {}}, std::nullopt},
        {"exit 0 with a warning on the error stream",
         {RunOutcome::Finished, 0, "* daemon started successfully"},
         std::nullopt},
        {"no adb",
         {RunOutcome::ToolNotFound, 0, {}},
         u"adb를 찾을 수 없습니다.\nadb.exe를 작업 폴더에 두거나 adb를 설치하세요."},
        {"not started", {RunOutcome::NotStarted, 0, {}}, u"adb를 실행할 수 없습니다."},
        {"time limit",
         {RunOutcome::TimedOut, 0, {}},
         u"adb가 제한 시간 안에 끝나지 않아 중지했습니다."},
        {"output too large",
         {RunOutcome::OutputTooLarge, 0, {}},
         u"adb의 출력이 너무 커서 읽지 않았습니다."},
        {"output file not made",
         {RunOutcome::OutputNotWritable, 0, {}},
         u"adb의 출력을 파일에 쓸 수 없습니다."},
        {"error line",
         {RunOutcome::Finished, 1, "error: protocol fault"},
         u"adb 오류: error: protocol fault"},
        {"Korean error line", {RunOutcome::Finished, 1, "장치 없음"}, u"adb 오류: 장치 없음"},
        {"error line not in the encoding",
         {RunOutcome::Finished, 1,
          "bad \xFF"
          "byte"},
         u"adb 오류: bad \uFFFDbyte"},
        {"exit code only",
         {RunOutcome::Finished, 255, {}},
         u"adb가 오류로 끝났습니다. (종료 코드 255)"},
        {"negative exit code",
         {RunOutcome::Finished, -1, {}},
         u"adb가 오류로 끝났습니다. (종료 코드 -1)"},
    };
    // UTF-8 is the narrow encoding for every case here; the Korean and 0xFF cases depend on it.
    const Utf8Encoding encoding;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(runFailureText(c.result, encoding), c.text);
    }
}

// A single-byte code page, as the Windows backend's narrow encoding can be.
class Latin1Encoding final : public NarrowEncoding {
public:
    [[nodiscard]] std::optional<Text> decode(std::string_view bytes) const override {
        Text text;
        // Each byte becomes the UTF-16 code unit of the same value, which is how Latin-1 maps onto
        // Unicode.
        for (const char byte : bytes)
            text += static_cast<char16_t>(static_cast<unsigned char>(byte));
        return text;
    }
    [[nodiscard]] std::optional<std::string> encode(TextView) const override {
        return std::nullopt;
    }
};

TEST(RunReport, ErrorLineIsReadInTheNarrowEncoding) {
    const RunResult result{RunOutcome::Finished, 1, "caf\xE9"};
    // 0xE9 is é in Latin-1, while read as UTF-8 it would be an invalid byte. So the expected é
    // shows that the given encoding was used.
    EXPECT_EQ(runFailureText(result, Latin1Encoding()), u"adb 오류: café");
}

// The troubles users meet most are explained in Korean above adb's own line,
// recognised from the whole error stream (adb's last line is not always the
// telling one).
TEST(RunReport, CommonAdbTroublesAreExplainedAboveAdbsLine) {
    struct Case {
        const char* name;
        std::string errorText;
        const char16_t* explanation; // nullptr: adb's line alone
    };
    // Each error text ends in a newline. In the unauthorized case adb's advice follows the telling
    // line, and in the no-server case the daemon messages come before the final line, so the
    // explanation must come from the stream as a whole.
    const Case cases[] = {
        {"offline", "error: device offline\n", strings::kAdbDeviceOffline},
        {"unauthorized, with adb's advice after it",
         "error: device unauthorized.\nThis adb server's $ADB_VENDOR_KEYS is not set\n"
         "Try 'adb kill-server' if that seems wrong.\n"
         "Otherwise check for a confirmation dialog on your device.\n",
         strings::kAdbDeviceUnauthorized},
        {"not found", "error: device 'emulator-5560' not found\n", strings::kAdbDeviceNotFound},
        {"none at all", "error: no devices/emulators found\n", strings::kAdbNoDevices},
        {"more than one", "error: more than one device/emulator\n", strings::kAdbMoreThanOneDevice},
        {"no server",
         "* daemon not running; starting now at tcp:5037\n"
         "could not read ok from ADB Server\n* failed to start daemon\n"
         "adb: cannot connect to daemon\n",
         strings::kAdbNoServer},
        {"anything else", "error: closed\n", nullptr},
    };
    const Utf8Encoding encoding;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunResult result{RunOutcome::Finished, 1, {}, {}, c.errorText};
        // The error line is made the way the expected text needs it. The final newline is dropped,
        // then the text after the last remaining newline is kept. When no newline remains, rfind
        // gives npos, npos + 1 wraps to 0, and the whole text is kept.
        result.errorLine = c.errorText.substr(0, c.errorText.size() - 1);
        result.errorLine = result.errorLine.substr(result.errorLine.rfind('\n') + 1);
        const Text adbLine = u"adb 오류: " + decodeUtf8Lossy(result.errorLine);
        // An explanation comes first, with a blank line between it and adb's line.
        const Text expected = c.explanation ? Text(c.explanation) + u"\n\n" + adbLine : adbLine;
        EXPECT_EQ(runFailureText(result, encoding), expected);
    }
}

// Without adb, the box names every place that was looked at, in order.
TEST(RunReport, MissingAdbNamesWhereItWasLookedFor) {
    RunResult result{RunOutcome::ToolNotFound, 0, {}};
    // The places follow a blank line and a heading, one to a line, in the order given.
    result.placesSearched = {u"/work/adb.exe", u"/opt/tapdeck/adb.exe", u"/usr/bin/adb"};
    EXPECT_EQ(runFailureText(result, Utf8Encoding()),
              u"adb를 찾을 수 없습니다.\nadb.exe를 작업 폴더에 두거나 adb를 설치하세요.\n\n"
              u"찾아본 곳:\n/work/adb.exe\n/opt/tapdeck/adb.exe\n/usr/bin/adb");
}

} // namespace
} // namespace tapdeck
