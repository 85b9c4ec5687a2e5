// When requests go straight to adb's server and when adb runs instead: the
// versions compared before the channel's first use and after each failure,
// "adb version" asked once per state of the adb file, and whatever did not
// reach a server that has gone carried out by adb after all.

#include "core/adb/AdbRequestRunner.h"
#include "FakeAdbServer.h"
#include "QueuedWindow.h"
#include "core/adb/ChannelDeviceWatch.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace tapdeck {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using fakes::FakeAdbServer;
using fakes::ServerMood;

const fs::path kAdb = fs::temp_directory_path().root_path() / "sdk" / "adb";

class OneAdb final : public ToolFiles {
public:
    ToolSearch search() const override {
        ToolSearch search;
        search.pathFolders = {kAdb.parent_path()};
        search.toolFileName = "adb";
        return search;
    }
    ToolFile look(const fs::path& file) const override {
        return present && file == kAdb ? ToolFile::Runnable : ToolFile::Absent;
    }
    fs::path fullPath(const fs::path& file) const override { return file; }
    std::optional<FileStamp> stamp(const fs::path& file) const override {
        return file == kAdb ? std::optional(current) : std::nullopt;
    }
    bool present = true;
    FileStamp current{1000, 7, 42};
};

// adb's processes: "adb version" prints versionOutput; every other command
// finishes with exit code 0 and is noted.
class FakeCommands final : public CommandRunner {
public:
    RunResult run(const AdbCommand& command, std::chrono::milliseconds) override {
        ran.push_back(command);
        if (command == versionCommand())
            return {RunOutcome::Finished, 0, {}, versionOutput};
        return {RunOutcome::Finished, 0, "by process"};
    }
    RunResult runHere(const AdbCommand& command, std::chrono::milliseconds limit) override {
        return run(command, limit);
    }
    std::vector<RunResult> runAll(std::span<const AdbCommand> commands,
                                  std::chrono::milliseconds limit) override {
        std::vector<RunResult> results;
        for (const AdbCommand& command : commands)
            results.push_back(run(command, limit));
        return results;
    }
    std::string versionOutput = "Android Debug Bridge version 1.0.41\nVersion 29.0.6\n";
    std::vector<AdbCommand> ran;
};

class ImmediateWait final : public WindowWait {
public:
    std::unique_ptr<EndSignal> newEndSignal() override { return std::make_unique<Signal>(); }

private:
    class Signal final : public EndSignal {
    public:
        void raise() override {
            const std::scoped_lock lock(m_mutex);
            m_raised = true;
            m_changed.notify_all();
        }
        bool waitKeepingWindow(std::chrono::steady_clock::time_point deadline) override {
            std::unique_lock lock(m_mutex);
            return m_changed.wait_until(lock, deadline, [this] { return m_raised; });
        }

    private:
        std::mutex m_mutex;
        std::condition_variable m_changed;
        bool m_raised = false;
    };
};

class NoFiles final : public FileStore {
public:
    bool replace(TextView, std::string_view) override { return false; }
    FileKind kind(TextView) const override { return FileKind::Missing; }
    std::optional<std::string> read(TextView, std::size_t) const override { return {}; }
    bool rename(TextView, TextView) override { return false; }
    bool remove(TextView) override { return false; }
    std::unique_ptr<NewFile> createNew(TextView) override { return nullptr; }
};

// The runner over fakes of everything it uses.
struct Rig {
    Rig() {
        m_server.devices["emu-5554"] = {};
        m_server.devices["emu-5556"] = {.exitStatus = 2};
    }

