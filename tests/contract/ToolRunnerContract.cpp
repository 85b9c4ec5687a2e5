#include "contract/ToolRunnerContract.h"

#include "core/adb/ToolStreams.h"
#include "fixtures/ProcessProbe.h"

#include <optional>
#include <system_error>

namespace tapdeck::contract {

namespace {

using namespace std::chrono_literals;
using fixtures::StandIn;

std::string utf8(const Text& text) {
    return encodeUtf8Lossy(text);
}

std::vector<std::string> utf8(const std::vector<Text>& texts) {
    std::vector<std::string> bytes;
    for (const Text& text : texts)
        bytes.push_back(utf8(text));
    return bytes;
}

// Every rule holds on both routes: a command whose output is dropped and
// one whose output comes back.
struct Route {
    const char* name;
    AdbCommand command;
};

std::vector<Route> bothRoutes() {
    return {{"direct", tapCommand(u"emulator-5554", 1, 2)}, {"listing", listingCommand()}};
}

// The process id a stand-in wrote into file; 0 when it wrote none.
fixtures::ProcessId recordedId(const fixtures::TestFolder& folder, const char* file) {
    const std::optional<std::string> text = folder.read(file);
    if (!text || text->find_first_of("0123456789") == std::string::npos)
        return 0;
    return std::stoll(text->substr(text->find_first_of("0123456789")));
}

void forget(const fixtures::TestFolder& folder, const char* file) {
    std::error_code ignored;
    std::filesystem::remove(folder.file(file), ignored);
}

} // namespace

std::string backendName(const ::testing::TestParamInfo<ToolRunnerBackend>& info) {
    return info.param.name;
}

void PrintTo(const ToolRunnerBackend& backend, std::ostream* out) {
    *out << backend.name;
}

const std::vector<Text>& hostileWords() {
    static const std::vector<Text> words = {
        u"emulator-5554",
        u"127.0.0.1:5555",
        u"with blank",
        u"tab\there",
        u"  leading and trailing  ",
        u"say \"hi\"",
        u"'single'",
        u"\"",
        u"\"\"",
        u"back\\slash",
        u"back\\\"quote",
        u"a\\\\\"b",
        u"trailing\\",
        u"trailing\\\\",
        u"trailing blank\\\\",
        u"\\\\server\\share\\",
        u"a;touch pwned",
        u"$(touch pwned)",
        u"`touch pwned`",
        u"a && touch pwned",
        u"a | touch pwned",
        u"> pwned",
        u"*",
        u"<in>out",
        u"&echo pwned>pwned",
        u"\"&echo pwned>pwned&\"",
        u"%PATH%",
        u"caret^",
        u"(paren)",
        u"bang!",
        u"갤럭시 탭 에뮬레이터-5554",
        u"한글 기기",
        u"",
    };
    return words;
}

std::optional<std::vector<std::string>> ToolRunnerContract::argumentsReceived() const {
    if (!m_folder.exists("argv.txt"))
        return std::nullopt;
    std::vector<std::string> received = m_folder.records("argv.txt");
    if (!received.empty())
        received.erase(received.begin());
    return received;
}

// Whatever a serial holds, the tool gets it as one argument, exactly as
// listed; nothing in it is taken as syntax or as a break between arguments.
TEST_P(ToolRunnerContract, EveryWordReachesTheToolWhole) {
    install();
    for (const Text& word : hostileWords()) {
        SCOPED_TRACE(utf8(word));
        forget(m_folder, "argv.txt");
        const AdbCommand tap = tapCommand(word, -1, 200);

        EXPECT_TRUE(run(tap).succeeded());

        EXPECT_EQ(argumentsReceived(), utf8(tap.arguments));
    }
    // All at once: an empty or quoted word must not swallow its neighbours.
    for (const bool takesOutput : {false, true}) {
        SCOPED_TRACE(takesOutput ? "all at once, listing" : "all at once, direct");
        forget(m_folder, "argv.txt");
        const AdbCommand all{hostileWords(), takesOutput};

        const RunResult result = run(all);

        EXPECT_TRUE(result.succeeded());
        EXPECT_EQ(argumentsReceived(), utf8(hostileWords()));
        std::string lines;
        for (const Text& word : hostileWords())
            lines += utf8(word) + "\n";
        EXPECT_EQ(result.output, takesOutput ? lines : "");
    }
    EXPECT_FALSE(m_folder.exists("pwned")) << "a word was acted on";
}

// The listing's standard output comes back whole and apart from the error
// stream; the tool is started by the program itself, not through a command
// interpreter; the runner writes no file; the run names the tool it used.
TEST_P(ToolRunnerContract, ListingOutputComesBackWholeWithNothingInBetween) {
    // Several times what a pipe holds, so that it arrives in many pieces.
    constexpr std::size_t kLines = 50'000;
    install({.repeat = kLines, .errorText = "not for the output\n"});
    m_folder.write("result.txt", "earlier");

    const RunResult result = run(listingCommand());

    EXPECT_EQ(result.outcome, RunOutcome::Finished);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.errorLine, "not for the output");
    std::string expected;
    for (std::size_t i = 0; i < kLines; ++i)
        expected += "devices\n";
    EXPECT_EQ(result.output.size(), expected.size());
    EXPECT_TRUE(result.output == expected) << "the output differs from what the tool wrote";
    EXPECT_EQ(argumentsReceived(), std::vector<std::string>{"devices"});
    EXPECT_EQ(recordedId(m_folder, "parent.pid"), fixtures::currentProcessId())
        << "something stood between the program and the tool";
    EXPECT_EQ(m_folder.read("result.txt"), "earlier");
    std::error_code error;
    EXPECT_TRUE(std::filesystem::equivalent(utf8(result.toolPath), m_folder.file("adb.exe"), error))
        << utf8(result.toolPath);
    // Other commands' output is not taken.
    EXPECT_TRUE(run(tapCommand(u"emulator-5554", 1, 2)).output.empty());
}

