// adb's device listing: which lines offer a serial, how lines are split
// however the bytes arrive, and reading result.txt from the working folder.

#include "core/adb/DeviceListing.h"

#include "WorkingFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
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
        {"heading without TAB, two devices, empty last line",
         "List of devices attached\nemulator-5554\tdevice\n127.0.0.1:5555\tdevice\n\n",
         {u"emulator-5554", u"127.0.0.1:5555"}},
        {"empty file", "", {}},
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

TEST(DeviceListing, OffersTheSerialOfEachLineInStateDevice) {
    const Utf8Encoding encoding;
    for (const ListingCase& c : listingCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parseDeviceListing(c.bytes, encoding), c.serials);
    }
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
    EXPECT_EQ(parseDeviceListing("ok\tdevice\nx\xA9y\tdevice\nx?y\tdevice\n", BestFitEncoding()),
              (Serials{u"ok", u"x?y"}));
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

TEST(DeviceListing, ReadsAWholeFileAcrossItsReadChunks) {
    const WorkingFolder folder;
    // The CR of the first line is the last byte of the reader's first 64 KiB
    // and its LF the first of the next.
    const std::string first(65536 - 8, 'x');
    folder.write("result.txt", first + "\tdevice\r\nnext\tdevice\r\nlast\tdevice");

    const DeviceListing listing = readDeviceListing("result.txt", Utf8Encoding());

    EXPECT_EQ(listing.problem, FileProblem::None);
    EXPECT_EQ(listing.serials, (Serials{Text(first.begin(), first.end()), u"next", u"last"}));
}

TEST(DeviceListing, FileThatIsMissingOrNotAFileIsAProblemWithNoSerials) {
    const WorkingFolder folder;
    const Utf8Encoding encoding;

    const DeviceListing missing = readDeviceListing("result.txt", encoding);
    EXPECT_EQ(missing.problem, FileProblem::NotFound);
    EXPECT_TRUE(missing.serials.empty());

    std::filesystem::create_directory(folder.path() / "result.txt");
    const DeviceListing directory = readDeviceListing("result.txt", encoding);
    EXPECT_EQ(directory.problem, FileProblem::OpenFailed);
    EXPECT_TRUE(directory.serials.empty());
}

TEST(DeviceListing, ProblemTextsNameTheFile) {
    struct Case {
        FileProblem problem;
        Text text;
    };
    const Case cases[] = {
        {FileProblem::NotFound, u"result.txt을(를) 찾을 수 없습니다."},
        {FileProblem::AccessDenied, u"result.txt 액세스가 거부되었습니다."},
        {FileProblem::OpenFailed, u"result.txt을(를) 열 수 없습니다."},
        {FileProblem::ReadFailed, u"result.txt을(를) 읽는 중 오류가 발생했습니다."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fileProblemText(c.problem, u"result.txt"), c.text);
}

} // namespace
} // namespace tapdeck
