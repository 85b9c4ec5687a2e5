// The version check's HTTP stack against a scripted loopback server: the
// request it sends, what it hands the reply handler, and how it ends a reply
// that misbehaves, a host that says nothing, a closed port and redirects.

#include "platform/qt/CurlHttpClient.h"
#include "support/LoopbackHttpServer.h"

#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

using namespace std::chrono_literals;
using tapdeck::HttpOutcome;
using tapdeck::HttpPost;
using tapdeck::HttpReplyHandler;
using tapdeck::HttpResult;
using tapdeck::qt::CurlHttpClient;
using testsupport::ClosedPort;
using testsupport::LoopbackHttpServer;
using testsupport::ScriptedReply;

const std::string kPath = "/version_tapdeck.php";
const std::string kUserAgent = "Tapdeck";

HttpPost postTo(std::uint16_t port, const std::string& path = kPath) {
    return {"127.0.0.1", port, path, {"Content-Type: application/x-www-form-urlencoded"}, {}};
}

// What a handler was told.
struct Reply {
    std::vector<int> statuses;
    std::string body;

    HttpReplyHandler handler() {
        return {[this](int status) {
                    statuses.push_back(status);
                    return true;
                },
                [this](std::string_view bytes) {
                    body += bytes;
                    return true;
                }};
    }
};

std::vector<std::string> headerNames(const testsupport::RecordedRequest& request) {
    std::vector<std::string> names;
    for (const auto& [name, value] : request.headers) {
        std::string lower = name;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        names.push_back(lower);
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(CurlHttpClientTest, SendsOneBarePostOverHttp10) {
    LoopbackHttpServer server;
    server.setReply(kPath, ScriptedReply::http(200, "1.0.0"));
    Reply reply;

    const HttpResult result =
        CurlHttpClient(kUserAgent).post(postTo(server.port()), reply.handler());

    EXPECT_EQ(result.outcome, HttpOutcome::Completed);
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(reply.statuses, std::vector{200});
    EXPECT_EQ(reply.body, "1.0.0");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& request = requests.front();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, kPath);
    EXPECT_EQ(request.protocol, "HTTP/1.0");
    // Beyond what the check gives, only what HTTP itself needs: the host and
    // the empty body's length.
    std::vector<std::string> names = headerNames(request);
    std::erase(names, "content-length");
    EXPECT_EQ(names, (std::vector<std::string>{"content-type", "host", "user-agent"}))
        << request.raw;
    for (const std::string& length : request.header("Content-Length"))
        EXPECT_EQ(length, "0");
    EXPECT_EQ(request.header("Content-Type"),
              std::vector<std::string>{"application/x-www-form-urlencoded"});
    EXPECT_EQ(request.header("Host"),
              std::vector<std::string>{"127.0.0.1:" + std::to_string(server.port())});
    EXPECT_EQ(request.header("User-Agent"), std::vector{kUserAgent});
    EXPECT_EQ(request.body, "");
    EXPECT_TRUE(request.raw.ends_with("\r\n\r\n")) << request.raw;
}

// A program file named with line ends must not add header lines.
TEST(CurlHttpClientTest, TitleWithLineEndsAddsNoHeader) {
    LoopbackHttpServer server;
    server.setReply(kPath, ScriptedReply::http(200, "1.0.0"));
    Reply reply;

    CurlHttpClient("Tap\r\nX-Injected: 1\r\n").post(postTo(server.port()), reply.handler());

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests.front().header("X-Injected").empty()) << requests.front().raw;
    EXPECT_EQ(requests.front().header("User-Agent"), std::vector<std::string>{"TapX-Injected: 1"});
}

TEST(CurlHttpClientTest, StatusOtherThan200IsToldAndTheHandlerMayRefuseIt) {
    LoopbackHttpServer server;
    server.setReply(kPath, ScriptedReply::http(404, "1.0.0"));

    Reply taken;
    const HttpResult whole =
        CurlHttpClient(kUserAgent).post(postTo(server.port()), taken.handler());
    EXPECT_EQ(whole.outcome, HttpOutcome::Completed);
    EXPECT_EQ(whole.status, 404);
    EXPECT_EQ(taken.statuses, std::vector{404});
    EXPECT_EQ(taken.body, "1.0.0");

    bool bodyCame = false;
    const HttpResult refused =
        CurlHttpClient(kUserAgent)
            .post(postTo(server.port()), {[](int status) { return status == 200; },
                                          [&](std::string_view) { return bodyCame = true; }});
    EXPECT_EQ(refused.outcome, HttpOutcome::Stopped);
    EXPECT_EQ(refused.status, 404);
    EXPECT_FALSE(bodyCame);
}

TEST(CurlHttpClientTest, EndlessBodyIsStoppedByTheHandlerAndTheConnectionClosed) {
    LoopbackHttpServer server;
    server.setReply(kPath, ScriptedReply::endlessBody("1.0.0"));
    std::size_t taken = 0;
    const auto start = std::chrono::steady_clock::now();

    const HttpResult result = CurlHttpClient(kUserAgent)
                                  .post(postTo(server.port()), {[](int) { return true; },
                                                                [&](std::string_view bytes) {
                                                                    taken += bytes.size();
                                                                    return taken < 100'000;
                                                                }});

    EXPECT_EQ(result.outcome, HttpOutcome::Stopped);
    EXPECT_EQ(result.status, 200);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.closedByClient() == 1; }, 3000));
}

