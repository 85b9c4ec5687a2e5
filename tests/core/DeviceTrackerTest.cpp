// adb's server's device list followed on a thread of its own: each new list
// reaches the window's thread in order and a repeat does not, a window that
// falls behind gets the newest, whatever ends the server's stream lets the
// tracker rest until it is started again, and stopping never waits long.

#include "core/adb/DeviceTracker.h"
#include "FakeAdbServer.h"
#include "QueuedWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tapdeck {
namespace {

using namespace std::chrono_literals;
using fakes::FakeAdbServer;
using fakes::QueuedWindow;
using fakes::ServerMood;
using Lists = std::vector<std::string>;

// Only a fault comes near it.
constexpr std::chrono::milliseconds kLimit = 10s;
constexpr char kFirst[] = "emulator-5554\tdevice\n";

// The tracker over a fake server; the test's thread is the window's.
struct Rig {
    Rig() { server.deviceList = kFirst; }

    [[nodiscard]] std::size_t followRequests() const {
        const auto asked = server.requests();
        return static_cast<std::size_t>(
            std::count(asked.begin(), asked.end(), "host:track-devices"));
    }
    // Starts the tracker until it follows the server again: a tracker whose
    // connection has just ended may not have finished ending.
    [[nodiscard]] bool startUntilFollowing() {
        const auto deadline = std::chrono::steady_clock::now() + kLimit;
        while (std::chrono::steady_clock::now() < deadline) {
            tracker->start();
            if (server.waitForFollowers(1, 20ms))
                return true;
        }
        return false;
    }

    FakeAdbServer server;
    QueuedWindow window;
    Lists handed;
    std::optional<DeviceTracker> tracker{
        std::in_place, DeviceTrackerParts{server, window, {}},
        [this](std::string list) { handed.push_back(std::move(list)); }};
};

TEST(DeviceTracker, ListsReachTheWindowInOrderAndARepeatDoesNot) {
    Rig rig;
    rig.tracker->start();
    ASSERT_TRUE(rig.server.waitForFollowers(1, kLimit));
    rig.window.runWaiting();
    EXPECT_EQ(rig.handed, Lists{kFirst});

    struct Step {
        const char* name;
        std::string list;
        Lists handed;
    };
    const std::string two = "emulator-5554\tdevice\nemulator-5556\toffline\n";
    const std::string twoReady = "emulator-5554\tdevice\nemulator-5556\tdevice\n";
    const Step steps[] = {
        {"one more", two, {two}},
        {"a repeat", two, {}},
        {"a change of state", twoReady, {twoReady}},
        {"all gone", "", {""}},
        {"an earlier list again", kFirst, {kFirst}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        rig.handed.clear();
        // Started while it follows: nothing changes.
        rig.tracker->start();

        rig.server.pushDeviceList(step.list);

        ASSERT_TRUE(rig.server.waitForFollowers(1, kLimit));
        EXPECT_EQ(rig.window.waiting(), step.handed.size());
        rig.window.runWaiting();
        EXPECT_EQ(rig.handed, step.handed);
    }
    EXPECT_EQ(rig.followRequests(), 1u);
}

TEST(DeviceTracker, WindowThatFallsBehindGetsOnlyTheNewestList) {
    Rig rig;
    rig.tracker->start();
    ASSERT_TRUE(rig.server.waitForFollowers(1, kLimit));
    for (const char* list : {"a\tdevice\n", "b\tdevice\n", "c\tdevice\n"}) {
        rig.server.pushDeviceList(list);
        ASSERT_TRUE(rig.server.waitForFollowers(1, kLimit));
    }

    EXPECT_EQ(rig.window.waiting(), 1u);
    rig.window.runWaiting();
    EXPECT_EQ(rig.handed, Lists{"c\tdevice\n"});

    // Caught up, it gets the next list as it comes.
    rig.server.pushDeviceList("d\tdevice\n");
    ASSERT_TRUE(rig.server.waitForFollowers(1, kLimit));
    rig.window.runWaiting();
    EXPECT_EQ(rig.handed, (Lists{"c\tdevice\n", "d\tdevice\n"}));
}

// Once the stream ends, breaks or carries what is no list, the tracker lets
// the connection go; started again it connects anew and hands over the
// server's list, the same as the last one too, as it may be news to the
// window by then.
TEST(DeviceTracker, EndOfTheStreamLetsItRestUntilStartedAgain) {
    struct Case {
        const char* name;
        std::function<void(FakeAdbServer&)> before;
        std::function<void(FakeAdbServer&)> after;
    };
    const auto nothing = [](FakeAdbServer&) {};
    const Case cases[] = {
        {"the server goes away", nothing, [](FakeAdbServer& server) { server.endFollowing(); }},
        {"bytes that are no list", nothing,
         [](FakeAdbServer& server) { server.pushBytes("HTTP/1.1 200 OK\r\n\r\n"); }},
        {"the connection is reset",
         [](FakeAdbServer& server) { server.mood = ServerMood::BreaksOff; }, nothing},
        {"something else answers", [](FakeAdbServer& server) { server.mood = ServerMood::Garbage; },
         nothing},
        {"nothing listens", [](FakeAdbServer& server) { server.mood = ServerMood::Away; }, nothing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        c.before(rig.server);
        rig.tracker->start();
        if (rig.server.mood == ServerMood::Serving) {
            ASSERT_TRUE(rig.server.waitForFollowers(1, kLimit));
        }
        c.after(rig.server);

        EXPECT_TRUE(rig.server.waitForFollowers(0, kLimit));
        rig.server.mood = ServerMood::Serving;
        rig.window.runWaiting();
        rig.handed.clear();

        ASSERT_TRUE(rig.startUntilFollowing());
        rig.window.runWaiting();
        EXPECT_EQ(rig.handed, Lists{kFirst});
    }
}

// The tracker goes while its thread waits for the server: it returns soon,
// with the connection closed, and the list still waiting for the window is
// dropped.
TEST(DeviceTracker, GoingWhileItWaitsReturnsPromptlyAndDropsWhatWaits) {
    Rig rig;
    rig.tracker->start();
    ASSERT_TRUE(rig.server.waitForFollowers(1, kLimit));
    ASSERT_EQ(rig.window.waiting(), 1u);

    const auto before = std::chrono::steady_clock::now();
    rig.tracker.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 2s);

    EXPECT_TRUE(rig.server.waitForFollowers(0, 0ms));
    rig.window.runWaiting();
    EXPECT_TRUE(rig.handed.empty());
}

} // namespace
} // namespace tapdeck