    RunResult tap() { return m_runner.run(request::Tap{u"emu-5554", 1, 2}, 5s); }
    [[nodiscard]] std::size_t versionsAsked() const {
        return static_cast<std::size_t>(
            std::count(m_commands.ran.begin(), m_commands.ran.end(), versionCommand()));
    }
    [[nodiscard]] bool serverAskedItsVersion() const {
        const auto asked = m_server.requests();
        return std::find(asked.begin(), asked.end(), "host:version") != asked.end();
    }
    [[nodiscard]] bool tapRanByProcess() const {
        return std::find(m_commands.ran.begin(), m_commands.ran.end(),
                         tapCommand(u"emu-5554", 1, 2)) != m_commands.ran.end();
    }

    OneAdb m_adb;
    FakeCommands m_commands;
    FakeAdbServer m_server;
    NoFiles m_files;
    ImmediateWait m_wait;
    AdbRequestRunner m_runner{{.commands = m_commands,
                               .toolFiles = m_adb,
                               .sockets = m_server,
                               .files = m_files,
                               .wait = m_wait,
                               .server = {}}};
};

class AdbRequestRunnerTest : public ::testing::Test, protected Rig {};

// Equal versions: the version is compared once, then every action goes over
// the channel, several at once too, and no adb runs but "adb version".
TEST_F(AdbRequestRunnerTest, EqualVersionsCarryEveryActionOverTheChannel) {
    const RunResult first = tap();
    EXPECT_TRUE(first.succeeded());
    EXPECT_EQ(first.toolPath, kAdb.u16string());
    EXPECT_TRUE(serverAskedItsVersion());
    m_server.forget();

    const std::vector<RunResult> several = m_runner.runAll(
        std::vector<AdbRequest>{request::Tap{u"emu-5554", 1, 2}, request::Tap{u"emu-5556", 1, 2},
                                request::Tap{u"ghost", 1, 2}},
        5s);

    ASSERT_EQ(several.size(), 3u);
    EXPECT_EQ(several[0].exitCode, 0);
    EXPECT_EQ(several[1].exitCode, 2);
    EXPECT_EQ(several[2].errorLine, "error: device 'ghost' not found");
    EXPECT_FALSE(serverAskedItsVersion());
    EXPECT_EQ(m_commands.ran, std::vector{versionCommand()});
}