// Output past the bound is read to its end (the tool never blocks on it) but
// not kept; the run says so and still tells how the tool ended.
TEST_P(ToolRunnerContract, OutputPastItsBoundIsDroppedAndTold) {
    install({.outputFiller = kMaxToolOutputBytes + 1, .errorText = "done\n"});

    const RunResult result = run(listingCommand(), 120s);

    EXPECT_EQ(result.outcome, RunOutcome::OutputTooLarge);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.errorLine, "done");
    EXPECT_TRUE(result.output.empty());
}

// The exit code, and the last line the tool wrote on its error stream with
// the tail it came in.
TEST_P(ToolRunnerContract, ReportsExitCodeAndLastErrorLine) {
    struct Case {
        std::string name;
        int exitCode;
        std::string errorText;
        std::size_t errorFiller;
        std::string errorLine;
    };
    std::vector<Case> cases = {
        {"silent success", 0, "", 0, ""},
        {"exit 255", 255, "", 0, ""},
        {"last of several lines", 1, "adb: usage\r\nerror: device offline\r\n", 0,
         "error: device offline"},
        {"a blank line after the last", 1, "adb: first\nerror: device offline\r\n\n", 0,
         "error: device offline"},
        {"blank lines of both ends after the last", 3, "first\nlast words\n\n\r\n", 0,
         "last words"},
        {"no line end", 5, "first\nunfinished", 0, "unfinished"},
        {"Korean text", 2, "오류: 기기 없음\n", 0, "오류: 기기 없음"},
        // Far more than a pipe holds: the tool blocks unless the runner drains
        // the stream while it waits.
        {"long error stream", 4, "the very end", 300'000, "the very end"},
    };
    for (const int wide : GetParam().wideExitCodes)
        cases.push_back({"exit " + std::to_string(wide), wide, "", 0, ""});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        install({.exitCode = c.exitCode, .errorFiller = c.errorFiller, .errorText = c.errorText});
        for (const Route& route : bothRoutes()) {
            SCOPED_TRACE(route.name);

            const RunResult result = run(route.command, 20s);

            EXPECT_EQ(result.outcome, RunOutcome::Finished);
            EXPECT_EQ(result.exitCode, c.exitCode);
            EXPECT_EQ(result.errorLine, c.errorLine);
            EXPECT_TRUE(result.errorText.ends_with(c.errorText)) << result.errorText;
        }
    }
}