// The handler's exception reaches the caller rather than crossing libcurl.
TEST(CurlHttpClientTest, ExceptionFromTheHandlerReachesTheCaller) {
    LoopbackHttpServer server;
    server.setReply(kPath, ScriptedReply::http(200, "1.0.0"));
    const HttpReplyHandler throwing{
        [](int) { return true; },
        [](std::string_view) -> bool { throw std::runtime_error("handler failed"); }};

    EXPECT_THROW(CurlHttpClient(kUserAgent).post(postTo(server.port()), throwing),
                 std::runtime_error);
}

TEST(CurlHttpClientTest, SilentHostIsGivenUpWithinTheTimeLimit) {
    LoopbackHttpServer server;
    server.setReply(kPath, ScriptedReply::neverAnswer());
    const tapdeck::qt::HttpTimeLimits limits{500ms, 1000ms};
    Reply reply;
    const auto start = std::chrono::steady_clock::now();

    const HttpResult result =
        CurlHttpClient(kUserAgent, limits).post(postTo(server.port()), reply.handler());

    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(result.outcome, HttpOutcome::Failed);
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(reply.statuses.empty());
    EXPECT_GE(elapsed, 900ms);
    EXPECT_LT(elapsed, 3s);
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.closedByClient() == 1; }, 3000))
        << "the connection was left open";
}

TEST(CurlHttpClientTest, BrokenRepliesFail) {
    struct Case {
        const char* name;
        ScriptedReply reply;
    };
    const Case cases[] = {
        {"closed without an answer", ScriptedReply::closeWithoutAnswer()},
        {"body cut short",
         ScriptedReply::raw("HTTP/1.0 200 OK\r\nContent-Length: 20\r\n\r\n1.0.0")},
        {"not HTTP", ScriptedReply::raw("1.0.0")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackHttpServer server;
        server.setReply(kPath, c.reply);
        Reply reply;
        EXPECT_EQ(CurlHttpClient(kUserAgent).post(postTo(server.port()), reply.handler()).outcome,
                  HttpOutcome::Failed);
    }
}

TEST(CurlHttpClientTest, ClosedPortFailsAtOnce) {
    const ClosedPort closed;
    Reply reply;
    const auto start = std::chrono::steady_clock::now();

    const HttpResult result =
        CurlHttpClient(kUserAgent).post(postTo(closed.port()), reply.handler());

    EXPECT_EQ(result.outcome, HttpOutcome::Failed);
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(reply.statuses.empty());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}

// A move with a body of its own, which is not the reply's.
std::string redirectTo(const std::string& location) {
    return "HTTP/1.0 302 Found\r\nlocation: " + location + "\r\nContent-Length: 5\r\n\r\nmoved";
}

// A moved endpoint is followed from http to http and the final reply is the
// one told; a loop, or a move to another protocol, fails.
TEST(CurlHttpClientTest, RedirectsAreFollowedOnlyFromHttpToHttpAndNotForever) {
    {
        LoopbackHttpServer server;
        server.setReply(kPath, ScriptedReply::raw(redirectTo("/moved")));
        server.setReply("/moved", ScriptedReply::http(200, "1.0.0"));
        Reply reply;

        const HttpResult result =
            CurlHttpClient(kUserAgent).post(postTo(server.port()), reply.handler());

        EXPECT_EQ(result.outcome, HttpOutcome::Completed);
        EXPECT_EQ(result.status, 200);
        EXPECT_EQ(reply.statuses, std::vector{200});
        EXPECT_EQ(reply.body, "1.0.0");
        EXPECT_EQ(server.requestsFor("/moved").size(), 1u);
    }
    {
        SCOPED_TRACE("loop");
        LoopbackHttpServer server;
        server.setReply(kPath, ScriptedReply::raw(redirectTo(kPath)));
        Reply reply;

        const HttpResult result =
            CurlHttpClient(kUserAgent).post(postTo(server.port()), reply.handler());

        EXPECT_EQ(result.outcome, HttpOutcome::Failed);
        EXPECT_TRUE(reply.statuses.empty());
        EXPECT_LE(server.requests().size(), 10u);
    }
    {
        SCOPED_TRACE("to https");
        LoopbackHttpServer server;
        server.setReply(kPath, ScriptedReply::raw(redirectTo(
                                   "https://127.0.0.1:" + std::to_string(server.port()) + "/tls")));
        Reply reply;

        const HttpResult result =
            CurlHttpClient(kUserAgent).post(postTo(server.port()), reply.handler());

        EXPECT_EQ(result.outcome, HttpOutcome::Failed);
        EXPECT_TRUE(reply.statuses.empty());
        EXPECT_EQ(server.connections(), 1) << "the move to https was followed";
    }
}

} // namespace
