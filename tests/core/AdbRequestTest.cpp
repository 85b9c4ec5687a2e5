// Each request as the adb client's command line, and a process runner that
// hands exactly those command lines on, in order.

#include "core/adb/AdbRequest.h"
#include "core/adb/AdbProcessRunner.h"

#include <gtest/gtest.h>

#include <vector>

namespace tapdeck {
namespace {

using Words = std::vector<Text>;

TEST(AdbRequest, EachIsRenderedAsAdbsCommandLine) {
    struct Case {
        const char* name;
        AdbRequest request;
        AdbCommand command;
    };
    const Case cases[] = {
        {"listing", request::ListDevices{}, {Words{u"devices"}, true}},
        {"version", request::ShowVersion{}, {Words{u"version"}, true}},
        {"tap",
         request::Tap{u"emu 1", -1, 2400},
         {Words{u"-s", u"emu 1", u"shell", u"input", u"tap", u"-1", u"2400"}}},
        {"streamed capture",
         request::StreamScreen{u"emu", u"screen.bmp.part"},
         {Words{u"-s", u"emu", u"exec-out", u"screencap", u"-p"}, false, u"screen.bmp.part"}},
        {"capture on the device",
         request::CaptureOnDevice{u"emu"},
         {Words{u"-s", u"emu", u"shell", u"screencap", u"-p", u"/sdcard/screen.bmp"}}},
        {"pull",
         request::PullCapture{u"emu", u"screen.bmp.part"},
         {Words{u"-s", u"emu", u"pull", u"/sdcard/screen.bmp", u"screen.bmp.part"}}},
        {"removal",
         request::RemoveDeviceCapture{u"emu"},
         {Words{u"-s", u"emu", u"shell", u"rm", u"/sdcard/screen.bmp"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(commandFor(c.request), c.command);
    }
}

class RecordingCommands final : public CommandRunner {
public:
    RunResult run(const AdbCommand& command, std::chrono::milliseconds limit) override {
        ran.push_back(command);
        limits.push_back(limit);
        return {RunOutcome::Finished, int(ran.size()), {}};
    }
    RunResult runHere(const AdbCommand& command, std::chrono::milliseconds limit) override {
        return run(command, limit);
    }
    std::vector<RunResult> runAll(std::span<const AdbCommand> commands,
                                  std::chrono::milliseconds limit) override {
        ++batches;
        std::vector<RunResult> results;
        for (const AdbCommand& command : commands)
            results.push_back(run(command, limit));
        return results;
    }
    std::vector<AdbCommand> ran;
    std::vector<std::chrono::milliseconds> limits;
    int batches = 0;
};

TEST(AdbProcessRunner, HandsOnTheRenderedCommandsInOrderWithTheTimeLimit) {
    RecordingCommands commands;
    AdbProcessRunner runner(commands);
    EXPECT_EQ(runner.run(request::ListDevices{}, std::chrono::seconds(7)).exitCode, 1);
    const std::vector<AdbRequest> taps{request::Tap{u"a", 1, 2}, request::Tap{u"b", 3, 4}};
    const std::vector<RunResult> results = runner.runAll(taps, std::chrono::seconds(9));
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[1].exitCode, 3);
    EXPECT_EQ(commands.batches, 1);
    EXPECT_EQ(commands.ran,
              (std::vector{listingCommand(), tapCommand(u"a", 1, 2), tapCommand(u"b", 3, 4)}));
    EXPECT_EQ(commands.limits,
              (std::vector<std::chrono::milliseconds>{
                  std::chrono::seconds(7), std::chrono::seconds(9), std::chrono::seconds(9)}));
}

} // namespace
} // namespace tapdeck
