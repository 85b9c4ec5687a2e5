// The program's requests carried straight to adb's server: the bytes each
// sends, byte for byte, and what the user's side gets back for every answer
// (done, refused, a server that is away, hostile, silent or breaks off),
// against adb's server in memory.

#include "core/adb/ServerChannel.h"
#include "FakeAdbServer.h"
#include "core/adb/AdbProblem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>

namespace tapdeck {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using fakes::FakeAdbServer;
using fakes::ServerMood;

// Files made anew in memory; "taken" stands for a name something holds.
class MemoryFiles final : public FileStore {
public:
    bool replace(TextView, std::string_view) override { return false; }
    FileKind kind(TextView name) const override {
        return files.contains(encodeUtf8Lossy(name)) ? FileKind::Regular : FileKind::Missing;
    }
    std::optional<std::string> read(TextView name, std::size_t) const override {
        const auto file = files.find(encodeUtf8Lossy(name));
        return file == files.end() ? std::nullopt : std::optional(file->second);
    }
    bool rename(TextView, TextView) override { return false; }
    bool remove(TextView) override { return false; }
    std::unique_ptr<NewFile> createNew(TextView name) override {
        const std::string key = encodeUtf8Lossy(name);
        if (files.contains(key))
            return nullptr;
        return std::make_unique<Writer>(files[key]);
    }
    std::map<std::string, std::string> files;

private:
    class Writer final : public NewFile {
    public:
        explicit Writer(std::string& into) : m_into(into) {}
        bool write(std::string_view bytes) override {
            m_into += bytes;
            return true;
        }

    private:
        std::string& m_into;
    };
};

class ServerChannelTest : public ::testing::Test {
protected:
    ServerChannelTest() { m_server.devices["emu-5554"] = {}; }

    ChannelRun run(const AdbRequest& request) {
        return m_channel.run(request, std::chrono::steady_clock::now() + 5s);
    }

