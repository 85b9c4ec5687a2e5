// The screen window's behaviour against fakes: the live screen of the first
// selected instance, one frame in flight, and what the user does on the
// screen sent to every selected instance at its own scale.

#include "core/ui/ScreenSession.h"

#include "core/DialogRig.h"
#include "core/QueuedWindow.h"
#include "core/dialogs/Strings.h"
#include "fixtures/TestFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace tapdeck {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Runs = std::vector<std::string>;

// A raw frame as screencap writes it: the 16-byte header, then RGBA rows.
std::string rawFrame(std::uint32_t width, std::uint32_t height, std::uint8_t red) {
    std::string bytes;
    // Width, height, format 1 and a zero word, each 32 bits written low byte first, make the
    // 16-byte header. The raw-frame tests read format 1 as RGBA.
    for (const std::uint32_t word : {width, height, 1u, 0u})
        for (int shift = 0; shift < 32; shift += 8)
            bytes += char((word >> shift) & 0xFF);
    for (std::uint32_t i = 0; i < width * height; ++i)
        bytes += std::string{char(red), char(0x20), char(0x30), char(0xFF)};
    return bytes;
}

struct SessionRig {
    explicit SessionRig(std::map<std::string, PixelSize> screens = {}) : sizes(std::move(screens)) {
        // The fake runner answers through this rig, so every adb request a test makes goes through
        // answer().
        dialogRig.runner.answerHere = [this](const AdbRequest& request) { return answer(request); };
    }

    // What each instance answers: a raw frame of its size, "wm size", and
    // success for the rest.
    RunResult answer(const AdbRequest& request) {
        if (const auto* frame = std::get_if<request::ScreenFrame>(&request)) {
            // at() throws for a serial the rig was not given, so a test that takes frames or sizes
            // must list every chosen instance.
            const PixelSize size = sizes.at(fakes::narrow(frame->serial));
            // A PNG request always gets pngAnswer. A raw request gets rawAnswer when a test has
            // set it, and otherwise a frame of the instance's own size.
            if (frame->png)
                return {RunOutcome::Finished, 0, {}, pngAnswer};
            return {RunOutcome::Finished,
                    0,
                    {},
                    rawAnswer.value_or(
                        rawFrame(std::uint32_t(size.width), std::uint32_t(size.height), 0x10))};
        }
        if (const auto* shell = std::get_if<request::DeviceShell>(&request);
            shell && shell->command == "wm size") {
            const PixelSize size = sizes.at(fakes::narrow(shell->serial));
            // The answer has the form parseWmSize accepts, so the session learns each instance's
            // size from it.
            return {RunOutcome::Finished,
                    0,
                    {},
                    "Physical size: " + std::to_string(size.width) + "x" +
                        std::to_string(size.height) + "\n"};
        }
        // Taps, swipes, keys and text all succeed, with exit 0 and no output.
        return {RunOutcome::Finished, 0, {}};
    }

    // Waits (a hang guard only) until the instances have run count requests.
    Runs runsOnceThere(std::size_t count) {
        const Clock::time_point giveUp = Clock::now() + 10s;
        Runs runs = dialogRig.runner.ranHere();
        // Runs happen off the test's thread, so this polls the fake runner. After 10 s it returns
        // what there is, and the test's own check then fails instead of hanging.
        while (runs.size() < count && Clock::now() < giveUp) {
            std::this_thread::sleep_for(1ms);
            runs = dialogRig.runner.ranHere();
        }
        return runs;
    }

    // A drag on the shown image of size image, from one pixel to another.
    void drag(PixelSize image, PixelPoint from, PixelPoint to) {
        const Clock::time_point start = Clock::now();
        // The scale is 1.0, and the release comes 300 ms after the press, which gives the recorded
        // swipe its duration of 300.
        session.pointerPressed(from, image, 1.0, start);
        session.pointerMoved(to, start + 100ms);
        session.pointerReleased(to, start + 300ms);
    }

    std::map<std::string, PixelSize> sizes;
    std::optional<std::string> rawAnswer;
    // It starts with the eight-byte PNG signature that startsAsPng looks for.
    std::string pngAnswer = "\x89PNG\r\n\x1a\n....";
    DialogRig dialogRig;
    fakes::QueuedWindow window;
    // It is declared last, so it is built after the rig parts and window it refers to and
    // destroyed before them.
    ScreenSession session{{.dialog = dialogRig.dialog,
                           .preview = dialogRig.preview,
                           .runner = dialogRig.runner,
                           .window = window,
                           .files = dialogRig.files,
                           .messages = dialogRig.messages}};
};

