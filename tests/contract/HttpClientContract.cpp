// The HttpClient contract (what it asks is summed up in HttpClientContract.h).

#include "contract/HttpClientContract.h"

#include "fixtures/LoopbackHttpServer.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace tapdeck::contract {

// googletest puts this string into each instantiated test's name, so each backend needs its own
// name made only of letters, digits and underscores.
std::string backendName(const ::testing::TestParamInfo<HttpClientBackend>& info) {
    return info.param.name;
}

// Argument-dependent lookup finds this in the parameter's namespace, so a failure prints the
// backend's name rather than the struct's raw bytes.
void PrintTo(const HttpClientBackend& backend, std::ostream* out) {
    *out << backend.name;
}

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using fixtures::ClosedPort;
using fixtures::LoopbackAddress;
using fixtures::LoopbackHttpServer;
using fixtures::RecordedRequest;
using fixtures::ScriptedReply;

// The path, the title and the content type match what versionPost sends, and the checks compare
// the recorded request against these same constants.
const std::string kPath = "/version_tapdeck.php";
const std::string kTitle = "Tapdeck";
const std::string kFormType = "application/x-www-form-urlencoded";

// What a handler was told, and how the exchange ended.
struct Taken {
    HttpResult result;
    std::vector<int> statuses;
    std::string body;
    // The wall time of the post call alone, on a steady clock, so that changes to the system clock
    // cannot sway the time-limit checks.
    Clock::duration took{};
};

// The request the version check sends.
HttpPost versionPost(const std::string& host, std::uint16_t port, const std::string& path = kPath) {
    // The header line goes in whole, as "Name: value"; the last field is left empty.
    return {host, port, path, {"Content-Type: " + kFormType}, {}};
}

// Takes in the reply, or up to stopAfter body bytes.
Taken post(HttpClient& client, const HttpPost& request, std::size_t stopAfter = std::string::npos) {
    Taken taken;
    const HttpReplyHandler handler{
        [&](int status) {
            taken.statuses.push_back(status);
            // Accepting every status lets the body through; HandlerMayRefuseTheStatus passes its
            // own handler that refuses.
            return true;
        },
        [&](std::string_view bytes) {
            taken.body += bytes;
            // Returning false asks the client to stop once stopAfter bytes are in; with npos this
            // stays true for any real body. For example, with stopAfter at 100000 and 65536-byte
            // parts, it turns false after the second part, at 131072 bytes.
            return taken.body.size() < stopAfter;
        },
    };
    // Only the post is timed; building the client stays outside took.
    const auto start = Clock::now();
    taken.result = client.post(request, handler);
    taken.took = Clock::now() - start;
    return taken;
}

// The statuses a handler must have been told for a reply with this status.
std::vector<int> toldFor(int status) {
    // Status 0 means that no status line came, so the handler must never have been called and the
    // expected list is empty.
    return status == 0 ? std::vector<int>{} : std::vector<int>{status};
}