    FakeAdbServer m_server;
    MemoryFiles m_files;
    ServerChannel m_channel{m_server, m_files, AdbServerAddress{"::1", 5099, u"[::1]:5099", false}};
};

// What goes out for each request, every length included, on each connection.
TEST_F(ServerChannelTest, SendsAdbsRequestsByteForByte) {
    struct Case {
        const char* name;
        AdbRequest request;
        std::string features;
        std::vector<std::string> connections;
    };
    const Case cases[] = {
        {"a tap where the shell speaks protocol 2",
         request::Tap{u"emu-5554", 10, 20},
         "cmd,shell_v2",
         {"001dhost-serial:emu-5554:features",
          "0017host:transport:emu-5554001cshell,v2,raw:input tap 10 20"}},
        {"a tap on an older shell",
         request::Tap{u"emu-5554", 10, 20},
         "cmd",
         {"001dhost-serial:emu-5554:features", "0017host:transport:emu-5554"
                                               "0015shell:input tap 10 20"}},
        {"the streamed capture",
         request::StreamScreen{u"emu-5554", u"screen.bmp.part"},
         "shell_v2",
         {"0017host:transport:emu-5554"
          "0011exec:screencap -p"}},
        {"the listing", request::ListDevices{}, "shell_v2", {"000chost:devices"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_server.forget();
        m_files.files.clear();
        m_server.devices["emu-5554"].features = c.features;
        ServerChannel channel{m_server, m_files,
                              AdbServerAddress{"::1", 5099, u"[::1]:5099", false}};

        const ChannelRun done = channel.run(c.request, std::chrono::steady_clock::now() + 5s);

        EXPECT_TRUE(done.result.succeeded());
        EXPECT_FALSE(done.unreachable);
        EXPECT_EQ(m_server.connections(), c.connections);
        EXPECT_EQ(m_server.lastHost, "::1");
        EXPECT_EQ(m_server.lastPort, 5099);
    }
}

// The user's side gets what the adb client would have handed on: the shell's
// exit status and error line, adb's own "error: ..." line for a refusal
// (so its troubles are recognised as before), the listing as "adb devices"
// prints it, the capture's bytes as they came.
TEST_F(ServerChannelTest, HandsBackWhatTheClientWouldHave) {
    m_server.devices["emu-5554"] = {.exitStatus = 3, .errorOutput = "warn\nboom\n"};
    const RunResult failed = run(request::Tap{u"emu-5554", 1, 2}).result;
    EXPECT_EQ(failed.outcome, RunOutcome::Finished);
    EXPECT_EQ(failed.exitCode, 3);
    EXPECT_EQ(failed.errorLine, "boom");

    const RunResult missing = run(request::Tap{u"ghost", 1, 2}).result;
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.errorLine, "error: device 'ghost' not found");
    EXPECT_EQ(recogniseAdbProblem(missing.errorText), AdbProblem::DeviceNotFound);

    m_server.devices["emu-5554"] = {.refusesExec = true};
    const RunResult refused = run(request::StreamScreen{u"emu-5554", u"a.part"}).result;
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refusedStream(refused.errorText)) << refused.errorText;

    m_server.deviceList = "emu-5554\tdevice\nemu-5556\toffline\n";
    EXPECT_EQ(run(request::ListDevices{}).result.output,
              "List of devices attached\nemu-5554\tdevice\nemu-5556\toffline\n\n");

    const std::string png = "\x89PNG\r\n\x1a\n\0\0\r\n"s + std::string(200'000, '\x7f');
    m_server.devices["emu-5554"] = {.execOutput = png};
    EXPECT_TRUE(run(request::StreamScreen{u"emu-5554", u"b.part"}).result.succeeded());
    EXPECT_EQ(m_files.files["b.part"], png);
}

// A device's features are asked once: again only after a listing, or after
// a call to it that did not complete (another device may have its serial).
TEST_F(ServerChannelTest, AsksADevicesFeaturesOnceUntilAListingOrAFailure) {
    const auto featuresAsked = [this] {
        const std::vector<std::string> requests = m_server.requests();
        return std::count(requests.begin(), requests.end(), "host-serial:emu-5554:features");
    };
    (void)run(request::Tap{u"emu-5554", 1, 2});
    (void)run(request::Tap{u"emu-5554", 3, 4});
    EXPECT_EQ(featuresAsked(), 1);

    (void)run(request::ListDevices{});
    (void)run(request::Tap{u"emu-5554", 1, 2});
    EXPECT_EQ(featuresAsked(), 2);

    // Gone, and back as a device of an older shell under the same serial.
    m_server.devices.erase("emu-5554");
    EXPECT_EQ(run(request::Tap{u"emu-5554", 1, 2}).result.exitCode, 1);
    m_server.devices["emu-5554"] = {.features = "cmd"};
    m_server.forget();
    EXPECT_TRUE(run(request::Tap{u"emu-5554", 5, 6}).result.succeeded());
    EXPECT_EQ(m_server.requests(),
              (std::vector<std::string>{"host-serial:emu-5554:features", "host:transport:emu-5554",
                                        "shell:input tap 5 6"}));
}

// A capture file that cannot be made anew is told before anything is asked.
TEST_F(ServerChannelTest, CaptureIntoATakenNameAsksNothing) {
    m_files.files["taken.part"] = "keep";
    EXPECT_EQ(run(request::StreamScreen{u"emu-5554", u"taken.part"}).result.outcome,
              RunOutcome::OutputNotWritable);
    EXPECT_TRUE(m_server.connections().empty());
    EXPECT_EQ(m_files.files["taken.part"], "keep");
}

TEST_F(ServerChannelTest, ServerTroublesEndTheRequestAndSayWhetherAnythingReachedIt) {
    struct Case {
        ServerMood mood;
        RunOutcome outcome;
        bool unreachable;
    };
    const Case cases[] = {
        {ServerMood::Away, RunOutcome::ServerLost, true},
        {ServerMood::Garbage, RunOutcome::ServerLost, false},
        {ServerMood::Silent, RunOutcome::ServerTimedOut, false},
        {ServerMood::BreaksOff, RunOutcome::ServerLost, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mood));
        m_server.mood = c.mood;
        m_files.files.clear();
        for (const AdbRequest& request : {AdbRequest(request::Tap{u"emu-5554", 1, 2}),
                                          AdbRequest(request::StreamScreen{u"emu-5554", u"c.part"}),
                                          AdbRequest(request::ListDevices{})}) {
            m_files.files.clear();
            const ChannelRun done = run(request);
            EXPECT_EQ(done.result.outcome, c.outcome);
            EXPECT_EQ(done.unreachable, c.unreachable);
        }
        EXPECT_EQ(m_channel.serverVersion(std::chrono::steady_clock::now() + 1s), std::nullopt);
    }
    m_server.mood = ServerMood::Serving;
    EXPECT_EQ(m_channel.serverVersion(std::chrono::steady_clock::now() + 1s), 41);
}

TEST(ServerChannel, CarriesTheListingTapsAndTheStreamedCaptureOnly) {
    EXPECT_TRUE(ServerChannel::carries(request::ListDevices{}));
    EXPECT_TRUE(ServerChannel::carries(request::Tap{u"a", 1, 2}));
    EXPECT_TRUE(ServerChannel::carries(request::StreamScreen{u"a", u"f"}));
    EXPECT_FALSE(ServerChannel::carries(request::ShowVersion{}));
    EXPECT_FALSE(ServerChannel::carries(request::CaptureOnDevice{u"a"}));
    EXPECT_FALSE(ServerChannel::carries(request::PullCapture{u"a", u"f"}));
    EXPECT_FALSE(ServerChannel::carries(request::RemoveDeviceCapture{u"a"}));
}

} // namespace
} // namespace tapdeck
