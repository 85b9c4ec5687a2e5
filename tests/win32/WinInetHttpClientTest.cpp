// The WinINet client against a scripted loopback host: the request as sent,
// the reply as taken in, the ways an exchange ends, the time bound and the
// redirects it follows.

#include "platform/win32/WinInetHttpClient.h"
#include "ScriptedHttpHost.h"

#include <gtest/gtest.h>

#include <winsock2.h>

#include <chrono>

namespace tapdeck::win32::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Every test except the redirect and handler ones scripts its reply under this path, and the
// request check expects it verbatim in the POST line.
constexpr char kPath[] = "/version_tapdeck.php";
// A whole header line, not a value; the bare-post test checks the host sees it as a single
// Content-Type field holding only the value.
constexpr char kFormType[] = "Content-Type: application/x-www-form-urlencoded";

// What one post gave back: the client's result, every status the handler was told (in order), the
// body pieces joined as they arrived, and how long the post call took on the steady clock.
struct Taken {
    HttpResult result;
    std::vector<int> statuses;
    std::string body;
    Clock::duration took{};
};

// Posts to path on the host the way the version check does, taking in
// everything (or up to stopAfter body bytes).
Taken post(int port, const std::string& path, HttpTimeLimits limits = {},
           std::size_t stopAfter = std::string::npos, const std::string& host = "127.0.0.1",
           const std::string& userAgent = "Tapdeck") {
    Taken taken;
    WinInetHttpClient client(userAgent, limits);
    // The status callback always answers true, so the exchange goes on. The body callback answers
    // false once the body holds stopAfter bytes or more; with npos that never happens, and with
    // 5000 and 1000-byte pieces it stops after the piece that reaches 5000.
    const HttpReplyHandler handler{
        [&](int status) {
            taken.statuses.push_back(status);
            return true;
        },
        [&](std::string_view bytes) {
            taken.body += bytes;
            return taken.body.size() < stopAfter;
        },
    };
    // Only the post call is timed, not building the client, so the time-bound tests measure the
    // exchange alone.
    const auto start = Clock::now();
    taken.result =
        client.post({host, static_cast<std::uint16_t>(port), path, {kFormType}, {}}, handler);
    taken.took = Clock::now() - start;
    return taken;
}

TEST(WinInetHttpClient, SendsOneBarePostOverHttp10) {
    // IPv4 runs first. A skip for a missing IPv6 loopback ends the whole test, but the IPv4 checks
    // already made still count.
    for (const char* address : {"127.0.0.1", "::1"}) {
        SCOPED_TRACE(address);
        ScriptedHttpHost host(address);
        if (host.port() == 0 && std::string(address) == "::1")
            GTEST_SKIP() << "no IPv6 loopback here";
        ASSERT_NE(host.port(), 0);
        host.script(kPath, Script::http(200, "1.0.0"));
        // An IPv6 literal needs brackets in a host name, and the Host field must repeat that form
        // with the port, for example "[::1]:54321".
        const std::string name = std::string(address) == "::1" ? "[::1]" : address;
        const Taken taken = post(host.port(), kPath, {}, std::string::npos, name);

        EXPECT_EQ(taken.result.outcome, HttpOutcome::Completed);
        EXPECT_EQ(taken.result.status, 200);
        EXPECT_EQ(taken.statuses, std::vector<int>{200});
        EXPECT_EQ(taken.body, "1.0.0");
        const auto requests = host.requests();
        ASSERT_EQ(requests.size(), 1u);
        const SeenRequest& request = requests.front();
        EXPECT_EQ(request.line, std::string("POST ") + kPath + " HTTP/1.0");
        EXPECT_EQ(request.field("Content-Type"),
                  std::vector<std::string>{"application/x-www-form-urlencoded"});
        EXPECT_EQ(request.field("User-Agent"), std::vector<std::string>{"Tapdeck"});
        EXPECT_EQ(request.field("Host"),
                  std::vector<std::string>{name + ":" + std::to_string(host.port())});
        EXPECT_TRUE(request.field("Cookie").empty());
        EXPECT_TRUE(request.field("Accept").empty());
        // When no Connection field was sent, this loop is empty and passes; only a Keep-Alive
        // value fails it.
        for (const std::string& connection : request.field("Connection"))
            EXPECT_NE(connection, "Keep-Alive") << "the connection must not be kept";
        EXPECT_EQ(request.body, "");
    }
}