TEST(ScreenSession, ShowsTheFirstSelectedInstanceLiveOneFrameAtATime) {
    SessionRig rig({{"a", {3, 2}}, {"b", {4, 4}}});
    rig.dialogRig.chooseAll({u"a", u"b"});
    rig.dialogRig.dialog.perform(Action::ShowPreview);
    // Live starts only once the window is on the screen, and only the first chosen instance, a, is
    // captured.
    rig.session.onScreenChanged(true);
    EXPECT_TRUE(rig.dialogRig.preview.live);

    // The frame arrives as work posted to the window; running it on the test's thread puts it in
    // the preview.
    ASSERT_TRUE(rig.window.runNext(10s));
    ASSERT_TRUE(rig.dialogRig.preview.frame);
    const LiveFrame& frame = *rig.dialogRig.preview.frame;
    EXPECT_EQ(frame.size, (PixelSize{3, 2}));
    ASSERT_TRUE(frame.pixels);
    EXPECT_EQ(*frame.pixels, std::vector<std::uint32_t>(6, 0xFF102030u));
    EXPECT_EQ(rig.dialogRig.log.back(), "preview: frame 3x2 | Tapdeck - 화면 (a)");
    // Until it is painted, no other frame is asked for.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(rig.dialogRig.runner.ranHere(), (Runs{"a: exec-out screencap"}));

    rig.session.frameShown();
    EXPECT_EQ(rig.runsOnceThere(2).size(), 2u);
    EXPECT_EQ(rig.dialogRig.preview.liveStatus, u"1 fps, 3 × 2");
}

TEST(ScreenSession, AsksNothingWhileTheWindowIsOffTheScreenOrLiveIsOff) {
    SessionRig rig({{"a", {3, 2}}});
    rig.dialogRig.choose(u"a");
    rig.dialogRig.dialog.perform(Action::ShowPreview);
    rig.session.onScreenChanged(true);
    ASSERT_TRUE(rig.window.runNext(10s));

    // Off the screen, even a painted frame asks for nothing. Back on, the next screencap comes
    // without waiting for a frame to be painted.
    rig.session.onScreenChanged(false);
    rig.session.frameShown();
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(rig.dialogRig.runner.ranHere().size(), 1u);

    rig.session.onScreenChanged(true);
    EXPECT_EQ(rig.runsOnceThere(2).size(), 2u);
    ASSERT_TRUE(rig.window.runNext(10s));

    // The user turns live off: the frame under way is not shown, none follows.
    rig.session.liveToggled(false);
    rig.session.frameShown();
    std::this_thread::sleep_for(50ms);
    // Running the posted work is what would show a late frame; the status stays empty all the
    // same.
    rig.window.runWaiting();
    EXPECT_EQ(rig.dialogRig.runner.ranHere().size(), 2u);
    EXPECT_TRUE(rig.dialogRig.preview.liveStatus.empty());
}

TEST(ScreenSession, AsksForPngOnceRawFramesAreNotUnderstood) {
    SessionRig rig({{"a", {3, 2}}});
    // Seven bytes are shorter than any raw header, so the same capture is asked again with
    // screencap -p.
    rig.rawAnswer = std::string(7, 'x');
    rig.dialogRig.choose(u"a");
    rig.dialogRig.dialog.perform(Action::ShowPreview);
    rig.session.onScreenChanged(true);
    ASSERT_TRUE(rig.window.runNext(10s));
    EXPECT_EQ(rig.dialogRig.runner.ranHere(),
              (Runs{"a: exec-out screencap", "a: exec-out screencap -p"}));
    ASSERT_TRUE(rig.dialogRig.preview.frame && rig.dialogRig.preview.frame->png);
    EXPECT_EQ(*rig.dialogRig.preview.frame->png, rig.pngAnswer);
}

TEST(ScreenSession, LiveNeedsASelectedInstance) {
    SessionRig rig;
    rig.session.liveToggled(true);
    // With nothing chosen, live stays off and the user is told why.
    EXPECT_FALSE(rig.dialogRig.preview.live);
    EXPECT_EQ(rig.dialogRig.log.back(), "preview: tell 선택된 항목이 없습니다.");
}