// Whatever stands in the channel's way, adb runs as it always has, and the
// channel is tried again on the next action.
TEST_F(AdbRequestRunnerTest, AdbRunsInsteadWhereTheChannelCannotBeUsed) {
    struct Case {
        const char* name;
        std::function<void(Rig&)> arrange;
        bool serverAskedNextTime;
    };
    const Case cases[] = {
        {"the server is of another version", [](Rig& t) { t.m_server.version = 40; }, true},
        {"no server answers", [](Rig& t) { t.m_server.mood = ServerMood::Away; }, false},
        {"something else on the port speaks garbage",
         [](Rig& t) { t.m_server.mood = ServerMood::Garbage; }, true},
        {"adb does not say its version",
         [](Rig& t) { t.m_commands.versionOutput = "usage: adb ...\n"; }, false},
        {"there is no adb", [](Rig& t) { t.m_adb.present = false; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        c.arrange(rig);

        EXPECT_EQ(rig.tap().errorLine, "by process");
        EXPECT_TRUE(rig.tapRanByProcess());

        rig.m_server.forget();
        (void)rig.tap();
        EXPECT_EQ(rig.serverAskedItsVersion(), c.serverAskedNextTime);
        EXPECT_LE(rig.versionsAsked(), 1u) << "adb version was asked again of an unchanged file";
    }
}

// "adb version" is asked again only once the file has changed.
TEST_F(AdbRequestRunnerTest, AdbsVersionIsAskedOncePerStateOfItsFile) {
    m_server.version = 40;
    (void)tap();
    (void)tap();
    EXPECT_EQ(versionsAsked(), 1u);

    m_adb.current.modified += 1;
    m_commands.versionOutput = "Android Debug Bridge version 1.0.40\n";
    m_commands.ran.clear();
    m_server.forget();
    EXPECT_TRUE(tap().succeeded());
    EXPECT_EQ(versionsAsked(), 1u);
    EXPECT_FALSE(tapRanByProcess()) << "the new adb's version matches the server's";
}

// A server gone since the last action: the tap reached nothing, so adb
// carries it out at once; the version is compared again next time.
TEST_F(AdbRequestRunnerTest, ServerGoneBeforeAnActionLeavesItToAdb) {
    (void)tap();
    m_server.mood = ServerMood::Away;
    EXPECT_EQ(tap().errorLine, "by process");

    m_server.mood = ServerMood::Serving;
    m_server.forget();
    m_commands.ran.clear();
    EXPECT_TRUE(tap().succeeded());
    EXPECT_TRUE(serverAskedItsVersion());
    EXPECT_FALSE(tapRanByProcess());
}

// A server that breaks off or falls silent in the middle ends that action
// (the device may have seen it: nothing is repeated); the next action
// compares versions again.
TEST_F(AdbRequestRunnerTest, ServerLostInTheMiddleEndsTheActionWithoutRepeatingIt) {
    for (const ServerMood mood : {ServerMood::BreaksOff, ServerMood::Silent}) {
        SCOPED_TRACE(static_cast<int>(mood));
        m_server.mood = ServerMood::Serving;
        (void)tap();
        m_server.mood = mood;
        m_commands.ran.clear();

        const RunResult lost = tap();

        EXPECT_TRUE(lost.outcome == RunOutcome::ServerLost ||
                    lost.outcome == RunOutcome::ServerTimedOut);
        EXPECT_FALSE(tapRanByProcess());
        m_server.mood = ServerMood::Serving;
        m_server.forget();
        (void)tap();
        EXPECT_TRUE(serverAskedItsVersion());
    }
}

// What the channel does not carry runs as adb, the server untouched.
TEST_F(AdbRequestRunnerTest, RequestsTheChannelDoesNotCarryRunAsAdb) {
    (void)m_runner.run(request::ShowVersion{}, 5s);
    (void)m_runner.runAll(std::vector<AdbRequest>{request::CaptureOnDevice{u"emu-5554"}}, 5s);
    EXPECT_EQ(m_commands.ran,
              (std::vector{versionCommand(), commandFor(request::CaptureOnDevice{u"emu-5554"})}));
    EXPECT_TRUE(m_server.connections().empty());
}

// After a listing over the channel the list follows the server; after one
// by adb processes nothing follows it, as the server in use may be about to
// change.
TEST_F(AdbRequestRunnerTest, OnlyAListingOverTheChannelIsFollowedByTheServer) {
    struct Case {
        const char* name;
        std::function<void(Rig&)> arrange;
        bool followed;
    };
    const Case cases[] = {
        {"equal versions", [](Rig&) {}, true},
        {"the server is of another version", [](Rig& t) { t.m_server.version = 40; }, false},
        {"no server answers", [](Rig& t) { t.m_server.mood = ServerMood::Away; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        c.arrange(rig);
        rig.m_server.deviceList = "emu-5554\tdevice\n";
        fakes::QueuedWindow window;
        std::vector<std::string> lists;
        ChannelDeviceWatch watch(rig.m_runner, {rig.m_server, window, {}});
        watch.deliverTo([&](std::string list) { lists.push_back(std::move(list)); });

        (void)rig.m_runner.run(request::ListDevices{}, 5s);
        EXPECT_EQ(rig.m_runner.channelInUse(), c.followed);
        rig.m_server.mood = ServerMood::Serving;
        watch.keepWatching();

        if (c.followed) {
            ASSERT_TRUE(window.runNext(10s));
            EXPECT_EQ(lists, std::vector<std::string>{"emu-5554\tdevice\n"});
        } else {
            EXPECT_FALSE(window.runNext(200ms));
            EXPECT_TRUE(rig.m_server.waitForFollowers(0, 0ms));
        }
    }
}

} // namespace
} // namespace tapdeck