// A program file named with line ends must not add header lines.
TEST(WinInetHttpClient, TitleWithLineEndsAddsNoHeader) {
    ScriptedHttpHost host("127.0.0.1");
    ASSERT_NE(host.port(), 0);
    host.script(kPath, Script::http(200, "1.0.0"));

    // The line ends are dropped and the rest stays in the one field: "Tap\r\nX-Injected: 1\r\n"
    // becomes "TapX-Injected: 1", so no X-Injected field appears.
    post(host.port(), kPath, {}, std::string::npos, "127.0.0.1", "Tap\r\nX-Injected: 1\r\n");

    const auto requests = host.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests.front().field("X-Injected").empty());
    EXPECT_EQ(requests.front().field("User-Agent"), std::vector<std::string>{"TapX-Injected: 1"});
}

TEST(WinInetHttpClient, ReportsHowTheReplyEnded) {
    struct Case {
        const char* name;
        Script script;
        HttpOutcome outcome;
        int status;
        std::string body;
    };
    // The outcome tells how the exchange ended, not whether the status meant success, so 404 and
    // 500 are Completed. A body cut short of its Content-Length (5 of 20 bytes) is Failed but
    // keeps its status and bytes. No status line gives status 0. The chunks "1.0" and ".0" join to
    // "1.0.0".
    const Case cases[] = {
        {"not found", Script::http(404, "gone"), HttpOutcome::Completed, 404, "gone"},
        {"server error", Script::http(500, ""), HttpOutcome::Completed, 500, ""},
        {"body until close", Script::reply("HTTP/1.0 200 OK\r\n\r\n1.0\r\n.0"),
         HttpOutcome::Completed, 200, "1.0\r\n.0"},
        {"chunked",
         Script::reply("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                       "3\r\n1.0\r\n2\r\n.0\r\n0\r\n\r\n"),
         HttpOutcome::Completed, 200, "1.0.0"},
        {"body cut short", Script::reply("HTTP/1.0 200 OK\r\nContent-Length: 20\r\n\r\n1.0.0"),
         HttpOutcome::Failed, 200, "1.0.0"},
        {"no status line", Script::reply("1.0.0"), HttpOutcome::Failed, 0, ""},
        {"closed without answer", Script::reply(""), HttpOutcome::Failed, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh host, so no script or request carries over from the previous
        // case.
        ScriptedHttpHost host;
        host.script(kPath, c.script);
        const Taken taken = post(host.port(), kPath);
        EXPECT_EQ(taken.result.outcome, c.outcome);
        EXPECT_EQ(taken.result.status, c.status);
        EXPECT_EQ(taken.body, c.body);
    }
}

TEST(WinInetHttpClient, HandlerEndsTheExchange) {
    ScriptedHttpHost host;
    host.script("/endless", Script::endless("HTTP/1.0 200 OK\r\n\r\n", std::string(1000, 'x')));
    host.script("/refused", Script::http(503, "busy"));

    // The host sends 1000-byte pieces without end, so only the body callback's false can end this
    // post. Ending well under 3s shows the client stops reading at once.
    const Taken endless = post(host.port(), "/endless", {}, 5000);
    EXPECT_EQ(endless.result.outcome, HttpOutcome::Stopped);
    EXPECT_GE(endless.body.size(), 5000u);
    EXPECT_LT(endless.took, 3s);

    WinInetHttpClient client("Tapdeck");
    bool bodySeen = false;
    // The status callback refuses anything but 200. The 503 then ends as Stopped with its status
    // kept, and the body callback, which would answer true, is never called.
    const HttpResult refused =
        client.post({"127.0.0.1", static_cast<std::uint16_t>(host.port()), "/refused", {}, {}},
                    {[](int status) { return status == 200; },
                     [&](std::string_view) { return bodySeen = true; }});
    EXPECT_EQ(refused.outcome, HttpOutcome::Stopped);
    EXPECT_EQ(refused.status, 503);
    EXPECT_FALSE(bodySeen);
}

TEST(WinInetHttpClient, SilentOrAbsentHostEndsWithinTheBound) {
    ScriptedHttpHost host;
    host.script("/silent", Script::silent());
    // The reply's head and a part of the body, then nothing.
    host.script("/stalls", Script::silent("HTTP/1.0 200 OK\r\nContent-Length: 9\r\n\r\n1.0"));
    // Both stalls are expected to fail between 1400ms and 2500ms: near the larger limit, and under
    // the two limits added together.
    const HttpTimeLimits limits{1000ms, 1500ms};
    for (const char* path : {"/silent", "/stalls"}) {
        SCOPED_TRACE(path);
        const Taken taken = post(host.port(), path, limits);
        EXPECT_EQ(taken.result.outcome, HttpOutcome::Failed);
        EXPECT_GE(taken.took, 1400ms);
        EXPECT_LT(taken.took, 2500ms);
    }

    // A port nobody listens on: refused at once, well within the bound.
    const SOCKET probe = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    // Binding to port 0 on loopback takes a free port, getsockname reads it back, and closing the
    // socket leaves that port with no listener, so the connect is refused.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof(address);
    ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length), 0);
    closesocket(probe);
    const Taken closed = post(ntohs(address.sin_port), kPath);
    EXPECT_EQ(closed.result.outcome, HttpOutcome::Failed);
    // No reply came, so no status was read and it stays 0.
    EXPECT_EQ(closed.result.status, 0);
    EXPECT_LT(closed.took, 5s);
}