// A tool that never ends is stopped at the limit, with what it started
// itself, on either route.
TEST_P(ToolRunnerContract, HungToolAndWhatItStartedAreStoppedAtTheLimit) {
    install({.kind = StandIn::Kind::HangWithChild});
    for (const Route& route : bothRoutes()) {
        SCOPED_TRACE(route.name);
        forget(m_folder, "tool.pid");
        forget(m_folder, "child.pid");
        const auto start = std::chrono::steady_clock::now();

        const RunResult result = run(route.command, 2s);

        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(result.outcome, RunOutcome::TimedOut);
        EXPECT_GE(took, 2s - GetParam().limitSlack);
        EXPECT_LT(took, 5s);
        for (const char* file : {"tool.pid", "child.pid"}) {
            const fixtures::ProcessId id = recordedId(m_folder, file);
            ASSERT_GT(id, 0) << file << ": the tool did not get that far";
            EXPECT_TRUE(fixtures::processEnds(id, 5s)) << file << " still runs";
        }
    }
}

// What a tool leaves running on purpose as it ends (adb's server) is not
// ended with the run.
TEST_P(ToolRunnerContract, WhatTheToolLeavesRunningGoesOn) {
    install({.kind = StandIn::Kind::LeaveChildRunning});
    for (const Route& route : bothRoutes()) {
        SCOPED_TRACE(route.name);
        forget(m_folder, "child.pid");

        const RunResult result = run(route.command, 20s);

        EXPECT_EQ(result.outcome, RunOutcome::Finished);
        EXPECT_EQ(result.exitCode, 0);
        const fixtures::ProcessId child = recordedId(m_folder, "child.pid");
        ASSERT_GT(child, 0) << "the tool never started its child";
        EXPECT_FALSE(fixtures::processEnds(child, 500ms)) << "the child ended with the run";
        fixtures::endProcess(child);
    }
}

// Something in adb's place that is no program is not started, and the run
// says so rather than passing it over.
TEST_P(ToolRunnerContract, ToolThatIsNoProgramIsNotStarted) {
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"text", [this] { install({.kind = StandIn::Kind::NotAProgram}); }},
        {"a folder", [this] { std::filesystem::create_directory(m_folder.file("adb.exe")); }},
    };
    for (const auto& [name, arrange] : cases) {
        SCOPED_TRACE(name);
        std::filesystem::remove_all(m_folder.file("adb.exe"));
        arrange();
        for (const Route& route : bothRoutes()) {
            SCOPED_TRACE(route.name);
            EXPECT_EQ(run(route.command, 20s).outcome, RunOutcome::NotStarted);
        }
    }
}

// A word longer than the system passes to a program starts nothing, and the
// run says so.
TEST_P(ToolRunnerContract, CommandTooLongForTheSystemIsNotStarted) {
    install();
    const Text serial(256 * 1024, u'x');
    for (const bool takesOutput : {false, true}) {
        SCOPED_TRACE(takesOutput ? "listing" : "direct");

        const RunResult result = run({{u"-s", serial, u"devices"}, takesOutput}, 20s);

        EXPECT_EQ(result.outcome, RunOutcome::NotStarted);
        EXPECT_FALSE(m_folder.exists("argv.txt")) << "the tool ran";
    }
}

// More runs at once than one Windows wait can watch: each comes back with
// its own output and outcome, in the commands' order, whichever ends first.
TEST_P(ToolRunnerContract, SeveralRunsAtOnceEachComeBackWithTheirOwnResult) {
    install({.errorText = "done\n"});
    std::vector<AdbCommand> commands;
    for (int i = 0; i < 70; ++i)
        commands.push_back({{u"devices", fromAscii("run-" + std::to_string(i))}, true});
    commands.push_back(tapCommand(u"with blank", 3, 4));

    const std::vector<RunResult> results = m_runner->runAll(commands, 30s);

    ASSERT_EQ(results.size(), commands.size());
    for (std::size_t i = 0; i < results.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(results[i].outcome, RunOutcome::Finished);
        EXPECT_EQ(results[i].exitCode, 0);
        EXPECT_EQ(results[i].errorLine, "done");
        const std::string expected =
            commands[i].takesOutput ? "devices\nrun-" + std::to_string(i) + "\n" : "";
        EXPECT_EQ(results[i].output, expected);
    }
    EXPECT_TRUE(m_runner->runAll({}, 30s).empty());
}