TEST(ScreenSession, ADragReachesEveryInstanceAsASwipeAtItsOwnScale) {
    SessionRig rig({{"big", {1080, 2400}}, {"small", {720, 1280}}, {"wide", {1080, 1920}}});
    rig.dialogRig.chooseAll({u"big", u"small", u"wide"});
    rig.drag({1080, 2400}, {540, 1800}, {540, 600});

    Runs runs = rig.runsOnceThere(6);
    // Runs on different instances come in no fixed order, so they are sorted before the
    // comparison.
    std::sort(runs.begin(), runs.end());
    // Each target scales by its own wm size. On small, 1800 × 1280 / 2400 = 960 and 540 × 720 /
    // 1080 = 360. On wide, 1800 × 1920 / 2400 = 1440.
    EXPECT_EQ(runs, (Runs{"big: shell input swipe 540 1800 540 600 300", "big: shell wm size",
                          "small: shell input swipe 360 960 360 320 300", "small: shell wm size",
                          "wide: shell input swipe 540 1440 540 480 300", "wide: shell wm size"}));
    // Sizes are asked once.
    rig.drag({1080, 2400}, {0, 0}, {1079, 2399});
    // Six runs before and three swipes now make 9.
    EXPECT_EQ(rig.runsOnceThere(9).size(), 9u);
    rig.window.runWaiting();
    // Once the results reach the window, the user is told that the input was scaled to each
    // instance.
    EXPECT_EQ(rig.dialogRig.log.back(), "preview: tell " + fakes::narrow(strings::kScaledToEach));
}

TEST(ScreenSession, KeysAndTextGoToEverySelectedInstance) {
    SessionRig rig;
    rig.dialogRig.chooseAll({u"a", u"b"});
    rig.session.keyClicked(DeviceKey::Back);
    rig.session.keyClicked(DeviceKey::Home);
    rig.session.keyClicked(DeviceKey::Recents);
    rig.session.textSent(u"it's $(id)");
    Runs runs = rig.runsOnceThere(8);
    // A stable sort on the serial prefix keeps each instance's runs in click order.
    std::stable_sort(runs.begin(), runs.end(), [](const std::string& x, const std::string& y) {
        return x.substr(0, 2) < y.substr(0, 2);
    });
    // Back, Home and Recents are key codes 4, 3 and 187. The text is wrapped in single quotes, its
    // own quote is closed, escaped and reopened, and the space is sent as %s, so $(id) reaches
    // input as typed.
    EXPECT_EQ(runs,
              (Runs{"a: shell input keyevent 4", "a: shell input keyevent 3",
                    "a: shell input keyevent 187", R"(a: shell input text 'it'\''s%s$(id)')",
                    "b: shell input keyevent 4", "b: shell input keyevent 3",
                    "b: shell input keyevent 187", R"(b: shell input text 'it'\''s%s$(id)')"}));
}

TEST(ScreenSession, TextADeviceCannotTypeIsNotSent) {
    SessionRig rig;
    rig.dialogRig.choose(u"a");
    // Only the characters that cannot be typed, 안녕, are named; nothing is sent for either text.
    rig.session.textSent(u"안녕 hi");
    rig.session.textSent(u"");
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(rig.dialogRig.runner.ranHere().empty());
    ASSERT_GE(rig.dialogRig.log.size(), 2u);
    EXPECT_EQ(rig.dialogRig.log[rig.dialogRig.log.size() - 2],
              "preview: tell " + fakes::narrow(strings::untypableTextMessage(U"안녕")));
    EXPECT_EQ(rig.dialogRig.log.back(),
              "preview: tell " + fakes::narrow(strings::kTextNothingToSend));
}

TEST(ScreenSession, WhatArrivesWhileTheMainWindowWaitsForAdbIsDropped) {
    SessionRig rig;
    rig.dialogRig.choose(u"a");
    rig.dialogRig.window.tapX = u"1";
    rig.dialogRig.window.tapY = u"2";
    // The during hook runs while the main window's own tap waits on adb, so the key and the drag
    // arrive in the middle of that run.
    rig.dialogRig.runner.script.push_back({.during = [&rig] {
        rig.session.keyClicked(DeviceKey::Back);
        rig.drag({100, 100}, {1, 1}, {90, 90});
    }});
    rig.dialogRig.dialog.tap();
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(rig.dialogRig.runner.ranHere().empty());
    // Exactly two busy notices are expected: one for the key, and one for the whole drag.
    EXPECT_EQ(std::count(rig.dialogRig.log.begin(), rig.dialogRig.log.end(),
                         "preview: tell " + fakes::narrow(strings::kPreviewBusy)),
              2);
}