// Whether condition comes true within limit.
bool eventually(const std::function<bool()>& condition, Clock::duration limit = 3s) {
    const auto until = Clock::now() + limit;
    // The condition is tried before the deadline, so even a zero limit gets one look at it.
    while (!condition()) {
        if (Clock::now() >= until)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// Names are lower-cased because backends spell header names differently, and sorted so that their
// order does not matter. Duplicates stay, so a header sent twice shows up as a mismatch.
std::vector<std::string> lowerHeaderNames(const RecordedRequest& request) {
    std::vector<std::string> names;
    for (const auto& [name, value] : request.headers) {
        std::string lower = name;
        std::ranges::transform(lower, lower.begin(),
                               [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        names.push_back(lower);
    }
    std::ranges::sort(names);
    return names;
}

std::unique_ptr<HttpClient> makeClient(const HttpClientBackend& backend,
                                       const std::string& title = kTitle,
                                       HttpTimeBound bound = {}) {
    return backend.make(title, bound);
}

// Posts to path on server as the version check does.
Taken postTo(const HttpClientBackend& backend, const LoopbackHttpServer& server,
             const std::string& path = kPath, std::size_t stopAfter = std::string::npos) {
    // A fresh client for each call, destroyed when the post returns.
    return post(*makeClient(backend), versionPost(server.host(), server.port(), path), stopAfter);
}

TEST_P(HttpClientContract, SendsOneBarePostOverHttp10) {
    for (const LoopbackAddress address : {LoopbackAddress::V4, LoopbackAddress::V6}) {
        std::optional<LoopbackHttpServer> server;
        // IPv4 runs first, so a system without IPv6 loopback still checks IPv4 before the test is
        // skipped.
        try {
            server.emplace(address);
        } catch (const std::runtime_error& error) {
            GTEST_SKIP() << "no IPv6 loopback here: " << error.what();
        }
        SCOPED_TRACE(server->host());
        server->setReply(kPath, ScriptedReply::http(200, "1.0.0"));

        const Taken taken =
            post(*makeClient(GetParam()), versionPost(server->host(), server->port()));

        EXPECT_EQ(taken.result.outcome, HttpOutcome::Completed);
        EXPECT_EQ(taken.result.status, 200);
        EXPECT_EQ(taken.statuses, std::vector{200});
        EXPECT_EQ(taken.body, "1.0.0");
        const auto requests = server->requests();
        ASSERT_EQ(requests.size(), 1u);
        const RecordedRequest& request = requests.front();
        EXPECT_EQ(request.line(), "POST " + kPath + " HTTP/1.0");
        // Beyond what the check gives, only what HTTP itself needs (the host
        // and the empty body's length) and what the backend names.
        std::vector<std::string> names = lowerHeaderNames(request);
        // Content-Length may be left out for an empty body, so it is dropped before the names are
        // compared and checked on its own below.
        std::erase(names, "content-length");
        std::vector<std::string> expected{"content-type", "host", "user-agent"};
        // Each header the backend adds of its own joins the expected set and must carry exactly
        // its one value.
        for (const auto& [name, value] : GetParam().ownHeaders) {
            expected.push_back(name);
            EXPECT_EQ(request.header(name), std::vector{value});
        }
        std::ranges::sort(expected);
        EXPECT_EQ(names, expected) << request.raw;
        // Zero or one Content-Length line passes, and any that comes must say 0.
        for (const std::string& length : request.header("Content-Length"))
            EXPECT_EQ(length, "0");
        EXPECT_EQ(request.header("Content-Type"), std::vector{kFormType});
        EXPECT_EQ(request.header("Host"),
                  std::vector{server->host() + ":" + std::to_string(server->port())});
        EXPECT_EQ(request.header("User-Agent"), std::vector{kTitle});
        EXPECT_TRUE(request.header("Cookie").empty());
        EXPECT_TRUE(request.header("Accept").empty());
        // Any Connection value passes except Keep-Alive, as does leaving the header out.
        for (const std::string& connection : request.header("Connection"))
            EXPECT_NE(connection, "Keep-Alive") << "the connection must not be kept";
        EXPECT_EQ(request.body, "");
        // The request ends with the blank line after its headers, and nothing follows it.
        EXPECT_TRUE(request.raw.ends_with("\r\n\r\n")) << request.raw;
    }
}

// A program file named with line ends must not add header lines.
TEST_P(HttpClientContract, TitleWithLineEndsAddsNoHeader) {
    LoopbackHttpServer server;
    server.setReply(kPath, ScriptedReply::http(200, "1.0.0"));

    // The title carries CR LF pairs that would start a new header line if they were sent as they
    // are.
    post(*makeClient(GetParam(), "Tap\r\nX-Injected: 1\r\n"),
         versionPost(server.host(), server.port()));

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests.front().header("X-Injected").empty()) << requests.front().raw;
    // For example, "Tap\r\nX-Injected: 1\r\n" must lose both CR LF pairs and arrive as
    // "TapX-Injected: 1"; any other replacement fails this exact comparison.
    EXPECT_EQ(requests.front().header("User-Agent"), std::vector<std::string>{"TapX-Injected: 1"});
}

// Any status is told, with the body after it; a reply that is cut, empty or
// not HTTP at all fails.
TEST_P(HttpClientContract, ReportsHowTheReplyEnded) {
    struct Case {
        const char* name;
        ScriptedReply reply;
        HttpOutcome outcome;
        int status;
        std::string body;
    };
    // A body that runs until close is complete only when no Content-Length is given. With
    // Content-Length 20 and only 5 bytes sent, the reply is cut and fails, yet the status and the
    // bytes that came are still told.
    const Case cases[] = {
        {"not found", ScriptedReply::http(404, "1.0.0"), HttpOutcome::Completed, 404, "1.0.0"},
        {"server error", ScriptedReply::http(500, ""), HttpOutcome::Completed, 500, ""},
        {"body until close", ScriptedReply::raw("HTTP/1.0 200 OK\r\n\r\n1.0\r\n.0"),
         HttpOutcome::Completed, 200, "1.0\r\n.0"},
        {"chunked",
         ScriptedReply::raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                            "3\r\n1.0\r\n2\r\n.0\r\n0\r\n\r\n"),
         HttpOutcome::Completed, 200, "1.0.0"},
        {"body cut short", ScriptedReply::raw("HTTP/1.0 200 OK\r\nContent-Length: 20\r\n\r\n1.0.0"),
         HttpOutcome::Failed, 200, "1.0.0"},
        {"no status line", ScriptedReply::raw("1.0.0"), HttpOutcome::Failed, 0, ""},
        {"nothing, then the end of the stream", ScriptedReply::raw(""), HttpOutcome::Failed, 0, ""},
        {"closed without an answer", ScriptedReply::closeWithoutAnswer(), HttpOutcome::Failed, 0,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh server for each case keeps one case's requests and connections out of the next
        // case's counts.
        LoopbackHttpServer server;
        server.setReply(kPath, c.reply);
        const Taken taken = postTo(GetParam(), server);
        EXPECT_EQ(taken.result.outcome, c.outcome);
        EXPECT_EQ(taken.result.status, c.status);
        EXPECT_EQ(taken.statuses, toldFor(c.status));
        EXPECT_EQ(taken.body, c.body);
    }
}

TEST_P(HttpClientContract, HandlerMayRefuseTheStatus) {
    for (const int status : {404, 503}) {
        SCOPED_TRACE(status);
        LoopbackHttpServer server;
        server.setReply(kPath, ScriptedReply::http(status, "busy"));
        bool bodyCame = false;

        // The body handler would return the assignment's value, true; it must never run, because
        // refusing the status ends the exchange before any body byte is told.
        const HttpResult refused = makeClient(GetParam())
                                       ->post(versionPost(server.host(), server.port()),
                                              {[](int told) { return told == 200; },
                                               [&](std::string_view) { return bodyCame = true; }});

        // A refusal ends as Stopped, not Failed, and the refused status is still reported.
        EXPECT_EQ(refused.outcome, HttpOutcome::Stopped);
        EXPECT_EQ(refused.status, status);
        EXPECT_FALSE(bodyCame);
    }
}

TEST_P(HttpClientContract, HandlerEndsAnEndlessBodyAndTheConnection) {
    LoopbackHttpServer server;
    server.setReply(kPath, ScriptedReply::endless(
                               "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n", "1.0.0"));

    // The body never ends, so only the handler's false after 100000 bytes can end the exchange.
    // The body may overshoot that count by the last part.
    const Taken taken = postTo(GetParam(), server, kPath, 100'000);

    EXPECT_EQ(taken.result.outcome, HttpOutcome::Stopped);
    EXPECT_EQ(taken.result.status, 200);
    EXPECT_GE(taken.body.size(), 100'000u);
    EXPECT_LT(taken.took, 3s);
    // The client is already gone when postTo returns, but its close may reach the server later, so
    // it is polled for up to 3 s rather than checked once.
    EXPECT_TRUE(eventually([&] { return server.closedByClient() == 1; }))
        << "the connection was left open";
}

// The handler's exception reaches the caller rather than being lost inside
// the HTTP stack.
TEST_P(HttpClientContract, ExceptionFromTheHandlerReachesTheCaller) {
    LoopbackHttpServer server;
    server.setReply(kPath, ScriptedReply::http(200, "1.0.0"));
    // The body handler throws on the first body bytes; EXPECT_THROW accepts std::runtime_error or
    // any type derived from it leaving post.
    const HttpReplyHandler throwing{
        [](int) { return true; },
        [](std::string_view) -> bool { throw std::runtime_error("handler failed"); }};

    EXPECT_THROW(makeClient(GetParam())->post(versionPost(server.host(), server.port()), throwing),
                 std::runtime_error);
}

// A host that takes the request and then says nothing, or stalls inside the
// body, holds the caller no longer than the total time limit.
TEST_P(HttpClientContract, SilentHostIsGivenUpAtTheTimeLimit) {
    // Connect limit 1000 ms, total limit 1500 ms; the host takes the request, so only the total
    // limit can end these cases.
    const HttpTimeBound bound{1000ms, 1500ms};
    struct Case {
        const char* path;
        ScriptedReply reply;
        int status;
        std::string body;
    };
    const Case cases[] = {
        {"/silent", ScriptedReply::silent(), 0, ""},
        {"/stalls", ScriptedReply::silent("HTTP/1.0 200 OK\r\nContent-Length: 9\r\n\r\n1.0"), 200,
         "1.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        LoopbackHttpServer server;
        server.setReply(c.path, c.reply);

        const Taken taken = post(*makeClient(GetParam(), kTitle, bound),
                                 versionPost(server.host(), server.port(), c.path));

        EXPECT_EQ(taken.result.outcome, HttpOutcome::Failed);
        EXPECT_EQ(taken.result.status, c.status);
        EXPECT_EQ(taken.statuses, toldFor(c.status));
        EXPECT_EQ(taken.body, c.body);
        // For example, a total of 1500 ms allows from 1400 ms to 2500 ms, and giving up at the
        // 1000 ms connect limit would fall below that.
        EXPECT_GE(taken.took, bound.total - 100ms);
        EXPECT_LT(taken.took, bound.total + 1000ms);
        // One request only: a silent host must not be asked again.
        EXPECT_EQ(server.requests().size(), 1u);
        EXPECT_TRUE(eventually([&] { return server.closedByClient() == 1; }))
            << "the connection was left open";
    }
}

TEST_P(HttpClientContract, ClosedPortFailsAtOnce) {
    const ClosedPort closed;

    // Nothing listens on ClosedPort's port, so the refusal must come well inside the default 5000
    // ms connect limit, within 2 s.
    const Taken taken = post(*makeClient(GetParam()), versionPost("127.0.0.1", closed.port()));

    EXPECT_EQ(taken.result.outcome, HttpOutcome::Failed);
    EXPECT_EQ(taken.result.status, 0);
    EXPECT_TRUE(taken.statuses.empty());
    EXPECT_LT(taken.took, 2s);
}

// A move with a body of its own, which is not the reply's.
ScriptedReply moved(int status, const std::string& location) {
    // Content-Length 5 covers "moved" exactly, so the move's own body is complete; a client that
    // told it to the handler would fail the body checks.
    return ScriptedReply::raw("HTTP/1.0 " + std::to_string(status) + " Moved\r\nLocation: " +
                              location + "\r\nContent-Length: 5\r\n\r\nmoved");
}

TEST_P(HttpClientContract, FollowsRedirectsOnlyFromHttpToHttp) {
    LoopbackHttpServer server;
    const std::string port = std::to_string(server.port());
    // Two hops: the absolute URL leads to /dir/next, and there the relative "last" resolves
    // against /dir/ to /dir/last.
    server.setReply("/found", moved(302, server.baseUrl() + "/dir/next"));
    server.setReply("/dir/next", moved(307, "last"));
    server.setReply("/dir/last", ScriptedReply::http(200, "1.0.0"));
    // The relative "dir/last" resolves against the root and reaches the same final reply in one
    // 307 hop.
    server.setReply("/temporary", moved(307, "dir/last"));
    // Both lead back to this server: a followed redirect would show here.
    server.setReply("/to-https", moved(301, "https://127.0.0.1:" + port + "/dir/last"));
    server.setReply("/to-ftp", moved(302, "ftp://127.0.0.1:" + port + "/dir/last"));
    server.setReply("/loop", moved(302, "/loop"));

    const Taken followed = postTo(GetParam(), server, "/found");
    EXPECT_EQ(followed.result.outcome, HttpOutcome::Completed);
    EXPECT_EQ(followed.result.status, 200);
    EXPECT_EQ(followed.statuses, std::vector<int>{200}) << "only the last reply is told";
    EXPECT_EQ(followed.body, "1.0.0");
    auto requests = server.requests();
    // Three requests so far: /found, /dir/next and /dir/last.
    ASSERT_EQ(requests.size(), 3u);
    // After a POST, 302 goes on as GET; 307 repeats the method it was given.
    EXPECT_EQ(requests[1].line(), "GET /dir/next HTTP/1.0");
    EXPECT_EQ(requests[2].line(), "GET /dir/last HTTP/1.0");

    const Taken repeated = postTo(GetParam(), server, "/temporary");
    EXPECT_EQ(repeated.result.outcome, HttpOutcome::Completed);
    EXPECT_EQ(repeated.body, "1.0.0");
    requests = server.requests();
    ASSERT_EQ(requests.size(), 5u);
    // Index 3 is /temporary and index 4 its 307 hop, which must repeat the POST with its content
    // type.
    EXPECT_EQ(requests[4].line(), "POST /dir/last HTTP/1.0");
    EXPECT_EQ(requests[4].header("Content-Type"), std::vector{kFormType});

    for (const char* path : {"/to-https", "/to-ftp", "/loop"}) {
        SCOPED_TRACE(path);
        const std::size_t requestsBefore = server.requests().size();
        const int connectionsBefore = server.connections();
        const Taken refused = postTo(GetParam(), server, path);
        EXPECT_EQ(refused.result.outcome, HttpOutcome::Failed);
        EXPECT_TRUE(refused.statuses.empty());
        // The loop is given up after a few hops; another scheme is not even
        // tried.
        const int tried = std::string(path) == "/loop" ? 4 : 1;
        EXPECT_EQ(server.requests().size() - requestsBefore, static_cast<std::size_t>(tried));
        // Each request needs its own connection, since none may be kept open.
        EXPECT_EQ(server.connections() - connectionsBefore, tried);
    }
}

} // namespace
} // namespace tapdeck::contract
