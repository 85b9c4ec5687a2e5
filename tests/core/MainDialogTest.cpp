// The main dialog's behaviour against fakes of every port: the start-up
// sequence, each handler, and what happens to handlers and closes that
// arrive while another handler waits.

#include "core/ui/MainDialog.h"

#include "core/dialogs/ControlIds.h"
#include "core/dialogs/Strings.h"

#include "core/DialogRig.h"
#include "fixtures/Fakes.h"
#include "fixtures/PngBytes.h"
#include "fixtures/TestFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace tapdeck {
namespace {

using fakes::EventLog;
using Words = std::vector<Text>;
using namespace std::chrono_literals;

using Rig = DialogRig;
const std::string kNothingSelected = "message: 선택된 항목이 없습니다.";

// Whether the dialog is idle again: the next action, "화면 보기", runs (a
// busy dialog drops it without a trace).
bool takesTheNextAction(Rig& rig) {
    const std::size_t before = rig.log.size();
    rig.dialog.perform(Action::ShowPreview);
    const bool ran = rig.log.size() == before + 1 && rig.log.back().starts_with("preview: ");
    rig.log.resize(before);
    return ran;
}

constexpr char kOutdated[] = "최신버전이 아닙니다.";
constexpr char kUnchecked[] = "최신 버전인지 확인하지 못했습니다.";

// warning: the box's first line, or none.
EventLog startUpLog(bool asks, const char* warning,
                    const std::string& base = "http://127.0.0.1:8765") {
    EventLog log{"menu: separator", "menu: item 0x0010 Tapdeck 정보(&A)...",
                 "menu: item 0x0020 화면 보기", "window: version 1.0.0"};
    if (asks)
        log.push_back("http: POST 127.0.0.1:8765/version_tapdeck.php");
    if (warning)
        log.push_back("message: " + std::string(warning) + "\n" + base + "/를 확인하세요.");
    log.push_back("upper: " + base + "/banner_select_ar1.php");
    log.push_back("lower: " + base + "/banner_select_ar2.php");
    return log;
}

// The box comes whenever the version is not known to be current; it says
// out of date only when the host named another version.
TEST(MainDialogStartUp, WarnsOnlyWhenNotCurrentAndBeforeEitherPane) {
    struct Case {
        const char* name;
        const char16_t* webHost;
        fakes::ScriptedReply reply;
        bool asks;
        const char* warning;
    };
    const Case cases[] = {
        {"current", kWebHost, {200, {"1.0.0"}}, true, nullptr},
        {"older version", kWebHost, {200, {"0.9.0"}}, true, kOutdated},
        {"server error", kWebHost, {500, {"1.0.0"}}, true, kUnchecked},
        {"no connection", kWebHost, {0, {}}, true, kUnchecked},
        {"a reply that names no version", kWebHost, {200, {"<html>"}}, true, kUnchecked},
        {"not an http address", u"ftp://127.0.0.1:8765", {200, {"1.0.0"}}, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(c.webHost);
        rig.http.reply = c.reply;

        rig.dialog.initialize();

        EXPECT_EQ(rig.log, startUpLog(c.asks, c.warning, fakes::narrow(c.webHost)));
        EXPECT_EQ(rig.window.versionText, u"1.0.0");
        if (c.warning) {
            ASSERT_EQ(rig.messages.shown.size(), 1u);
            EXPECT_EQ(rig.messages.shown[0].icon, MessageIcon::Warning);
        }
        EXPECT_TRUE(soleSerial(rig.dialog).empty());
        EXPECT_TRUE(takesTheNextAction(rig));
    }
}

const std::string kListing =
    "List of devices attached\nemulator-5554\tdevice\n127.0.0.1:5555\tdevice\n\n";

RunResult listed(std::string output, int exitCode = 0, std::string errorLine = {}) {
    return {RunOutcome::Finished, exitCode, std::move(errorLine), std::move(output)};
}

TEST(MainDialogRefresh, EmptiesTheListRunsTheListingSavesItAndShowsWhatItListed) {
    Rig rig;
    rig.choose(u"chosen-before");
    Text serialDuringRun = u"not seen";
    rig.runner.script.push_back(
        {.result = listed(kListing), .during = [&] { serialDuringRun = soleSerial(rig.dialog); }});

    rig.dialog.refreshList();

    EXPECT_EQ(rig.log, (EventLog{"window: devices (none)", "runner: devices", "files: result.txt",
                                 "window: devices emulator-5554 | 127.0.0.1:5555"}));
    EXPECT_EQ(rig.files.files["result.txt"], kListing);
    EXPECT_TRUE(serialDuringRun.empty());
    EXPECT_TRUE(soleSerial(rig.dialog).empty());
    EXPECT_TRUE(rig.window.chosen.empty());
    EXPECT_EQ(rig.runner.timeLimits, std::vector<std::chrono::milliseconds>{kTimeLimit});
    EXPECT_EQ(rig.runner.commands, std::vector<AdbCommand>{listingCommand()});
}

// A listing that ran and exited 0 but brought no device list, or whose copy
// in result.txt could not be saved, is told; the list shows what was listed.
TEST(MainDialogRefresh, OutputThatIsNoListingOrCannotBeSavedIsTold) {
    struct Case {
        const char* name;
        std::string output;
        bool saveRefused;
        std::string devices;
        std::string message;
        MessageIcon icon;
    };
    const std::string notAListing = "message: adb의 출력이 장치 목록이 아닙니다.";
    const Case cases[] = {
        {"no output at all", "", false, "window: devices (none)", notAListing,
         MessageIcon::Warning},
        {"UTF-16 output", std::string("L\0i\0s\0t\0\n\0", 10), false, "window: devices (none)",
         notAListing, MessageIcon::Warning},
        {"instance lines without the head", "a\tdevice\n", false, "window: devices (none)",
         notAListing, MessageIcon::Warning},
        {"result.txt cannot be written (a full disk)", kListing, true,
         "window: devices emulator-5554 | 127.0.0.1:5555", "message: result.txt에 쓸 수 없습니다.",
         MessageIcon::Stop},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.files.refuse = c.saveRefused;
        rig.runner.script.push_back({.result = listed(c.output)});

        rig.dialog.refreshList();

        EXPECT_EQ(rig.log,
                  (EventLog{"window: devices (none)", "runner: devices",
                            c.saveRefused ? "files: result.txt refused" : "files: result.txt",
                            c.devices, c.message}));
        ASSERT_EQ(rig.messages.shown.size(), 1u);
        EXPECT_EQ(rig.messages.shown[0].icon, c.icon);
    }
}

// A listing that did not run (or whose output was too large to take) saves
// nothing and shows nothing; one that ran but failed still shows and saves
// what it listed. Either way the failure is told once.
TEST(MainDialogRefresh, RunFailureIsToldOnceAndNothingUnlistedIsShown) {
    struct Case {
        const char* name;
        RunResult result;
        EventLog log;
    };
    const Case cases[] = {
        {"no adb",
         {RunOutcome::ToolNotFound, 0, {}},
         {"window: devices (none)", "runner: devices",
          "message: adb를 찾을 수 없습니다.\nadb.exe를 작업 폴더에 두거나 adb를 설치하세요."}},
        {"time limit",
         {RunOutcome::TimedOut, 0, {}},
         {"window: devices (none)", "runner: devices",
          "message: adb가 제한 시간 안에 끝나지 않아 중지했습니다."}},
        {"output too large",
         {RunOutcome::OutputTooLarge, 0, {}},
         {"window: devices (none)", "runner: devices",
          "message: adb의 출력이 너무 커서 읽지 않았습니다."}},
        {"ran but failed",
         listed("List of devices attached\nlisted\tdevice\n", 1, "error: protocol fault"),
         {"window: devices (none)", "runner: devices", "files: result.txt",
          "window: devices listed", "message: adb 오류: error: protocol fault"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.runner.script.push_back({.result = c.result});

        rig.dialog.refreshList();

        EXPECT_EQ(rig.log, c.log);
    }
}

// An empty list always says why; instances in other states beside ready
// ones are told once while they stay the same.
TEST(MainDialogRefresh, SaysWhyInstancesAreMissingOnceWhileNothingChanges) {
    const std::string head = "List of devices attached\n";
    const std::string noInstances =
        "message: 실행 중인 앱플레이어나 연결된 기기가 없습니다.\n앱플레이어를 시작하거나 기기를 "
        "연결하고, 기기에서 USB 디버깅을 허용하세요.";
    const std::string phantom = "message: 목록에 없는 기기가 있습니다:\nemulator-5556: 오프라인 - "
                                "앱플레이어를 다시 시작하거나 adb 서버를 다시 시작하세요(adb "
                                "kill-server).";
    struct Refresh {
        std::string output;
        std::optional<std::string> message;
    };
    const Refresh refreshes[] = {
        {head, noInstances},
        {head, noInstances}, // an empty list is explained every time
        {head + "emulator-5554\tdevice\nemulator-5556\toffline\n", phantom},
        {head + "emulator-5554\tdevice\nemulator-5556\toffline\n", std::nullopt},
        {head + "emulator-5554\tdevice\n", std::nullopt},
        {head + "emulator-5554\tdevice\nemulator-5556\toffline\n", phantom}, // back again
        {head + "R58M\tunauthorized\n4\tno permissions (plugdev)\nx\trecovery\n",
         "message: 사용할 수 있는 기기가 없습니다. adb가 아는 기기:\nR58M: 허용 대기 중 - 기기 "
         "화면에서 "
         "USB 디버깅을 허용하세요.\n4: 권한 없음 - 이 사용자가 기기에 접근할 수 있도록 udev 규칙을 "
         "설정하세요.\nx: 상태 recovery"},
    };
    Rig rig;
    for (const Refresh& refresh : refreshes) {
        SCOPED_TRACE(refresh.output);
        rig.log.clear();
        rig.messages.shown.clear();
        rig.runner.script.push_back({.result = listed(refresh.output)});

        rig.dialog.refreshList();

        if (refresh.message) {
            EXPECT_EQ(rig.log.back(), *refresh.message);
        } else {
            EXPECT_TRUE(rig.messages.shown.empty()) << fakes::narrow(rig.messages.shown[0].text);
        }
    }
}

TEST(MainDialogRefresh, ManyInstancesInOtherStatesAreCounted) {
    std::string output = "List of devices attached\n";
    for (int i = 0; i < 13; ++i)
        output += "emulator-" + std::to_string(5554 + 2 * i) + "\toffline\n";
    Rig rig;
    rig.runner.script.push_back({.result = listed(output)});

    rig.dialog.refreshList();

    ASSERT_EQ(rig.messages.shown.size(), 1u);
    const std::string text = fakes::narrow(rig.messages.shown[0].text);
    EXPECT_NE(text.find("emulator-5572: "), std::string::npos) << text; // the tenth
    EXPECT_EQ(text.find("emulator-5574"), std::string::npos) << text;   // the eleventh
    EXPECT_TRUE(text.ends_with("\n외 3개")) << text;
}

// adb restarting a server of another version is told once a start, also
// when the command itself worked.
TEST(MainDialogTap, ServerRestartedByAnotherAdbIsToldOnce) {
    Rig rig;
    rig.choose(u"emulator-5554");
    const RunResult restarted{RunOutcome::Finished,
                              0,
                              "* daemon started successfully",
                              {},
                              "adb server version (41) doesn't match this client (39); killing...\n"
                              "* daemon started successfully\n"};
    rig.runner.script = {{.result = restarted}, {.result = restarted}};

    rig.dialog.tap();
    rig.dialog.tap();

    ASSERT_EQ(rig.messages.shown.size(), 1u);
    EXPECT_EQ(rig.messages.shown[0].text, Text(strings::kAdbServerRestarted));
    EXPECT_EQ(rig.runner.commands.size(), 2u);
}

TEST(MainDialogSelection, FollowsTheChosenEntryAndIsGoneWithoutOne) {
    Rig rig;
    rig.list({u"a", u"갤럭시 탭"});
    rig.log.clear();
    rig.window.chosen = {1};
    rig.dialog.selectionChanged();
    EXPECT_EQ(soleSerial(rig.dialog), u"갤럭시 탭");
    rig.window.chosen = {0};
    rig.dialog.selectionChanged();
    EXPECT_EQ(soleSerial(rig.dialog), u"a");
    rig.window.chosen.clear();
    rig.dialog.selectionChanged();
    EXPECT_TRUE(soleSerial(rig.dialog).empty());
    EXPECT_TRUE(rig.log.empty());
}

// Tap, capture and copy each say so and start nothing while no serial is
// chosen, whichever way it came to be empty.
TEST(MainDialogSelection, NothingChosenMeansEveryActionSaysSoAndStartsNothing) {
    const std::pair<const char*, std::function<void(Rig&)>> situations[] = {
        {"at start", [](Rig&) {}},
        {"after a refresh",
         [](Rig& rig) {
             rig.choose(u"emulator-5554");
             rig.runner.script.push_back({.result = listed(kListing)});
             rig.dialog.refreshList();
         }},
        {"choice withdrawn",
         [](Rig& rig) {
             rig.choose(u"emulator-5554");
             rig.window.chosen.clear();
             rig.dialog.selectionChanged();
         }},
    };
    for (const auto& [name, arrange] : situations) {
        SCOPED_TRACE(name);
        Rig rig;
        arrange(rig);
        rig.log.clear();
        const auto runsBefore = rig.runner.commands.size();

        rig.dialog.tap();
        rig.dialog.capture();
        rig.dialog.copySerial();

        EXPECT_EQ(rig.log, (EventLog{kNothingSelected, kNothingSelected, kNothingSelected}));
        EXPECT_EQ(rig.runner.commands.size(), runsBefore);
        EXPECT_EQ(rig.clipboard.content, "earlier content");
        EXPECT_EQ(rig.messages.shown.back().icon, MessageIcon::Warning);
    }
}

TEST(MainDialogTap, ReadsXThenYByTheRunTimesNumberRules) {
    struct Case {
        Text x, y;
        std::string run;
    };
    const Case cases[] = {
        {u"100", u"200", "runner: -s emulator-5554 shell input tap 100 200"},
        {u"0", u"0", "runner: -s emulator-5554 shell input tap 0 0"},
        {u"12ab", u" -7", "runner: -s emulator-5554 shell input tap 12 -7"},
        {u"abc", u"+5", "runner: -s emulator-5554 shell input tap 0 5"},
        {u"2147483648", u"-99999999999",
         "runner: -s emulator-5554 shell input tap 2147483647 -2147483648"},
    };
    Rig rig;
    rig.choose(u"emulator-5554");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.run);
        rig.log.clear();
        rig.window.tapX = c.x;
        rig.window.tapY = c.y;

        rig.dialog.tap();

        EXPECT_EQ(rig.log, (EventLog{"window: read x", "window: read y", c.run}));
    }
    EXPECT_EQ(rig.runner.commands.back().arguments,
              (Words{u"-s", u"emulator-5554", u"shell", u"input", u"tap", u"2147483647",
                     u"-2147483648"}));
    EXPECT_EQ(rig.runner.timeLimits.back(), kTimeLimit);
}

// An empty field would tap the corner: it is asked for, with the focus put
// there, and nothing runs. A typed 0 is a value like any other.
TEST(MainDialogTap, EmptyCoordinateIsAskedForAndNothingRuns) {
    struct Case {
        Text x, y;
        EventLog log;
    };
    const Case cases[] = {
        {u"",
         u"200",
         {"window: read x", "window: read y", "message: X 좌표를 입력하세요.",
          "window: focus 1006"}},
        {u"100",
         u"",
         {"window: read x", "window: read y", "message: Y 좌표를 입력하세요.",
          "window: focus 1008"}},
        {u"",
         u"",
         {"window: read x", "window: read y", "message: X 좌표를 입력하세요.",
          "window: focus 1006"}},
        {u"  ",
         u"1",
         {"window: read x", "window: read y", "message: X 좌표를 입력하세요.",
          "window: focus 1006"}},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.choose(u"emulator-5554");
        rig.window.tapX = c.x;
        rig.window.tapY = c.y;

        rig.dialog.tap();

        EXPECT_EQ(rig.log, c.log);
        EXPECT_TRUE(rig.runner.commands.empty());
    }
}

// The capture's steps as the log shows them, with the pull's local file left
// out: where the image lands is the capture tests' business.
const EventLog kCaptureRuns{"runner: -s emulator-5554 shell screencap -p /sdcard/screen.bmp",
                            "runner: -s emulator-5554 pull /sdcard/screen.bmp",
                            "runner: -s emulator-5554 shell rm /sdcard/screen.bmp"};

EventLog withoutPullTarget(EventLog log) {
    const std::string pull = kCaptureRuns[1] + " ";
    for (std::string& entry : log)
        if (entry.starts_with(pull))
            entry = kCaptureRuns[1];
    return log;
}

// A run that writes the local file named last in the command, as adb's pull
// does.
const std::string kPulledPng = fixtures::pngImage(6, 4);

fakes::ScriptedRun pullWritesItsFile(Rig& rig) {
    return {.during = [&rig] {
        const std::filesystem::path local(rig.runner.commands.back().arguments.back());
        std::ofstream(local, std::ios::binary) << kPulledPng;
    }};
}

const EventLog kStreamRun{"runner: -s emulator-5554 exec-out screencap -p > screen.bmp.part"};
const std::string kPng = fixtures::pngImage(4, 6);
const std::string kPreviewShown = "preview: screen.bmp | Tapdeck - 화면";
const std::string kNotWhole = "message: " + fakes::narrow(strings::kCaptureNotWhole);
// What adb says when the device cannot stream a command's output.
const RunResult kStreamRefused{RunOutcome::Finished, 1, "error: closed"};

// The streamed capture's run: it writes bytes into its output file, with
// result as its outcome, and calls also meanwhile.
fakes::ScriptedRun streamWrites(Rig& rig, std::string bytes,
                                RunResult result = {RunOutcome::Finished, 0, {}},
                                std::function<void()> also = {}) {
    return {.result = std::move(result), .during = [&rig, bytes, also] {
                const std::filesystem::path file(rig.runner.commands.back().outputFile);
                std::ofstream(file, std::ios::binary) << bytes;
                if (also)
                    also();
            }};
}

TEST(MainDialogTap, FailedRunIsTold) {
    Rig rig;
    rig.choose(u"emulator-5554");
    rig.runner.script.push_back({.result = {RunOutcome::Finished, 1, "error: device offline"}});

    rig.dialog.tap();

    EXPECT_EQ(rig.log, (EventLog{"window: read x", "window: read y",
                                 "runner: -s emulator-5554 shell input tap 0 0",
                                 "message: " + fakes::narrow(strings::kAdbDeviceOffline) +
                                     "\n\nadb 오류: error: device offline"}));
}

// A device that refuses to stream gets the three steps of old, each run in
// turn whatever the one before did.
TEST(MainDialogCapture, RefusedStreamFallsBackToScreencapPullRemoveInTurn) {
    const fixtures::TestFolder folder;
    Rig rig;
    const Text serial = u"with blank";
    rig.choose(serial);
    rig.runner.script = {{.result = kStreamRefused},
                         {.result = {RunOutcome::Finished, 1, "error: no screencap"}},
                         {.result = {RunOutcome::ToolNotFound, 0, {}}},
                         {.result = {RunOutcome::TimedOut, 0, {}}}};

    rig.dialog.capture();

    ASSERT_EQ(rig.runner.commands.size(), 4u);
    EXPECT_EQ(rig.runner.commands[0].arguments,
              (Words{u"-s", serial, u"exec-out", u"screencap", u"-p"}));
    EXPECT_EQ(rig.runner.commands[0].outputFile, u"screen.bmp.part");
    EXPECT_EQ(rig.runner.commands[1].arguments,
              (Words{u"-s", serial, u"shell", u"screencap", u"-p", u"/sdcard/screen.bmp"}));
    const Words& pull = rig.runner.commands[2].arguments;
    ASSERT_EQ(pull.size(), 5u);
    EXPECT_EQ(Words(pull.begin(), pull.begin() + 4),
              (Words{u"-s", serial, u"pull", u"/sdcard/screen.bmp"}));
    EXPECT_EQ(rig.runner.commands[3].arguments,
              (Words{u"-s", serial, u"shell", u"rm", u"/sdcard/screen.bmp"}));
    EXPECT_EQ(rig.runner.commands.back(), removeCommand(serial));
    // Only the first failure of the three is told, after the last step.
    ASSERT_EQ(rig.log.size(), 5u);
    EXPECT_EQ(rig.log.back(), "message: adb 오류: error: no screencap");
}

std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> folderEntries(const fixtures::TestFolder& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        names.push_back(entry.path().filename().string());
    return names;
}

// An earlier screen.bmp gives way only to a complete new image, streamed or
// pulled; nothing else is left behind in the working folder.
TEST(MainDialogCapture, ReplacesScreenBmpOnlyWithACompleteImage) {
    const RunResult ok{RunOutcome::Finished, 0, {}};
    const RunResult failed{RunOutcome::Finished, 1, "error: failed"};
    const std::string failedText = "message: adb 오류: error: failed";
    struct Case {
        const char* name;
        std::string streamed;
        RunResult stream;
        // The three steps after a refusal.
        std::optional<std::tuple<RunResult, RunResult, RunResult>> steps;
        bool pullWrites;
        std::string screenBmp;
        std::optional<std::string> message;
    };
    const Case cases[] = {
        {"the stream brings an image", kPng, ok, {}, false, kPng, std::nullopt},
        {"the stream brings a device's error text",
         "screencap: not found\n",
         ok,
         {},
         false,
         "earlier",
         "message: 기기가 보낸 화면이 이미지가 아닙니다."},
        {"the stream brings nothing",
         "",
         ok,
         {},
         false,
         "earlier",
         "message: 기기가 보낸 화면이 이미지가 아닙니다."},
        {"the stream breaks off", kPng.substr(0, 5), failed, {}, false, "earlier", failedText},
        {"the stream ends early but says it worked",
         kPng.substr(0, kPng.size() / 2),
         ok,
         {},
         false,
         "earlier",
         kNotWhole},
        {"the stream brings a forged 100000 x 100000 header",
         std::string("\x89PNG\r\n\x1a\n", 8) +
             fixtures::pngChunk("IHDR",
                                std::string("\0\x01\x86\xa0\0\x01\x86\xa0\x08\x02\0\0\0", 13)) +
             kPng.substr(33),
         ok,
         {},
         false,
         "earlier",
         kNotWhole},
        {"the instance is gone: told, no steps of old",
         "",
         {RunOutcome::Finished, 1, "adb: device 'emulator-5554' not found"},
         {},
         false,
         "earlier",
         "message: " + fakes::narrow(strings::kAdbDeviceNotFound) +
             "\n\nadb 오류: adb: device 'emulator-5554' not found"},
        {"the stream passes the time limit",
         "",
         {RunOutcome::TimedOut, 0, {}},
         {},
         false,
         "earlier",
         "message: adb가 제한 시간 안에 끝나지 않아 중지했습니다."},
        {"refused, then all steps work", "", kStreamRefused, std::tuple{ok, ok, ok}, true,
         kPulledPng, std::nullopt},
        {"refused, then the removal fails", "", kStreamRefused, std::tuple{ok, ok, failed}, true,
         kPulledPng, failedText},
        {"refused, then the pull fails halfway", "", kStreamRefused, std::tuple{ok, failed, ok},
         true, "earlier", failedText},
        {"refused, then the screencap fails", "", kStreamRefused, std::tuple{failed, ok, ok}, true,
         "earlier", failedText},
        {"refused, then the pull brings nothing", "", kStreamRefused, std::tuple{ok, ok, ok}, false,
         "earlier", "message: screen.bmp에 쓸 수 없습니다."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fixtures::TestFolder folder;
        folder.write("screen.bmp", "earlier");
        Rig rig;
        rig.choose(u"emulator-5554");
        rig.runner.script = {streamWrites(rig, c.streamed, c.stream)};
        EventLog expected = kStreamRun;
        if (c.steps) {
            fakes::ScriptedRun pull{.result = std::get<1>(*c.steps)};
            if (c.pullWrites)
                pull.during = pullWritesItsFile(rig).during;
            rig.runner.script.insert(
                rig.runner.script.end(),
                {{.result = std::get<0>(*c.steps)}, pull, {.result = std::get<2>(*c.steps)}});
            expected.insert(expected.end(), kCaptureRuns.begin(), kCaptureRuns.end());
        }

        rig.dialog.capture();

        EXPECT_EQ(readFile(folder.path() / "screen.bmp"), c.screenBmp);
        EXPECT_EQ(folderEntries(folder), std::vector<std::string>{"screen.bmp"});
        // A new image is shown whatever else is told.
        if (c.screenBmp != "earlier")
            expected.push_back(kPreviewShown);
        if (c.message)
            expected.push_back(*c.message);
        EXPECT_EQ(withoutPullTarget(rig.log), expected);
    }
}

// The part file is the program's own: a leftover file is cleared first;
// anything else in its place is refused before adb runs, and never becomes
// screen.bmp.
TEST(MainDialogCapture, PartFileInTheWayIsClearedOrRefused) {
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        std::function<bool(const fixtures::TestFolder&)> arrange; // false: cannot be made here
        bool refused;
    };
    const Case cases[] = {
        {"a file left by an earlier run",
         [](const fixtures::TestFolder& folder) {
             folder.write("screen.bmp.part", "stale");
             return true;
         },
         false},
        {"a folder",
         [](const fixtures::TestFolder& folder) {
             fs::create_directories(folder.path() / "screen.bmp.part" / "inside");
             return true;
         },
         true},
        {"a link to a file elsewhere",
         [](const fixtures::TestFolder& folder) {
             folder.write("elsewhere", "keep");
             std::error_code error;
             fs::create_symlink("elsewhere", folder.path() / "screen.bmp.part", error);
             return !error;
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fixtures::TestFolder folder;
        if (!c.arrange(folder))
            continue;
        Rig rig;
        rig.choose(u"emulator-5554");
        rig.runner.script = {streamWrites(rig, kPng)};

        rig.dialog.capture();

        if (c.refused) {
            EXPECT_EQ(rig.log, EventLog{"message: screen.bmp.part에 쓸 수 없습니다."});
            EXPECT_FALSE(fs::exists(fs::symlink_status(folder.path() / "screen.bmp")));
            EXPECT_TRUE(fs::exists(fs::symlink_status(folder.path() / "screen.bmp.part")));
            if (fs::exists(folder.path() / "elsewhere")) {
                EXPECT_EQ(readFile(folder.path() / "elsewhere"), "keep");
            }
        } else {
            EXPECT_EQ(rig.log, (EventLog{kStreamRun[0], kPreviewShown}));
            EXPECT_EQ(readFile(folder.path() / "screen.bmp"), kPng);
            EXPECT_EQ(folderEntries(folder), std::vector<std::string>{"screen.bmp"});
        }
    }
}

// The block is 2 n + 2 bytes for n UTF-16 units, or larger when the encoded
// text needs more room, so that it is never cut short.
TEST(MainDialogCopy, BlockHoldsTheEncodedSerialThenZeroBytes) {
    struct Case {
        Text serial;
        std::size_t blockSize;
    };
    const Case cases[] = {
        {u"R58M12ABCDEFGH", 30}, // 14 text bytes and 16 zero bytes
        {u"갤럭시-A1", 14},      // 12 text bytes fit in 2 n + 2
        {u"갤럭시", 10},         // 9 text bytes would not fit in 8
    };
    for (const Case& c : cases) {
        const std::string text = *encodeUtf8(c.serial);
        SCOPED_TRACE(text);
        Rig rig;
        rig.choose(c.serial);

        rig.dialog.copySerial();

        EXPECT_EQ(rig.log, (EventLog{"clipboard: open", "clipboard: empty",
                                     "clipboard: set " + std::to_string(c.blockSize) + " bytes",
                                     "clipboard: close"}));
        ASSERT_EQ(rig.clipboard.content.size(), c.blockSize);
        EXPECT_EQ(rig.clipboard.content.substr(0, text.size()), text);
        EXPECT_EQ(rig.clipboard.content.substr(text.size()),
                  std::string(c.blockSize - text.size(), '\0'));
    }
}

TEST(MainDialogCopy, ClipboardThatCannotBeOpenedIsLeftAsItWas) {
    Rig rig;
    rig.choose(u"emulator-5554");
    rig.clipboard.refuseOpen = true;

    rig.dialog.copySerial();

    EXPECT_EQ(rig.log,
              (EventLog{"clipboard: open refused", "message: 클립보드를 열 수 없습니다."}));
    EXPECT_EQ(rig.clipboard.content, "earlier content");
}

TEST(MainDialogCopy, RefusedTextIsReportedWhileTheClipboardIsStillOpen) {
    Rig rig;
    rig.choose(u"emulator-5554");
    rig.clipboard.refuseText = true;
    bool openWhileShown = false;
    rig.messages.whileShown = [&] { openWhileShown = rig.clipboard.isOpen; };

    rig.dialog.copySerial();

    EXPECT_EQ(rig.log,
              (EventLog{"clipboard: open", "clipboard: empty", "clipboard: set refused",
                        "message: 클립보드 데이터를 설정할 수 없습니다.", "clipboard: close"}));
    EXPECT_TRUE(openWhileShown);
    EXPECT_FALSE(rig.clipboard.isOpen);
}

// One table from the window's controls and menu items to the dialog's
// actions, whatever backend the command came through.
TEST(MainDialogActions, EachControlAndMenuItemAsksForItsAction) {
    const std::pair<int, std::optional<Action>> controls[] = {
        {kIdOk, Action::RefreshList}, {kCopyId, Action::CopySerial},
        {kTapId, Action::Tap},        {kCaptureId, Action::Capture},
        {kIdCancel, Action::Exit},    {kDeviceListId, Action::PickedDevices},
        {kTapXId, std::nullopt},      {kUpperBannerId, std::nullopt},
        {kVersionId, std::nullopt},   {kNoControlId, std::nullopt},
    };
    for (const auto& [id, action] : controls) {
        SCOPED_TRACE(id);
        EXPECT_EQ(controlAction(id), action);
    }
    const std::pair<unsigned, std::optional<Action>> items[] = {
        {0x0010, Action::ShowAbout}, {0x0020, Action::ShowPreview}, {0x0011, std::nullopt},
        {0x0000, std::nullopt},      {0xF060, std::nullopt},        {0xF120, std::nullopt},
    };
    for (const auto& [command, action] : items) {
        SCOPED_TRACE(command);
        EXPECT_EQ(menuAction(command), action);
    }

    const std::pair<Action, EventLog> performed[] = {
        {Action::ShowAbout, {"runner: version", "window: about"}},
        {Action::ShowPreview, {"preview: screen.bmp | Tapdeck - 화면"}},
        {Action::Exit, {"window: close"}},
        {Action::Escape, {"window: close"}},
        {Action::CopySerial, {kNothingSelected}},
    };
    for (const auto& [action, log] : performed) {
        SCOPED_TRACE(static_cast<int>(action));
        Rig rig;
        rig.dialog.perform(action);
        EXPECT_EQ(rig.log, log);
    }
}

// The About box tells which adb a command would use, asked when it opens.
TEST(MainDialogSystemCommand, AboutBoxNamesTheAdbInUse) {
    struct Case {
        const char* name;
        RunResult version;
        Text line;
    };
    RunResult found{RunOutcome::Finished,
                    0,
                    {},
                    "Android Debug Bridge version 1.0.41\r\nVersion 34.0.4-debian\r\n"};
    // In the system's own separators, as a runner names its adb.
    const auto native = [](const char16_t* path) {
        return std::filesystem::path(path).make_preferred().u16string();
    };
    found.toolPath = native(u"/usr/bin/adb");
    RunResult broken{RunOutcome::NotStarted, 0, {}};
    broken.toolPath = native(u"/work/./adb.exe");
    const Case cases[] = {
        {"found", found,
         u"adb: " + native(u"/usr/bin/adb") + u"\nAndroid Debug Bridge version 1.0.41"},
        {"none", {RunOutcome::ToolNotFound, 0, {}}, u"adb: 찾을 수 없음"},
        {"cannot run", broken, u"adb: " + native(u"/work/adb.exe") + u" (실행할 수 없음)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.runner.script.push_back({.result = c.version});

        rig.dialog.perform(Action::ShowAbout);

        EXPECT_EQ(rig.window.aboutToolLine, c.line);
        ASSERT_EQ(rig.runner.commands.size(), 1u);
        EXPECT_EQ(rig.runner.commands[0], versionCommand());
        EXPECT_TRUE(rig.messages.shown.empty());
    }
}

// Calls every handler as a user, a timer or a page's script might while
// another handler waits.
void callEveryHandler(Rig& rig) {
    rig.dialog.refreshList();
    rig.dialog.tap();
    rig.dialog.capture();
    rig.dialog.copySerial();
    rig.dialog.perform(Action::ShowAbout);
    rig.dialog.perform(Action::ShowPreview);
    rig.dialog.previewPicked({1, 2});
    // The last row, "picked meanwhile" where the list holds it.
    rig.window.chosen = {rig.listed.size() - 1};
    rig.dialog.selectionChanged();
}

// The preview's answer to the click above.
const std::string kPreviewBusyTold = "preview: tell " + fakes::narrow(strings::kPreviewBusy);

EventLog startUpBusyLog() {
    EventLog log = startUpLog(true, nullptr);
    const auto asked =
        std::find(log.begin(), log.end(), "http: POST 127.0.0.1:8765/version_tapdeck.php");
    log.insert(asked + 1, {kPreviewBusyTold});
    return log;
}

// An entry picked meanwhile is taken as the selection once the handler has
// returned, so what the list shows and what the next action uses agree.
TEST(MainDialogReentry, HandlersArrivingWhileAnotherWaitsStartNothing) {
    const fixtures::TestFolder folder;
    struct Route {
        const char* name;
        std::function<void(Rig&)> arrange;
        std::function<void(Rig&)> act;
        EventLog log;
        Text serialAfter;
    };
    const Route routes[] = {
        {"during the listing",
         [&](Rig& rig) {
             rig.runner.script.push_back({.result = listed("List of devices attached\nd\tdevice\n"),
                                          .during = [&] { callEveryHandler(rig); }});
         },
         [](Rig& rig) { rig.dialog.refreshList(); },
         {"window: devices (none)", "runner: devices", kPreviewBusyTold, "files: result.txt",
          "window: devices d"},
         u""},
        {"during a tap",
         [](Rig& rig) { rig.runner.script.push_back({.during = [&] { callEveryHandler(rig); }}); },
         [](Rig& rig) { rig.dialog.tap(); },
         {"window: read x", "window: read y", "runner: -s emulator-5554 shell input tap 0 0",
          kPreviewBusyTold},
         u"picked meanwhile"},
        {"during the capture",
         [](Rig& rig) {
             rig.runner.script = {streamWrites(rig, kPng, {RunOutcome::Finished, 0, {}},
                                               [&] { callEveryHandler(rig); })};
         },
         [](Rig& rig) { rig.dialog.capture(); },
         EventLog{kStreamRun[0], kPreviewBusyTold, kPreviewShown}, u"picked meanwhile"},
        {"during a tap on several instances",
         [](Rig& rig) {
             rig.list({u"a", u"b", u"picked meanwhile"});
             rig.window.chosen = {0, 1};
             rig.dialog.selectionChanged();
             rig.runner.script = {{.during = [&] { callEveryHandler(rig); }}};
         },
         [](Rig& rig) { rig.dialog.tap(); },
         {"window: read x", "window: read y", "runner: at once 2",
          "runner: -s a shell input tap 0 0", kPreviewBusyTold, "runner: -s b shell input tap 0 0"},
         u"picked meanwhile"},
        {"while a message box is up",
         [](Rig& rig) {
             rig.window.chosen.clear();
             rig.dialog.selectionChanged();
             rig.messages.whileShown = [&] { callEveryHandler(rig); };
         },
         [](Rig& rig) { rig.dialog.tap(); },
         {kNothingSelected, kPreviewBusyTold},
         u"picked meanwhile"},
        {"during the start-up version check",
         [](Rig& rig) {
             rig.http.reply = {200, {"1.0.0"}};
             rig.http.during = [&] { callEveryHandler(rig); };
         },
         [](Rig& rig) { rig.dialog.initialize(); }, startUpBusyLog(), u"picked meanwhile"},
    };
    for (const Route& route : routes) {
        SCOPED_TRACE(route.name);
        Rig rig;
        rig.list({u"emulator-5554", u"picked meanwhile"});
        rig.window.chosen = {0};
        rig.dialog.selectionChanged();
        ASSERT_EQ(soleSerial(rig.dialog), u"emulator-5554");
        route.arrange(rig);
        rig.log.clear();

        route.act(rig);

        EXPECT_EQ(withoutPullTarget(rig.log), route.log);
        EXPECT_EQ(soleSerial(rig.dialog), route.serialAfter);
        EXPECT_TRUE(takesTheNextAction(rig));
    }
}

TEST(MainDialogExit, ClosesAtOnceWhenIdleAndAfterTheHandlerWhenBusy) {
    const fixtures::TestFolder folder;
    struct Route {
        const char* name;
        std::function<void(Rig&)> arrange;
        std::function<void(Rig&)> act;
        EventLog log;
    };
    const auto exitTwice = [](Rig& rig) {
        rig.dialog.exit();
        rig.dialog.exit();
    };
    const Route routes[] = {
        {"idle", [](Rig&) {}, [](Rig& rig) { rig.dialog.exit(); }, {"window: close"}},
        {"during a refused capture's first run",
         [&](Rig& rig) {
             rig.runner.script = {{.result = kStreamRefused, .during = [&] { exitTwice(rig); }},
                                  {.result = {RunOutcome::Finished, 0, {}}},
                                  pullWritesItsFile(rig)};
         },
         [](Rig& rig) { rig.dialog.capture(); },
         [] {
             EventLog log = kStreamRun;
             log.insert(log.end(), kCaptureRuns.begin(), kCaptureRuns.end());
             log.push_back(kPreviewShown);
             log.push_back("window: close");
             return log;
         }()},
        {"during the start-up version check",
         [&](Rig& rig) {
             rig.http.reply = {404, {}};
             rig.http.during = [&] { exitTwice(rig); };
         },
         [](Rig& rig) { rig.dialog.initialize(); },
         [] {
             EventLog log = startUpLog(true, kUnchecked);
             log.push_back("window: close");
             return log;
         }()},
    };
    for (const Route& route : routes) {
        SCOPED_TRACE(route.name);
        Rig rig;
        rig.choose(u"emulator-5554");
        route.arrange(rig);
        rig.log.clear();

        route.act(rig);

        EXPECT_EQ(withoutPullTarget(rig.log), route.log);
    }
}

// A click in the preview fills the fields, whatever is selected.
TEST(MainDialogPreview, ClickFillsTheFields) {
    for (const std::vector<Text>& selected : {std::vector<Text>{u"emulator-5554"},
                                              std::vector<Text>{}, std::vector<Text>{u"a", u"b"}}) {
        Rig rig;
        rig.list(selected);
        rig.window.pickAll(selected);
        rig.dialog.selectionChanged();
        rig.log.clear();

        rig.dialog.previewPicked({1079, 0});

        EXPECT_EQ(rig.log, EventLog{"window: set x 1079 y 0"});
        EXPECT_EQ(rig.window.tapX, u"1079");
        EXPECT_EQ(rig.window.tapY, u"0");
    }
}

// Several captured at once: the preview shows the first selected instance's
// new image under its serial, and nothing when that one failed.
// With several captured, the preview shows the first selected instance's
// file: its new image, or, when the preview is open and that instance failed,
// what its own file holds rather than an older image of another instance.
// "화면 보기" later shows the same.
TEST(MainDialogPreview, SeveralCapturedShowTheFirstInstancesImage) {
    const std::string firstShown = "preview: screen_a_1.bmp | Tapdeck - 화면 (a:1)";
    for (const bool firstFails : {false, true}) {
        for (const bool wasOpen : {false, true}) {
            SCOPED_TRACE(std::string(firstFails ? "first fails" : "first lands") +
                         (wasOpen ? ", preview open" : ", preview closed"));
            const fixtures::TestFolder folder;
            Rig rig;
            rig.chooseAll({u"a:1", u"b"});
            rig.preview.open = wasOpen;
            rig.runner.script = {streamWrites(rig, firstFails ? "" : kPng),
                                 streamWrites(rig, kPng)};

            rig.dialog.capture();

            const bool shown =
                std::find(rig.log.begin(), rig.log.end(), firstShown) != rig.log.end();
            EXPECT_EQ(shown, !firstFails || wasOpen);
            EXPECT_EQ(std::count_if(
                          rig.log.begin(), rig.log.end(),
                          [](const std::string& entry) { return entry.starts_with("preview:"); }),
                      shown ? 1 : 0);

            rig.log.clear();
            rig.dialog.perform(Action::ShowPreview);
            EXPECT_EQ(rig.log, EventLog{shown ? firstShown : kPreviewShown});
        }
    }
}

// The preview never takes the keys, so the Esc that dismisses it reaches the
// main window: the first one closes the preview, the next ends the program.
TEST(MainDialogPreview, EscClosesAnOpenPreviewFirst) {
    Rig rig;
    rig.preview.open = true;
    rig.dialog.escape();
    EXPECT_EQ(rig.log, EventLog{"preview: close"});
    rig.dialog.escape();
    EXPECT_EQ(rig.log, (EventLog{"preview: close", "window: close"}));
    // The button and the close box end the program whatever is open.
    rig.log.clear();
    rig.preview.open = true;
    rig.dialog.exit();
    EXPECT_EQ(rig.log, EventLog{"window: close"});
}

TEST(MainDialogPreview, StatusLineIsToldHowManyAreSelected) {
    Rig rig;
    rig.chooseAll({u"a", u"b", u"c"});
    EXPECT_EQ(rig.preview.selectedCount, 3u);
    rig.window.chosen = {1};
    rig.dialog.selectionChanged();
    EXPECT_EQ(rig.preview.selectedCount, 1u);
    rig.runner.script.push_back({.result = listed("List of devices attached\n")});
    rig.dialog.refreshList();
    EXPECT_EQ(rig.preview.selectedCount, 0u);
}

// A serial holding a control character is shown and copied readably, and
// reaches adb as it was listed.
TEST(MainDialogSelection, ControlCharactersAreShownEscapedButAdbGetsTheSerial) {
    Rig rig;
    const Text serial = u"emu\r5554";
    rig.list({serial});
    EXPECT_EQ(rig.window.devices, std::vector<Text>{u"emu\\x0d5554"});
    rig.window.chosen = {0};
    rig.dialog.selectionChanged();
    EXPECT_EQ(soleSerial(rig.dialog), serial);

    rig.dialog.tap();
    ASSERT_EQ(rig.runner.commands.size(), 1u);
    EXPECT_EQ(rig.runner.commands[0], tapCommand(serial, 0, 0));

    rig.dialog.copySerial();
    EXPECT_EQ(std::string(rig.clipboard.content.c_str()), "emu\\x0d5554");
}

// A serial too long for a file name is told as such, not as a file that
// cannot be written, and the other instances are captured all the same.
TEST(MainDialogSeveral, SerialTooLongForAFileNameIsTold) {
    const fixtures::TestFolder folder;
    Rig rig;
    const Text longSerial(300, u'x');
    rig.chooseAll({longSerial, u"b"});
    rig.runner.script = {streamWrites(rig, kPng)};

    rig.dialog.capture();

    ASSERT_EQ(rig.runner.commands.size(), 1u);
    EXPECT_EQ(readFile(folder.path() / "screen_b.bmp"), kPng);
    ASSERT_EQ(rig.messages.shown.size(), 1u);
    EXPECT_NE(rig.messages.shown[0].text.find(strings::kCaptureNameTooLong), Text::npos);
}

// Several instances selected: one action starts every run at once and
// returns when all have ended; one box names each instance that failed.
const std::vector<Text> kThree{u"127.0.0.1:5555", u"emulator-5554", u"기기/7"};

TEST(MainDialogSeveral, TapReachesEverySelectedInstanceAtOnce) {
    Rig rig;
    rig.chooseAll(kThree);
    rig.window.tapX = u"120";
    rig.window.tapY = u"45";
    rig.runner.script = {{.result = {RunOutcome::Finished, 0, {}}},
                         {.result = {RunOutcome::Finished, 3, {}}},
                         {.result = {RunOutcome::TimedOut, 0, {}}}};

    rig.dialog.tap();

    EXPECT_EQ(rig.log, (EventLog{"window: read x", "window: read y", "runner: at once 3",
                                 "runner: -s 127.0.0.1:5555 shell input tap 120 45",
                                 "runner: -s emulator-5554 shell input tap 120 45",
                                 "runner: -s 기기/7 shell input tap 120 45",
                                 "message: 다음 앱플레이어에서 실패했습니다:\n\n"
                                 "emulator-5554: adb가 오류로 끝났습니다. (종료 코드 3)\n\n"
                                 "기기/7: adb가 제한 시간 안에 끝나지 않아 중지했습니다."}));
    EXPECT_EQ(rig.runner.timeLimits, std::vector(3, kTimeLimit));

    // All of them working is as silent as one.
    rig.log.clear();
    rig.dialog.tap();
    EXPECT_EQ(rig.log.size(), 6u);
    EXPECT_FALSE(rig.log.back().starts_with("message:"));
}

// Each instance's screen lands in its own file; screen.bmp is left alone, as
// is the previous file of an instance whose capture failed. A device that
// refuses to stream takes the three steps on its own.
TEST(MainDialogSeveral, CaptureWritesAFileForEachInstance) {
    const fixtures::TestFolder folder;
    folder.write("screen.bmp", "earlier");
    folder.write("screen_기기_7.bmp", "previous");
    Rig rig;
    rig.chooseAll(kThree);
    rig.runner.script = {streamWrites(rig, kPng),
                         {.result = kStreamRefused},
                         streamWrites(rig, "error: no screen"),
                         {.result = {RunOutcome::Finished, 0, {}}},
                         pullWritesItsFile(rig),
                         {.result = {RunOutcome::Finished, 0, {}}}};

    rig.dialog.capture();

    EXPECT_EQ(withoutPullTarget(rig.log),
              (EventLog{"runner: at once 3",
                        "runner: -s 127.0.0.1:5555 exec-out screencap -p > "
                        "screen_127.0.0.1_5555.bmp.part",
                        "runner: -s emulator-5554 exec-out screencap -p > "
                        "screen_emulator-5554.bmp.part",
                        "runner: -s 기기/7 exec-out screencap -p > screen_기기_7.bmp.part",
                        kCaptureRuns[0], kCaptureRuns[1], kCaptureRuns[2],
                        "preview: screen_127.0.0.1_5555.bmp | Tapdeck - 화면 (127.0.0.1:5555)",
                        "message: 다음 앱플레이어에서 실패했습니다:\n\n"
                        "기기/7: 기기가 보낸 화면이 이미지가 아닙니다."}));
    EXPECT_EQ(rig.runner.commands[4].arguments.back(), u"screen_emulator-5554.bmp.part");
    EXPECT_EQ(readFile(folder.path() / "screen_127.0.0.1_5555.bmp"), kPng);
    EXPECT_EQ(readFile(folder.path() / "screen_emulator-5554.bmp"), kPulledPng);
    EXPECT_EQ(readFile(folder.path() / "screen_기기_7.bmp"), "previous");
    EXPECT_EQ(readFile(folder.path() / "screen.bmp"), "earlier");
    EXPECT_EQ(folderEntries(folder).size(), 4u) << "no part file is left";
}

// The serials in list order, a line each, with the system's line end.
TEST(MainDialogSeveral, CopyPutsEverySerialOnALineOfItsOwn) {
    for (const Text& lineEnd : {Text(u"\r\n"), Text(u"\n")}) {
        Rig rig(kWebHost, lineEnd);
        rig.chooseAll(kThree);

        rig.dialog.copySerial();

        const std::string end = *encodeUtf8(lineEnd);
        const std::string text = "127.0.0.1:5555" + end + "emulator-5554" + end + "기기/7";
        ASSERT_GE(rig.clipboard.content.size(), text.size() + 1);
        EXPECT_EQ(rig.clipboard.content.substr(0, text.size()), text);
        EXPECT_EQ(rig.clipboard.content.find_first_not_of('\0', text.size()), std::string::npos);
    }
}

// What adb's server sends for the instances, each ready unless it says
// otherwise ("serial state").
std::string serverList(std::initializer_list<const char*> lines) {
    std::string list;
    for (const std::string line : lines) {
        const std::size_t blank = line.find(' ');
        list += blank == std::string::npos
                    ? line + "\tdevice\n"
                    : line.substr(0, blank) + "\t" + line.substr(blank + 1) + "\n";
    }
    return list;
}

// A list the server tells of replaces the entries at once: those still
// listed keep their selection, the preview counts what is left, and nothing
// is told or saved. A change of instances the list does not show leaves it
// alone.
TEST(MainDialogTracking, ListFollowsTheServerKeepingTheSelectionOfEntriesThatStay) {
    struct Case {
        const char* name;
        std::string list;
        EventLog log;
        Words selection;
    };
    const Case cases[] = {
        {"one more comes",
         serverList({"a", "x", "b", "c"}),
         {"window: devices a | x | b | c", "window: select 0 3"},
         {u"a", u"c"}},
        {"a selected one leaves",
         serverList({"b", "a"}),
         {"window: devices b | a", "window: select 1"},
         {u"a"}},
        {"a selected one goes offline",
         serverList({"a", "b", "c offline"}),
         {"window: devices a | b", "window: select 0"},
         {u"a"}},
        {"every selected one leaves", serverList({"b"}), {"window: devices b"}, {}},
        {"all leave", "", {"window: devices (none)"}, {}},
        {"only an instance the list leaves out changes",
         serverList({"a", "b", "c", "d unauthorized"}),
         {},
         {u"a", u"c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.list({u"a", u"b", u"c"});
        rig.window.chosen = {0, 2};
        rig.dialog.selectionChanged();
        const std::string saved = rig.files.files["result.txt"];
        rig.log.clear();

        rig.dialog.devicesTracked(c.list);

        EXPECT_EQ(rig.log, c.log);
        EXPECT_EQ(rig.dialog.selection(), c.selection);
        EXPECT_EQ(rig.preview.selectedCount, c.selection.size());
        EXPECT_EQ(rig.files.files["result.txt"], saved);
        // What the next action acts on is what the list shows selected.
        Words shownSelected;
        for (const std::size_t row : rig.window.selectedRows())
            shownSelected.push_back(rig.window.devices.at(row));
        EXPECT_EQ(shownSelected, c.selection);
    }
}

// While a handler runs the list stays as it is; the newest list told of
// meanwhile is shown when the handler returns, after an entry picked
// meanwhile has been taken, and keeps that pick where it stays.
TEST(MainDialogTracking, ListToldOfDuringAnActionIsShownWhenItEnds) {
    struct Route {
        const char* name;
        std::function<void(Rig&, std::function<void()>)> arrange;
        std::function<void(Rig&)> act;
        EventLog log;
        Words selection;
    };
    const auto told = [](Rig& rig) {
        rig.dialog.devicesTracked(serverList({"a", "b", "c"}));
        rig.window.chosen = {1};
        rig.dialog.selectionChanged();
        rig.dialog.devicesTracked(serverList({"b", "c"}));
    };
    const Route routes[] = {
        {"during a tap",
         [](Rig& rig, std::function<void()> meanwhile) {
             rig.runner.script.push_back({.during = std::move(meanwhile)});
         },
         [](Rig& rig) { rig.dialog.tap(); },
         {"window: read x", "window: read y", "runner: -s a shell input tap 0 0",
          "window: devices b | c", "window: select 0"},
         {u"b"}},
        {"during the listing",
         [](Rig& rig, std::function<void()> meanwhile) {
             rig.runner.script.push_back(
                 {.result = listed("List of devices attached\na\tdevice\nb\tdevice\n"),
                  .during = std::move(meanwhile)});
         },
         [](Rig& rig) { rig.dialog.refreshList(); },
         {"window: devices (none)", "runner: devices", "files: result.txt", "window: devices a | b",
          "window: devices b | c"},
         {}},
        {"while a message box is up",
         [](Rig& rig, std::function<void()> meanwhile) {
             rig.window.chosen.clear();
             rig.dialog.selectionChanged();
             rig.messages.whileShown = std::move(meanwhile);
         },
         [](Rig& rig) { rig.dialog.copySerial(); },
         {kNothingSelected, "window: devices b | c", "window: select 0"},
         {u"b"}},
    };
    for (const Route& route : routes) {
        SCOPED_TRACE(route.name);
        Rig rig;
        rig.list({u"a", u"b"});
        rig.window.chosen = {0};
        rig.dialog.selectionChanged();
        route.arrange(rig, [&] { told(rig); });
        rig.log.clear();

        route.act(rig);

        EXPECT_EQ(rig.log, route.log);
        EXPECT_EQ(rig.dialog.selection(), route.selection);
        EXPECT_EQ(rig.preview.selectedCount, route.selection.size());
        EXPECT_TRUE(takesTheNextAction(rig));
    }
}

// Whether the list is to be followed is asked after every listing that ran,
// whatever it listed; a listing that did not run leaves it alone.
TEST(MainDialogTracking, FollowingIsAskedForAfterEveryListingThatRan) {
    struct Case {
        const char* name;
        RunResult result;
        int asked;
    };
    const Case cases[] = {
        {"listed", listed(kListing), 1},
        {"listed nothing", listed("List of devices attached\n\n"), 1},
        {"ran but failed", listed("List of devices attached\n", 1, "error: protocol fault"), 1},
        {"no adb", {RunOutcome::ToolNotFound, 0, {}}, 0},
        {"time limit", {RunOutcome::TimedOut, 0, {}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.runner.script.push_back({.result = c.result});

        rig.dialog.refreshList();

        EXPECT_EQ(rig.watch.asked, c.asked);
    }
}

} // namespace
} // namespace tapdeck
