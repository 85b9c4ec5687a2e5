// The start-up version check: the one request it makes, what it makes of
// each reply, and how little of a long reply it keeps.

#include "core/online/VersionCheck.h"
#include "core/online/VersionReply.h"

#include "fixtures/Fakes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tapdeck {
namespace {

using namespace std::string_literals;
using fakes::EventLog;
using fakes::FakeHttpClient;

// Every reply body is compared against kVersion, and the first test checks the parts of kEndpoint.
constexpr char16_t kVersion[] = u"1.0.0";
constexpr char16_t kEndpoint[] = u"http://127.0.0.1:8765/version_tapdeck.php";

// The same table drives the VersionReply chunk test. There, Current means matches() and anything
// but NoAnswer means namesAVersion().
struct BodyCase {
    const char* name;
    std::string body;
    VersionStatus status;
};

constexpr auto kCurrent = VersionStatus::Current;
constexpr auto kNotCurrent = VersionStatus::NotCurrent;
constexpr auto kNoAnswer = VersionStatus::NoAnswer;

// Line ends anywhere are dropped and bytes after the first NUL are ignored. Any other extra byte
// (a blank, a byte-order mark, a cut UTF-8 sequence) gives NoAnswer. Another well-formed version
// gives NotCurrent. The s suffix keeps embedded NULs that a plain literal would end at.
const BodyCase kBodies[] = {
    {"exact", "1.0.0", kCurrent},
    {"CRLF after", "1.0.0\r\n", kCurrent},
    {"LF after", "1.0.0\n", kCurrent},
    {"split over two lines", "1.0\n.0", kCurrent},
    {"line ends everywhere", "\r\n1.\r0\n.0\n\n", kCurrent},
    {"NUL then more", "1.0.0\0junk 2.0"s, kCurrent},
    {"higher", "1.0.1", kNotCurrent},
    {"lower", "0.9.0", kNotCurrent},
    {"longer", "1.0.00", kNotCurrent},
    {"shorter", "1.0", kNotCurrent},
    {"with a suffix", "1.1.0-beta+2", kNotCurrent},
    {"another version, NUL then more", "1.0.1\0junk"s, kNotCurrent},
    {"blank after", "1.0.0 ", kNoAnswer},
    {"UTF-8 byte-order mark first",
     "\xEF\xBB\xBF"
     "1.0.0",
     kNoAnswer},
    {"unfinished character after", "1.0.0\xE2\x82", kNoAnswer},
    {"empty", "", kNoAnswer},
    {"NUL first", "\0001.0.0"s, kNoAnswer},
    {"an error page", "<html>", kNoAnswer},
    {"a word", "error", kNoAnswer},
};

class VersionCheck : public ::testing::Test {
protected:
    VersionStatus check(TextView endpoint = kEndpoint) {
        // Each call goes through the fixture's own fake client, so requests and byte counts add up
        // across calls within one test.
        return checkVersion(m_http, endpoint, kVersion, m_encoding);
    }

