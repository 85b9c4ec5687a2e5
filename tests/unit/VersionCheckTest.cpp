// The start-up version check against a scripted loopback server: the request
// it makes, what it makes of each kind of reply, and how it bounds a server
// that misbehaves.

#include "app/TapdeckDlg.h"
#include "online/VersionReply.h"
#include "platform/Http.h"
#include "support/LoopbackHttpServer.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <string>

using testsupport::ClosedPort;
using testsupport::LoopbackHttpServer;
using testsupport::ScriptedReply;
using namespace std::string_literals;

namespace {

// Every scripted server answers this path; any other path goes unanswered unless a test adds it.
const std::string kVersionPath = "/version_tapdeck.php";

// A dialog pointed at base, with its version string filled in as at start.
int checkVersionAt(const QString& base) {
    // Only webHost is set, and InitCommands must run before CheckVersion; in these tests
    // CheckVersion returns 1 for current, 0 for not current and 300 when the address is not
    // checked at all.
    TapdeckDlgOptions options;
    options.webHost = WebHostAddresses::forHost(base);
    CTapdeckDlg dlg(nullptr, options);
    dlg.InitCommands();
    return dlg.CheckVersion();
}

// A reply body and whether the check must find it current.
struct BodyCase {
    const char* name;
    std::string body;
    bool current;
};

// Read together, these bodies show that CR and LF are removed wherever they occur and a NUL ends
// the text, while every other byte, a blank or a byte-order mark included, counts; the "s literals
// keep the inner NULs that a plain char pointer would lose.
const BodyCase kBodies[] = {
    {"exact", "1.0.0", true},
    {"crlf after", "1.0.0\r\n", true},
    {"lf after", "1.0.0\n", true},
    {"split over two lines", "1.0\n.0", true},
    {"line ends everywhere", "\r\n1.\r0\n.0\n\n", true},
    {"nul then junk", "1.0.0\0junk 2.0"s, true},
    {"blank after", "1.0.0 ", false},
    {"byte-order mark before",
     "\xEF\xBB\xBF"
     "1.0.0",
     false},
    {"unfinished character after", "1.0.0\xE2\x82", false},
    {"newer", "1.0.1", false},
    {"older", "0.9.0", false},
    {"longer", "1.0.00", false},
    {"shorter", "1.0", false},
    {"empty", "", false},
    {"nul first",
     "\0"
     "1.0.0"s,
     false},
};

TEST(VersionCheck, RequestIsOneBarePostOverHttp10) {
    LoopbackHttpServer server;
    server.setReply(kVersionPath, ScriptedReply::http(200, "1.0.0"));

    EXPECT_EQ(checkVersionAt(server.baseUrl()), 1);

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& request = requests.front();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, kVersionPath);
    EXPECT_EQ(request.protocol, "HTTP/1.0");
    EXPECT_EQ(request.header("Content-Type"),
              std::vector<std::string>{"application/x-www-form-urlencoded"});
    EXPECT_EQ(request.body, "");
    // The raw request ends at its blank line, so nothing is sent after the headers.
    EXPECT_TRUE(request.raw.ends_with("\r\n\r\n")) << request.raw;
    // The expected User-Agent is the test executable's own base name, read at run time.
    const std::string executable =
        QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName().toStdString();
    EXPECT_EQ(request.header("User-Agent"), std::vector<std::string>{executable});
    EXPECT_TRUE(request.header("Accept").empty()) << "no accept types are asked for";
}

TEST(VersionCheck, BodyIsComparedWithoutLineEndsUpToNul) {
    for (const BodyCase& c : kBodies) {
        SCOPED_TRACE(c.name);
        LoopbackHttpServer server;
        server.setReply(kVersionPath, ScriptedReply::http(200, c.body));
        EXPECT_EQ(checkVersionAt(server.baseUrl()), c.current ? 1 : 0);
    }
}