TEST(ScreenSession, ADoubleClickFillsXAndYAndTapsEveryInstanceAtItsScale) {
    SessionRig rig({{"big", {1080, 2400}}, {"small", {540, 1200}}});
    rig.dialogRig.chooseAll({u"big", u"small"});
    const Clock::time_point start = Clock::now();
    // Two clicks 150 ms apart make a double click.
    for (const Clock::time_point at : {start, start + 150ms}) {
        rig.session.pointerPressed({1079, 0}, {1080, 2400}, 1.0, at);
        rig.session.pointerReleased({1079, 0}, at + 50ms);
    }
    // The fields receive the image coordinates, not any instance's scaled ones.
    EXPECT_EQ(rig.dialogRig.window.tapX, u"1079");
    EXPECT_EQ(rig.dialogRig.window.tapY, u"0");
    Runs runs = rig.runsOnceThere(4);
    std::sort(runs.begin(), runs.end());
    // small is half of big: 1079 × 540 / 1080 = 539.5 rounds up to 540, then is held to the last
    // column, 539.
    EXPECT_EQ(runs, (Runs{"big: shell input tap 1079 0", "big: shell wm size",
                          "small: shell input tap 539 0", "small: shell wm size"}));
}

TEST(ScreenSession, AFailureOnOneInstanceIsToldWithItsSerial) {
    SessionRig rig;
    rig.dialogRig.chooseAll({u"a", u"b"});
    rig.dialogRig.runner.answerHere = [](const AdbRequest& request) {
        // std::get expects a shell request, which is the only kind a key click sends.
        const bool onA = std::get<request::DeviceShell>(request).serial == u"a";
        return onA ? RunResult{RunOutcome::Finished, 1, "error: device offline"}
                   : RunResult{RunOutcome::Finished, 0, {}};
    };
    rig.session.keyClicked(DeviceKey::Home);
    ASSERT_TRUE(rig.window.runNext(10s));
    // The notice names the failing serial before the reason.
    EXPECT_TRUE(rig.dialogRig.log.back().starts_with("preview: tell a에서 실패: "))
        << rig.dialogRig.log.back();
}

// The runs on one instance, in order, without its size being asked.
Runs runsOn(const Runs& runs, const std::string& serial) {
    Runs on;
    for (const std::string& run : runs)
        if (run.starts_with(serial + ": ") && !run.ends_with("wm size"))
            on.push_back(run.substr(serial.size() + 2));
    return on;
}

// The lines of a macro file but its waits, which follow the test's own pace.
std::string withoutWaits(const std::string& file) {
    std::string kept;
    std::size_t start = 0;
    while (start < file.size()) {
        const std::size_t end = file.find('\n', start);
        // On the last line without a newline, end is npos, so substr takes the rest and start
        // jumps to the end, which ends the loop.
        const std::string line = file.substr(start, end - start);
        if (!line.starts_with("wait "))
            kept += line + "\n";
        start = end == std::string::npos ? file.size() : end + 1;
    }
    return kept;
}