    EventLog m_log;
    // m_http is declared after m_log, so the log is built before the fake takes a reference to it.
    FakeHttpClient m_http{m_log};
    Utf8Encoding m_encoding;
};

TEST_F(VersionCheck, RequestIsABarePostToTheEndpoint) {
    m_http.reply.body = {"1.0.0"};
    EXPECT_EQ(check(), VersionStatus::Current);
    // This address covers a bracketed IPv6 host with a port, a query that is kept and a fragment
    // that is dropped.
    EXPECT_EQ(check(u"http://[::1]:8080/v?x=1#part"), VersionStatus::Current);

    ASSERT_EQ(m_http.requests.size(), 2u);
    const HttpPost& request = m_http.requests[0];
    EXPECT_EQ(request.host, "127.0.0.1");
    EXPECT_EQ(request.port, 8765);
    EXPECT_EQ(request.path, "/version_tapdeck.php");
    // The only header sent is the form content type, and the body sent is empty.
    EXPECT_EQ(request.headerLines,
              std::vector<std::string>{"Content-Type: application/x-www-form-urlencoded"});
    EXPECT_EQ(request.body, "");
    EXPECT_EQ(m_http.requests[1].host, "[::1]");
    EXPECT_EQ(m_http.requests[1].port, 8080);
    EXPECT_EQ(m_http.requests[1].path, "/v?x=1");
}

// Only a body that names a version can say the program is out of date.
TEST_F(VersionCheck, BodyMustBeTheVersionApartFromLineEndsAndWhatFollowsNul) {
    for (const BodyCase& c : kBodies) {
        SCOPED_TRACE(c.name);
        m_http.reply.body = {c.body};
        EXPECT_EQ(check(), c.status);
    }
}

// Without a whole 200 reply nothing is known of the version.
TEST_F(VersionCheck, AnythingButAWhole200ReplyIsNoAnswer) {
    struct Case {
        const char* name;
        int status;
        HttpOutcome outcome;
        bool bodyRead;
    };
    const Case cases[] = {
        {"404", 404, HttpOutcome::Completed, false},
        {"500", 500, HttpOutcome::Completed, false},
        {"transfer failed after the body", 200, HttpOutcome::Failed, true},
        {"no status line", 0, HttpOutcome::Failed, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fields set here are status, body pieces, endless off and how the transfer ends. The
        // byte count is reset because the fake persists across the cases.
        m_http.reply = {c.status, {"1.0.0"}, false, c.outcome};
        m_http.bodyBytesHandedOver = 0;
        // With status 0 the fake fails before onStatus. With 200 then Failed the body is read, yet
        // the result is still NoAnswer.
        EXPECT_EQ(check(), VersionStatus::NoAnswer);
        // An error reply is not read at all.
        EXPECT_EQ(m_http.bodyBytesHandedOver > 0, c.bodyRead);
    }
    // Every case, failing or not, sends exactly one request.
    EXPECT_EQ(m_http.requests.size(), std::size(cases));
}

TEST_F(VersionCheck, AddressThatIsNotHttpIsNotCheckedAtAll) {
    // The addresses cover a non-http scheme, a missing scheme, a missing host, a port over 16 bits
    // and the empty text. Each must be refused before anything is sent.
    const Text addresses[] = {
        u"https://127.0.0.1:8765/version_tapdeck.php", u"ftp://127.0.0.1:8765/version_tapdeck.php",
        u"127.0.0.1:8765/version_tapdeck.php",         u"http://",
        u"http://127.0.0.1:99999/version_tapdeck.php", u"",
    };
    m_http.reply.body = {"1.0.0"};
    for (const Text& address : addresses)
        EXPECT_EQ(check(address), VersionStatus::NotCheckable) << testing::PrintToString(address);
    EXPECT_TRUE(m_http.requests.empty());
}

TEST_F(VersionCheck, EndlessBodyIsStoppedByTheHandlerSoonAfterTheLimit) {
    m_http.reply.body = {"1.0.0"};
    // The fake repeats the five-byte piece until the handler refuses one or kEndlessCap is
    // reached.
    m_http.reply.endless = true;

    EXPECT_EQ(check(), VersionStatus::NoAnswer);

    const std::size_t limit = VersionReply(kVersion, m_encoding).byteLimit();
    // The fake counts a piece before handing it to onBody, so the refused piece's five bytes are
    // counted too. That is the +5 of slack.
    EXPECT_LE(m_http.bodyBytesHandedOver, limit + 5) << "read on past the limit";
}

TEST(VersionReply, ChunkBoundariesDoNotMatter) {
    const Utf8Encoding encoding;
    for (const BodyCase& c : kBodies) {
        // cut runs from 0 to size inclusive, so an empty first or second append is tried as well.
        for (std::size_t cut = 0; cut <= c.body.size(); ++cut) {
            SCOPED_TRACE(std::string(c.name) + " cut at " + std::to_string(cut));
            VersionReply reply(kVersion, encoding);
            reply.append(std::string_view(c.body).substr(0, cut));
            reply.append(std::string_view(c.body).substr(cut));
            EXPECT_EQ(reply.matches(), c.status == kCurrent);
            EXPECT_EQ(reply.namesAVersion(), c.status != kNoAnswer);
        }
    }
}

TEST(VersionReply, KeepsNoMoreThanItsLimitAndThenAsksToStop) {
    const Utf8Encoding encoding;
    VersionReply reply(kVersion, encoding);
    // The bounds guarantee that "1.0.0" fits and that the loop below ends well before its 4096
    // guard.
    ASSERT_GE(reply.byteLimit(), 5u);
    ASSERT_LE(reply.byteLimit(), 64u);
    std::size_t accepted = 0;
    while (accepted < 4096 && reply.append("1"))
        ++accepted;
    EXPECT_EQ(accepted, reply.byteLimit()) << "the byte past the limit is refused";
    EXPECT_EQ(reply.keptBytes(), reply.byteLimit());
    EXPECT_FALSE(reply.matches());
    // Once over the limit, even an empty append or a line end is still refused.
    EXPECT_FALSE(reply.append("")) << "stays too long";
    EXPECT_FALSE(reply.append("\n"));
}

TEST(VersionReply, LineEndsAndBytesAfterNulAreReadButNeverKept) {
    const Utf8Encoding encoding;
    VersionReply reply(kVersion, encoding);
    const std::string lineEnds(1 << 16, '\n');
    // 65536 line ends are accepted because they are not kept. The 65536 bytes after the NUL are
    // read and dropped, so only the five version bytes count.
    EXPECT_TRUE(reply.append(lineEnds));
    EXPECT_TRUE(reply.append("1.0.0"s + '\0'));
    EXPECT_TRUE(reply.append(std::string(1 << 16, 'x')));
    EXPECT_EQ(reply.keptBytes(), 5u);
    EXPECT_TRUE(reply.matches());
}

// A version of wide characters still fits its own limit.
TEST(VersionReply, LimitLeavesRoomForWideCharacters) {
    const Utf8Encoding encoding;
    // The first version holds a blank that belongs to it, and the second is one character outside
    // the Basic Multilingual Plane. That is two UTF-16 units but four UTF-8 bytes.
    for (const Text& version : {Text(u"버전 일"), Text(u"\U0001D7D9")}) {
        VersionReply reply(version, encoding);
        EXPECT_TRUE(reply.append(*encodeUtf8(version)));
        EXPECT_TRUE(reply.matches());
    }
}

} // namespace
} // namespace tapdeck