TEST(VersionCheck, RepliesOtherThanAWhole200AreNotCurrent) {
    struct Case {
        const char* name;
        ScriptedReply reply;
        int expected;
    };
    // A reply counts only with status 200 and a complete body; a chunked body is decoded, while a
    // body shorter than its Content-Length of 20 (only 5 bytes arrive) does not count.
    const Case cases[] = {
        {"404 saying the version", ScriptedReply::http(404, "1.0.0"), 0},
        {"500 saying the version", ScriptedReply::http(500, "1.0.0"), 0},
        {"redirect", ScriptedReply::raw("HTTP/1.0 302 Found\r\nLocation: /elsewhere\r\n\r\n"), 0},
        {"no length, body until close", ScriptedReply::raw("HTTP/1.0 200 OK\r\n\r\n1.0.0"), 1},
        {"chunked",
         ScriptedReply::raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                            "3\r\n1.0\r\n2\r\n.0\r\n0\r\n\r\n"),
         1},
        {"body cut short", ScriptedReply::raw("HTTP/1.0 200 OK\r\nContent-Length: 20\r\n\r\n1.0.0"),
         0},
        {"not HTTP at all", ScriptedReply::raw("1.0.0"), 0},
        {"closed without an answer", ScriptedReply::closeWithoutAnswer(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackHttpServer server;
        server.setReply(kVersionPath, c.reply);
        // /elsewhere also answers "1.0.0", so following the redirect would give a second request
        // and a result of 1; the check must do neither.
        server.setReply("/elsewhere", ScriptedReply::http(200, "1.0.0"));
        EXPECT_EQ(checkVersionAt(server.baseUrl()), c.expected);
        EXPECT_EQ(server.requests().size(), 1u) << "one request, never followed elsewhere";
    }
}

TEST(VersionCheck, ClosedPortIsNotCurrent) {
    const ClosedPort closed;
    EXPECT_EQ(checkVersionAt(closed.baseUrl()), 0);
}

TEST(VersionCheck, AddressesThatAreNotHttpAreNotCheckedAtAll) {
    LoopbackHttpServer server;
    server.setReply(kVersionPath, ScriptedReply::http(200, "1.0.0"));
    const QString port = QString::number(server.port());
    // Other schemes, a missing scheme or host, an empty string and port 99999, which is above the
    // 65535 limit, must all return 300 before any connection is made.
    const QString addresses[] = {
        "ftp://127.0.0.1:" + port,
        "https://127.0.0.1:" + port,
        "gopher://127.0.0.1:" + port,
        "127.0.0.1:" + port,
        "//127.0.0.1:" + port,
        "http://",
        "",
        "http://127.0.0.1:99999",
    };
    for (const QString& address : addresses) {
        SCOPED_TRACE(address.toStdString());
        EXPECT_EQ(checkVersionAt(address), 300);
    }
    EXPECT_EQ(server.connections(), 0);
}

TEST(VersionCheck, AddressIsSplitIntoServiceServerObjectAndPort) {
    struct Case {
        const char* url;
        std::uint32_t service;
        const char* server;
        const char* object;
        std::uint16_t port;
    };
    // The scheme is matched in any letter case, the host keeps its case and IPv6 brackets, an
    // empty path becomes "/", the query stays in object, and the default ports are 80 for http and
    // 443 for https.
    const Case cases[] = {
        {"http://updates.example/version_tapdeck.php", platform::kServiceHttp, "updates.example",
         "/version_tapdeck.php", 80},
        {"http://127.0.0.1:8765/a/b?x=1&y=2", platform::kServiceHttp, "127.0.0.1", "/a/b?x=1&y=2",
         8765},
        {"HTTP://Example.ORG", platform::kServiceHttp, "Example.ORG", "/", 80},
        {"http://[::1]:81/v", platform::kServiceHttp, "[::1]", "/v", 81},
        {"https://example.org/v", platform::kServiceOther, "example.org", "/v", 443},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const auto parts = platform::parseUrl(QString::fromLatin1(c.url));
        ASSERT_TRUE(parts.has_value());
        EXPECT_EQ(parts->serviceType, c.service);
        EXPECT_EQ(parts->server, QString::fromLatin1(c.server));
        EXPECT_EQ(parts->object, QString::fromLatin1(c.object));
        EXPECT_EQ(parts->port, c.port);
    }
}

TEST(VersionCheck, ServerThatNeverAnswersIsGivenUpWithinTheBound) {
    LoopbackHttpServer server;
    server.setReply(kVersionPath, ScriptedReply::neverAnswer());

    // The wall-clock time has to stay under 10 seconds even though the server never answers at
    // all.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(checkVersionAt(server.baseUrl()), 0);
    const auto elapsed = std::chrono::steady_clock::now() - start;

    EXPECT_LT(elapsed, std::chrono::seconds(10));
    EXPECT_EQ(server.requests().size(), 1u);
    // The check has closed its connection on the way out.
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.closedByClient() == 1; }, 3000));
}

