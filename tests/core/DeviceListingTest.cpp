// adb's device listing: which output is a listing, which lines offer a
// serial, and how lines are split however the bytes arrive.

#include "core/adb/DeviceListing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tapdeck {
namespace {

using namespace std::string_literals;
using Serials = std::vector<Text>;

struct ListingCase {
    const char* name;
    std::string bytes;
    Serials serials;
};

std::vector<ListingCase> listingCases() {
    const std::string longSerial(1 << 20, 'x');
    return {
        {"two devices, empty last line",
         "emulator-5554\tdevice\n127.0.0.1:5555\tdevice\n\n",
         {u"emulator-5554", u"127.0.0.1:5555"}},
        {"no instances", "", {}},
        {"other states, letter case, trailing blank",
         "a\toffline\nb\tDevice\nc\tDEVICE\nd\tdevice \ne\tunauthorized\nf\tdevice\n",
         {u"f"}},
        {"state in the first field", "device\tx\ndevice\n", {}},
        {"three fields", "emulator-5554\tdevice\tproduct:sdk model:x\n", {u"emulator-5554"}},
        {"serial listed twice", "a\tdevice\nb\tdevice\na\tdevice\n", {u"a", u"b", u"a"}},
        {"blank inside the serial", "with blank\tdevice\n", {u"with blank"}},
        {"CRLF line ends", "a\tdevice\r\nb\tdevice\r\n", {u"a", u"b"}},
        {"no final LF", "a\tdevice\nb\tdevice", {u"a", u"b"}},
        {"CR without LF stays in the line", "a\tdevice\rb\tdevice\nc\tdevice\r", {}},
        {"two CRs, one dropped", "a\tdevice\r\r\n", {}},
        {"1 MB line",
         longSerial + "\tdevice\nafter\tdevice\n",
         {Text(longSerial.begin(), longSerial.end()), u"after"}},
        {"Korean in UTF-8", "갤럭시-5554\tdevice\n", {u"갤럭시-5554"}},
        {"invalid UTF-8 line skipped",
         "\xFF\xFE"
         "ab\tdevice\nok\tdevice\n",
         {u"ok"}},
        {"UTF-8 sequence cut off by the TAB", "a\xEA\xB0\tdevice\nok\tdevice\n", {u"ok"}},
        {"NUL in the serial or the state skipped",
         "a\0b\tdevice\nc\tdevice\0\nd\tdevice\n"s,
         {u"d"}},
        {"empty first field skipped", "\tdevice\nok\tdevice\n", {u"ok"}},
    };
}

// The cases' bytes follow adb's head line.
TEST(DeviceListing, OffersTheSerialOfEachLineInStateDevice) {
    const Utf8Encoding encoding;
    for (const ListingCase& c : listingCases()) {
        SCOPED_TRACE(c.name);
        const DeviceListing listing =
            parseDeviceListing("List of devices attached\n" + c.bytes, encoding);
        EXPECT_TRUE(listing.recognised);
        EXPECT_EQ(listing.serials, c.serials);
    }
}

// Output without the head line is no listing, whatever it holds; what adb
// says before the head (starting its server) is not an instance.
TEST(DeviceListing, IsRecognisedByItsHeadLineOnly) {
    const std::string utf16Head("L\0i\0s\0t\0 \0o\0f\0\n\0"s);
    struct Case {
        const char* name;
        std::string bytes;
        bool recognised;
        Serials serials;
    };
    const Case cases[] = {
        {"nothing at all", "", false, {}},
        {"head only, no line end", "List of devices attached", true, {}},
        {"head with a trailing blank, CRLF",
         "List of devices attached \r\na\tdevice\r\n",
         true,
         {u"a"}},
        {"server notes before the head",
         "* daemon not running; starting now at tcp:5037\n* daemon started successfully\n"
         "List of devices attached\na\tdevice\n",
         true,
         {u"a"}},
        {"instance lines without a head", "a\tdevice\nb\tdevice\n", false, {}},
        {"some other text", "error: protocol fault\n", false, {}},
        {"UTF-16", utf16Head + "a\0\t\0d\0e\0v\0i\0c\0e\0\n\0"s, false, {}},
        {"head in another case", "list of devices attached\na\tdevice\n", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DeviceListing listing = parseDeviceListing(c.bytes, Utf8Encoding());
        EXPECT_EQ(listing.recognised, c.recognised);
        EXPECT_EQ(listing.serials, c.serials);
    }
}

// Instances adb knows in another state are kept apart, for telling the user
// why they are not in the list.
TEST(DeviceListing, KeepsInstancesInOtherStatesApart) {
    const DeviceListing listing =
        parseDeviceListing("List of devices attached\n"
                           "emulator-5554\tdevice\n"
                           "emulator-5556\toffline\n"
                           "R58M\tunauthorized\n"
                           "0123\tno permissions (user in plugdev group); see [http://127.0.0.1/]\n"
                           "갤럭시\trecovery\tproduct:x\n"
                           "lonely\n"
                           "\toffline\n"
                           "\n",
                           Utf8Encoding());
    EXPECT_EQ(listing.serials, Serials{u"emulator-5554"});
    EXPECT_EQ(listing.notReady,
              (std::vector<NotReadyInstance>{
                  {u"emulator-5556", u"offline"},
                  {u"R58M", u"unauthorized"},
                  {u"0123", u"no permissions (user in plugdev group); see [http://127.0.0.1/]"},
                  {u"갤럭시", u"recovery"}}));
}

// A narrow encoding like a code page with best-fit mapping: bytes above
// 0x7F read as '?', which encodes back to a different byte.
class BestFitEncoding final : public NarrowEncoding {
public:
    [[nodiscard]] std::optional<Text> decode(std::string_view bytes) const override {
        Text text;
        for (const char byte : bytes)
            text += static_cast<unsigned char>(byte) < 0x80 ? static_cast<char16_t>(byte) : u'?';
        return text;
    }
    [[nodiscard]] std::optional<std::string> encode(TextView text) const override {
        return std::string(text.begin(), text.end());
    }
};

// Such a serial would reach adb and the clipboard changed, so it is not
// offered at all.
TEST(DeviceListing, SerialThatDoesNotEncodeBackToItsBytesIsSkipped) {
    EXPECT_EQ(
        parseDeviceListing("List of devices attached\nok\tdevice\nx\xA9y\tdevice\nx?y\tdevice\n",
                           BestFitEncoding())
            .serials,
        (Serials{u"ok", u"x?y"}));
}

// Ready instances that no command could name are told with the others that
// are not ready, their bytes readable, never dropped without a word; a serial
// holding a CR is offered as adb listed it.
TEST(DeviceListing, UnusableReadySerialsAreToldAndControlCharactersKept) {
    constexpr char kBytes[] = "List of devices attached\n\tdevice\nbad\xFF\xFEname\tdevice\n"
                              "nul\0x\tdevice\ncr\rin\tdevice\nback\\slash\tdevice\n";
    const DeviceListing listing =
        parseDeviceListing(std::string_view(kBytes, sizeof kBytes - 1), Utf8Encoding());
    EXPECT_EQ(listing.serials, (Serials{u"cr\rin", u"back\\slash"}));
    EXPECT_EQ(listing.notReady,
              (std::vector<NotReadyInstance>{
                  {u"", u"device"}, {u"bad\\xff\\xfename", u"device"}, {u"nul\\x00x", u"device"}}));
}

std::vector<std::string> splitLines(const std::string& bytes, std::size_t pieceSize) {
    std::vector<std::string> lines;
    const auto take = [&lines](std::string_view line) { lines.emplace_back(line); };
    ListingLineSplitter splitter;
    for (std::size_t at = 0; at < bytes.size(); at += pieceSize)
        splitter.feed(std::string_view(bytes).substr(at, pieceSize), take);
    splitter.finish(take);
    return lines;
}

TEST(ListingLineSplitter, GivesTheSameLinesWhereverThePiecesBreak) {
    struct Case {
        std::string bytes;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"", {}},
        {"\n", {""}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb", {"a", "b"}},
        {"a\r", {"a\r"}},
        {"a\rb\r\r\n\n", {"a\rb\r", ""}},
        {"\r\n\r\nlast\r\n", {"", "", "last"}},
    };
    for (const Case& c : cases) {
        for (std::size_t piece = 1; piece <= c.bytes.size() + 1; ++piece) {
            SCOPED_TRACE(testing::PrintToString(c.bytes) + " in pieces of " +
                         std::to_string(piece));
            EXPECT_EQ(splitLines(c.bytes, piece), c.lines);
        }
    }
    for (const ListingCase& c : listingCases()) {
        SCOPED_TRACE(c.name);
        const auto whole = splitLines(c.bytes, c.bytes.size() + 1);
        for (const std::size_t piece : {1, 2, 3, 7, 4096})
            EXPECT_EQ(splitLines(c.bytes, piece), whole) << "pieces of " << piece;
    }
}

} // namespace
} // namespace tapdeck