// Hung runs at once are stopped at the one time limit together, not one
// limit after another, with what each started.
TEST_P(ToolRunnerContract, SeveralHungRunsAreStoppedAtTheLimitTogether) {
    install({.kind = StandIn::Kind::HangWithChild});
    const std::vector<AdbCommand> commands(3, tapCommand(u"emulator-5554", 1, 2));
    const auto start = std::chrono::steady_clock::now();

    const std::vector<RunResult> results = m_runner->runAll(commands, 2s);

    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(results.size(), 3u);
    for (const RunResult& result : results)
        EXPECT_EQ(result.outcome, RunOutcome::TimedOut);
    EXPECT_GE(took, 2s - GetParam().limitSlack);
    EXPECT_LT(took, 5s) << "the runs waited one after another";
    const fixtures::ProcessId child = recordedId(m_folder, "child.pid");
    ASSERT_GT(child, 0);
    EXPECT_TRUE(fixtures::processEnds(child, 5s));
}

// A command with an output file has the tool write straight into it, made
// anew; anything already under that name is left alone and the tool is not
// started.
TEST_P(ToolRunnerContract, OutputFileTakesTheOutputStraightAndIsMadeAnew) {
    install({.repeat = 20'000});
    AdbCommand streamed{{u"exec-out", u"screencap"}};
    streamed.outputFile = u"screen.part";

    const RunResult result = run(streamed);

    EXPECT_EQ(result.outcome, RunOutcome::Finished);
    EXPECT_TRUE(result.output.empty());
    std::string expected;
    for (int i = 0; i < 20'000; ++i)
        expected += "exec-out\nscreencap\n";
    const std::optional<std::string> written = m_folder.read("screen.part");
    ASSERT_TRUE(written);
    EXPECT_EQ(written->size(), expected.size());
    EXPECT_TRUE(*written == expected);

    // Already there: a file, or a link to one elsewhere.
    forget(m_folder, "argv.txt");
    EXPECT_EQ(run(streamed).outcome, RunOutcome::OutputNotWritable);
    EXPECT_EQ(m_folder.read("screen.part"), expected);
    forget(m_folder, "screen.part");
    m_folder.write("elsewhere", "keep");
    std::error_code error;
    std::filesystem::create_symlink("elsewhere", m_folder.file("screen.part"), error);
    if (!error) {
        EXPECT_EQ(m_runner->runAll(std::vector{streamed}, 30s).at(0).outcome,
                  RunOutcome::OutputNotWritable);
        EXPECT_EQ(m_folder.read("elsewhere"), "keep");
    }
    EXPECT_FALSE(m_folder.exists("argv.txt")) << "the tool was started";
}

// Several runs at once, each writing straight into a file of its own.
TEST_P(ToolRunnerContract, SeveralRunsAtOnceWriteEachIntoItsOwnFile) {
    install({.repeat = 5'000});
    std::vector<AdbCommand> commands;
    for (int i = 0; i < 8; ++i) {
        AdbCommand streamed{{u"exec-out", fromAscii("screen-" + std::to_string(i))}};
        streamed.outputFile = fromAscii("screen-" + std::to_string(i) + ".part");
        commands.push_back(std::move(streamed));
    }

    const std::vector<RunResult> results = m_runner->runAll(commands, 30s);

    ASSERT_EQ(results.size(), commands.size());
    for (std::size_t i = 0; i < results.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(results[i].outcome, RunOutcome::Finished);
        EXPECT_EQ(results[i].exitCode, 0);
        std::string expected;
        for (int k = 0; k < 5'000; ++k)
            expected += "exec-out\nscreen-" + std::to_string(i) + "\n";
        const std::optional<std::string> written =
            m_folder.read("screen-" + std::to_string(i) + ".part");
        ASSERT_TRUE(written) << m_folder.exists("screen-" + std::to_string(i) + ".part");
        EXPECT_TRUE(*written == expected) << written->size() << " bytes";
    }
}

} // namespace tapdeck::contract