// Bytes that would be kept stop the reading at once; line ends, which are
// not kept, flow until the time-out.
TEST(VersionCheck, EndlessBodyIsNotCurrentAndTheConnectionIsClosed) {
    // A chunk of "1.0.0" ends the reading once the kept bytes pass the limit; a chunk of "\r\n" is
    // never kept and runs until the time-out, and both paths must return 0 and close the
    // connection.
    for (const std::string& chunk : {"1.0.0"s, "\r\n"s}) {
        SCOPED_TRACE(testing::PrintToString(chunk));
        LoopbackHttpServer server;
        server.setReply(kVersionPath, ScriptedReply::endlessBody(chunk));
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(checkVersionAt(server.baseUrl()), 0);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        EXPECT_TRUE(QTest::qWaitFor([&] { return server.closedByClient() == 1; }, 3000));
    }
}

TEST(VersionReplyTest, ChunkBoundariesDoNotMatter) {
    for (const BodyCase& c : kBodies) {
        // Each body is split at every position, both ends included, so a line end or NUL falling
        // on a boundary is also covered.
        for (std::size_t cut = 0; cut <= c.body.size(); ++cut) {
            SCOPED_TRACE(std::string(c.name) + " cut at " + std::to_string(cut));
            VersionReply reply(QStringLiteral("1.0.0"));
            reply.append(std::string_view(c.body).substr(0, cut));
            reply.append(std::string_view(c.body).substr(cut));
            EXPECT_EQ(reply.matches(), c.current);
        }
    }
}

TEST(VersionReplyTest, KeepsNoMoreThanTheVersionCouldTake) {
    VersionReply reply(QStringLiteral("1.0.0"));
    // The limit is derived from the expected version and must not exceed 64 bytes.
    ASSERT_LE(reply.byteLimit(), 64u);
    const std::string chunk(4096, '1');
    bool wantsMore = true;
    int chunks = 0;
    // The 256 bound ends the loop even if append never asks to stop.
    for (; wantsMore && chunks < 256; ++chunks)
        wantsMore = reply.append(chunk);
    EXPECT_FALSE(wantsMore);
    EXPECT_EQ(chunks, 1) << "asks to stop within the first piece";
    EXPECT_LE(reply.keptBytes(), reply.byteLimit());
    EXPECT_FALSE(reply.matches());
    // Once over the limit, append keeps asking to stop, even for an empty chunk.
    EXPECT_FALSE(reply.append("")) << "stays too long";
}

TEST(VersionReplyTest, AfterNulTheRestIsReadButNotKept) {
    VersionReply reply(QStringLiteral("1.0.0"));
    // A true return means reading goes on; after the NUL the 1 MB of junk is read and thrown away,
    // leaving only the 5 version bytes kept.
    EXPECT_TRUE(reply.append("1.0.0"s + '\0'));
    const std::string junk(1 << 20, 'x');
    EXPECT_TRUE(reply.append(junk));
    EXPECT_EQ(reply.keptBytes(), 5u);
    EXPECT_TRUE(reply.matches());
}

TEST(VersionReplyTest, LimitLeavesRoomForWideCharacters) {
    // Three bytes per code unit in UTF-8, and four for a surrogate pair.
    for (const QString& version :
         {QStringLiteral("버전 일"), QString::fromUtf8("\xF0\x9D\x9F\x99")}) {
        SCOPED_TRACE(version.toStdString());
        // "버전 일" is four code units and ten UTF-8 bytes, while the four-byte sequence is two code
        // units; each must fit within the limit computed from the version itself.
        VersionReply reply(version);
        EXPECT_TRUE(reply.append(version.toUtf8().toStdString()));
        EXPECT_TRUE(reply.matches());
    }
}

} // namespace