TEST(WinInetHttpClient, FollowsRedirectsOnlyFromHttpToHttp) {
    ScriptedHttpHost host;
    const std::string self = "http://127.0.0.1:" + std::to_string(host.port());
    // A reply with only a status line and a Location field, and no body.
    const auto moved = [](int status, const std::string& location) {
        return Script::reply("HTTP/1.0 " + std::to_string(status) +
                             " Moved\r\nLocation: " + location + "\r\n\r\n");
    };
    host.script("/found", moved(302, self + "/dir/next"));
    // The relative "last" is taken against /dir/next, so it leads to /dir/last. At 495, "dir/last"
    // against /temporary leads there too.
    host.script("/dir/next", moved(307, "last"));
    host.script("/dir/last", Script::http(200, "1.0.0"));
    host.script("/temporary", moved(307, "dir/last"));
    // Both lead back to this host: a followed redirect would show there.
    host.script("/to-https",
                moved(301, "https://127.0.0.1:" + std::to_string(host.port()) + "/dir/last"));
    host.script("/to-ftp",
                moved(302, "ftp://127.0.0.1:" + std::to_string(host.port()) + "/dir/last"));
    // Points at itself, so following it never ends on its own.
    host.script("/loop", moved(302, "/loop"));

    // /found goes to /dir/next (302) and then to /dir/last (307), which makes three requests on
    // the host.
    const Taken followed = post(host.port(), "/found");
    EXPECT_EQ(followed.result.outcome, HttpOutcome::Completed);
    EXPECT_EQ(followed.result.status, 200);
    EXPECT_EQ(followed.statuses, std::vector<int>{200}) << "only the last reply is told";
    EXPECT_EQ(followed.body, "1.0.0");
    auto requests = host.requests();
    ASSERT_EQ(requests.size(), 3u);
    // After a POST, 302 goes on as GET; 307 repeats the method it was given.
    EXPECT_EQ(requests[1].line, "GET /dir/next HTTP/1.0");
    EXPECT_EQ(requests[2].line, "GET /dir/last HTTP/1.0");

    // Two more requests, five in all. The 307 repeats the POST with its Content-Type.
    const Taken repeated = post(host.port(), "/temporary");
    EXPECT_EQ(repeated.result.outcome, HttpOutcome::Completed);
    requests = host.requests();
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_EQ(requests[4].line, "POST /dir/last HTTP/1.0");
    EXPECT_EQ(requests[4].field("Content-Type"),
              std::vector<std::string>{"application/x-www-form-urlencoded"});

    for (const char* path : {"/to-https", "/to-ftp", "/loop"}) {
        SCOPED_TRACE(path);
        // The host keeps every request from the earlier posts, so each path counts only the
        // requests it added.
        const std::size_t before = host.requests().size();
        const Taken refused = post(host.port(), path);
        EXPECT_EQ(refused.result.outcome, HttpOutcome::Failed);
        // The handler is never told a redirect's status, so a refused redirect leaves this list
        // empty.
        EXPECT_TRUE(refused.statuses.empty());
        // The loop is given up after a few hops.
        EXPECT_EQ(host.requests().size() - before, std::string(path) == "/loop" ? 4u : 1u);
    }
}

} // namespace
} // namespace tapdeck::win32::test