TEST(ScreenSession, RecordsWhatIsDoneAndPlaysItOnEveryInstanceAtItsOwnScale) {
    const fixtures::TestFolder folder;
    SessionRig rig({{"big", {1080, 2400}}, {"small", {540, 1200}}, {"mid", {720, 1600}}});
    rig.dialogRig.choose(u"big");

    // Nothing shown: nothing to record on.
    rig.session.recordClicked();
    // Recording needs a shown screen size from the preview, so this first click is refused.
    EXPECT_FALSE(rig.dialogRig.preview.recording);
    EXPECT_EQ(rig.dialogRig.log.back(),
              "preview: tell " + fakes::narrow(strings::kRecordNeedsScreen));
    rig.dialogRig.preview.shownSize = {1080, 2400};
    rig.session.recordClicked();
    EXPECT_TRUE(rig.dialogRig.preview.recording);
    rig.drag({1080, 2400}, {540, 1800}, {540, 600});
    rig.session.keyClicked(DeviceKey::Back);
    rig.dialogRig.preview.savePath = u"recorded.txt";
    rig.session.stopClicked();
    EXPECT_FALSE(rig.dialogRig.preview.recording);
    ASSERT_TRUE(rig.dialogRig.files.files.contains("recorded.txt"));
    const std::string recorded = rig.dialogRig.files.files.at("recorded.txt");
    // The file opens with the size it was recorded on, then has one line per action; Back is
    // written by name, not by code.
    EXPECT_EQ(withoutWaits(recorded), "screen 1080x2400\nswipe 540 1800 540 600 300\nkey BACK\n");
    // The runs made while recording are the swipe, the key and big's wm size.
    const std::size_t recordingRuns = rig.runsOnceThere(3).size();

    // The saved text is written to the test folder, so playback reads it from disk.
    folder.write("recorded.txt", recorded);
    rig.dialogRig.chooseAll({u"big", u"small", u"mid"});
    rig.dialogRig.preview.openPath = u"recorded.txt";
    rig.dialogRig.preview.rounds = u"2";
    rig.session.playClicked();
    EXPECT_TRUE(rig.dialogRig.preview.playing);
    // Four runs each, and the two new instances' sizes.
    const Runs runs = rig.runsOnceThere(recordingRuns + 14);
    // small is half of 1080 × 2400, so 540 1800 becomes 270 900.
    EXPECT_EQ(runsOn(runs, "small"),
              (Runs{"shell input swipe 270 900 270 300 300", "shell input keyevent 4",
                    "shell input swipe 270 900 270 300 300", "shell input keyevent 4"}));
    // mid at 720 × 1600 is two thirds of big, so 1800 becomes 1200 and 540 becomes 360.
    EXPECT_EQ(runsOn(runs, "mid"),
              (Runs{"shell input swipe 360 1200 360 400 300", "shell input keyevent 4",
                    "shell input swipe 360 1200 360 400 300", "shell input keyevent 4"}));

    // The end comes to the window; the controls are free again.
    const Clock::time_point giveUp = Clock::now() + 10s;
    // The end is posted to the window, so posted work is run until playing clears.
    while (rig.dialogRig.preview.playing && Clock::now() < giveUp)
        (void)rig.window.runNext(100ms);
    EXPECT_FALSE(rig.dialogRig.preview.playing);
    EXPECT_EQ(rig.dialogRig.log.back(), "preview: tell " + fakes::narrow(strings::kPlaybackDone));
    EXPECT_TRUE(rig.dialogRig.messages.shown.empty());
}

TEST(ScreenSession, AMacroWithABadLineIsNotPlayedAndTheBoxNamesTheLine) {
    const fixtures::TestFolder folder;
    SessionRig rig;
    rig.dialogRig.choose(u"a");
    folder.write("bad.txt", "screen 100x100\ntap 1 2\ntap 1\n");
    rig.dialogRig.preview.openPath = u"bad.txt";
    rig.session.playClicked();
    EXPECT_FALSE(rig.dialogRig.preview.playing);
    ASSERT_EQ(rig.dialogRig.messages.shown.size(), 1u);
    EXPECT_NE(rig.dialogRig.messages.shown[0].text.find(u"3번째 줄"), Text::npos);
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(rig.dialogRig.runner.ranHere().empty());
}

TEST(ScreenSession, StopEndsAPlaybackThatRepeatsUntilStopped) {
    SessionRig rig;
    rig.dialogRig.choose(u"a");
    rig.dialogRig.preview.shownSize = {100, 100};
    rig.session.recordClicked();
    rig.session.keyClicked(DeviceKey::Home);
    rig.dialogRig.preview.savePath.reset();
    rig.session.stopClicked(); // not saved: 재생 plays it as it is
    // With 0 rounds, playback repeats until it is stopped.
    rig.dialogRig.preview.rounds = u"0";
    rig.session.playClicked();
    ASSERT_TRUE(rig.dialogRig.preview.playing);
    (void)rig.runsOnceThere(4);
    rig.session.stopClicked();
    // Said at once, and again once every instance has ended.
    const std::string stopped = "preview: tell " + fakes::narrow(strings::kPlaybackStopped);
    EXPECT_FALSE(rig.dialogRig.preview.playing);
    EXPECT_EQ(rig.dialogRig.log.back(), stopped);
    const Clock::time_point giveUp = Clock::now() + 10s;
    // The second notice comes through the window, so posted work is run until it appears.
    while (std::count(rig.dialogRig.log.begin(), rig.dialogRig.log.end(), stopped) < 2 &&
           Clock::now() < giveUp)
        (void)rig.window.runNext(100ms);
    EXPECT_EQ(rig.dialogRig.log.back(), stopped);

    // With nothing left to stop, Esc puts the window away.
    rig.session.stopClicked();
    EXPECT_EQ(rig.dialogRig.log.back(), "preview: close");
}

} // namespace
} // namespace tapdeck
