// The Windows runner against small stand-in tools: arguments arrive whole
// through CreateProcessW, the listing's output comes back whole, the outcome
// is reported, and a hung tool is stopped with what it started.

#include "platform/win32/ToolRunnerWin32.h"
#include "ToolFolder.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace tapdeck::win32::test {
namespace {

using namespace std::chrono_literals;

std::string utf8(const Text& text) {
    return encodeUtf8Lossy(text);
}

std::vector<std::string> utf8(const std::vector<Text>& texts) {
    std::vector<std::string> bytes;
    for (const Text& text : texts)
        bytes.push_back(utf8(text));
    return bytes;
}

// Both splitters a tool may use agree on what it was given.
void expectArguments(const ToolFolder& folder, const std::vector<Text>& expected) {
    for (const char* file : {"argv.txt", "argv-shell.txt"}) {
        SCOPED_TRACE(file);
        std::vector<std::string> got = folder.records(file);
        ASSERT_FALSE(got.empty()) << "the tool did not run";
        got.erase(got.begin()); // the program name
        EXPECT_EQ(got, utf8(expected));
    }
}

// Serials as a device or the user might spell them, each a trap for one
// quoting rule of the C run time or of the command interpreter.
const std::vector<Text> kHostileWords = {
    u"emulator-5554",
    u"127.0.0.1:5555",
    u"with blank",
    u"tab\there",
    u"  leading and trailing  ",
    u"say \"hi\"",
    u"\"",
    u"\"\"",
    u"back\\slash",
    u"back\\\"quote",
    u"trailing\\",
    u"trailing blank\\\\",
    u"\\\\server\\share\\",
    u"semi;colon",
    u"a&&b",
    u"pipe|more",
    u"<in>out",
    u"%PATH%",
    u"caret^",
    u"(paren)",
    u"bang!",
    u"한글 기기",
    u"",
};

TEST(ToolRunnerWin32, DirectRoutePassesEveryArgumentWhole) {
    ToolFolder folder;
    folder.installTool(kArgvEcho);
    ToolRunnerWin32 runner;
    for (const Text& serial : kHostileWords) {
        SCOPED_TRACE(utf8(serial));
        const AdbCommand command = tapCommand(serial, -1, 200);
        const RunResult result = runner.run(command, 20s);
        EXPECT_EQ(result.outcome, RunOutcome::Finished);
        expectArguments(folder, command.arguments);
        EXPECT_EQ(folder.records("argv.txt").front(), "adb.exe") << "the tool's own name";
    }
    // All at once: an empty or quoted argument must not swallow its neighbours.
    const AdbCommand all{kHostileWords, false};
    EXPECT_EQ(runner.run(all, 20s).outcome, RunOutcome::Finished);
    expectArguments(folder, all.arguments);
}

// The listing's output comes back whole, far more than a pipe holds too;
// the runner itself writes no file.
TEST(ToolRunnerWin32, ListingOutputComesBackWhole) {
    ToolFolder folder;
    folder.installTool(kArgvEcho);
    folder.write("result.txt", "earlier");
    ToolRunnerWin32 runner;
    const ScopedEnvironment repeat(L"TAPDECK_ECHO_REPEAT", L"20000");
    const RunResult result = runner.run(listingCommand(), 20s);
    EXPECT_EQ(result.outcome, RunOutcome::Finished);
    EXPECT_EQ(result.exitCode, 0);
    std::string expected;
    for (int i = 0; i < 20000; ++i)
        expected += "devices\n";
    EXPECT_EQ(result.output, expected);
    EXPECT_EQ(folder.read("result.txt"), "earlier");
    expectArguments(folder, {u"devices"});
    // Other commands' output is not taken.
    EXPECT_TRUE(runner.run(tapCommand(u"serial", 1, 2), 20s).output.empty());
}

// No command interpreter stands between: what it would expand or act on
// reaches adb as it is.
TEST(ToolRunnerWin32, ListingPassesEveryWordWhole) {
    ToolFolder folder;
    folder.installTool(kArgvEcho);
    const AdbCommand command{kHostileWords, true};
    const RunResult result = ToolRunnerWin32().run(command, 20s);
    EXPECT_EQ(result.outcome, RunOutcome::Finished);
    expectArguments(folder, kHostileWords);
    std::string lines;
    for (const Text& word : kHostileWords)
        lines += utf8(word) + "\n";
    EXPECT_EQ(result.output, lines);
}

std::wstring programFolder() {
    wchar_t self[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
    return std::filesystem::path(std::wstring(self, length)).parent_path().wstring();
}

// One rule for every command, the listing included: the working folder's
// adb.exe, adb.exe beside the program, adb.exe on PATH, then the SDKs. With
// none, the places looked at are named, the working folder's first.
TEST(ToolRunnerWin32, AdbIsFoundByOneRuleForEveryCommand) {
    ToolFolder folder;
    ToolRunnerWin32 runner;
    const ScopedEnvironment noHome(L"ANDROID_HOME", L"");
    const ScopedEnvironment noRoot(L"ANDROID_SDK_ROOT", L"");
    const ScopedEnvironment noLocal(L"LOCALAPPDATA", (folder.path() / "local").wstring());

    const RunResult none = runner.run(listingCommand(), 20s);
    EXPECT_EQ(none.outcome, RunOutcome::ToolNotFound);
    ASSERT_GE(none.placesSearched.size(), 2u);
    EXPECT_EQ(utf8(none.placesSearched[0]), (folder.path() / "adb.exe").string());
    EXPECT_EQ(utf8(none.placesSearched[1]),
              (std::filesystem::path(programFolder()) / "adb.exe").string());

    const auto expectFoundAt = [&](const std::filesystem::path& adb) {
        for (const AdbCommand& command : {tapCommand(u"serial", 1, 2), listingCommand()}) {
            const RunResult result = runner.run(command, 20s);
            EXPECT_EQ(result.outcome, RunOutcome::Finished);
            EXPECT_EQ(utf8(result.toolPath), adb.string());
        }
    };
    folder.installTool(kArgvEcho, "local/Android/Sdk/platform-tools");
    expectFoundAt(folder.path() / "local" / "Android" / "Sdk" / "platform-tools" / "adb.exe");
    folder.installTool(kArgvEcho, "root/platform-tools");
    const ScopedEnvironment root(L"ANDROID_SDK_ROOT", (folder.path() / "root").wstring());
    expectFoundAt(folder.path() / "root" / "platform-tools" / "adb.exe");
    folder.installTool(kArgvEcho, "home/platform-tools");
    const ScopedEnvironment home(L"ANDROID_HOME", (folder.path() / "home").wstring());
    expectFoundAt(folder.path() / "home" / "platform-tools" / "adb.exe");
    folder.installTool(kArgvEcho, "bin");
    wchar_t path[32767];
    const DWORD length = GetEnvironmentVariableW(L"PATH", path, 32767);
    const ScopedEnvironment searchable(L"PATH", L"\"" + (folder.path() / "bin").wstring() + L"\";" +
                                                    std::wstring(path, length));
    expectFoundAt(folder.path() / "bin" / "adb.exe");

    // Beside the program: started from a shortcut elsewhere, it is found.
    const std::filesystem::path beside = std::filesystem::path(programFolder()) / "adb.exe";
    ASSERT_FALSE(std::filesystem::exists(beside));
    std::filesystem::copy_file(std::filesystem::path(programFolder()) / kArgvEcho, beside);
    expectFoundAt(beside);
    std::filesystem::remove(beside);

    folder.installTool(kArgvEcho);
    expectFoundAt(folder.path() / "adb.exe");
}

TEST(ToolRunnerWin32, AnAdbExeThatIsNoProgramIsReported) {
    ToolFolder folder;
    ToolRunnerWin32 runner;
    std::filesystem::create_directory(folder.path() / "adb.exe");
    EXPECT_EQ(runner.run(tapCommand(u"serial", 1, 2), 20s).outcome, RunOutcome::NotStarted);
    EXPECT_EQ(runner.run(listingCommand(), 20s).outcome, RunOutcome::NotStarted);
    std::filesystem::remove(folder.path() / "adb.exe");
    folder.write("adb.exe", "not a program");
    EXPECT_EQ(runner.run(tapCommand(u"serial", 1, 2), 20s).outcome, RunOutcome::NotStarted);
}

TEST(ToolRunnerWin32, ReportsExitCodeAndLastErrorLine) {
    struct Case {
        const char* name;
        const wchar_t* exitCode;
        const wchar_t* errorText;
        const wchar_t* noise; // bytes written to the error stream first
        int expectedExit;
        std::string expectedLine;
    };
    const Case cases[] = {
        {"silent success", L"0", L"", L"0", 0, ""},
        {"last of several lines", L"1", L"adb: usage\r\nerror: device offline\r\n", L"0", 1,
         "error: device offline"},
        {"no line end, blank lines after", L"3", L"first\nlast words\n\n\r\n", L"0", 3,
         "last words"},
        {"Korean text", L"2", L"오류: 기기 없음\n", L"0", 2, "오류: 기기 없음"},
        // Far more than a pipe holds: the tool blocks unless the runner drains
        // the stream while it waits.
        {"long error stream", L"4", L"the very end", L"300000", 4, "the very end"},
        {"large exit code", L"-1073741819", L"", L"0", -1073741819, ""},
    };
    ToolFolder folder;
    folder.installTool(kArgvEcho);
    ToolRunnerWin32 runner;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScopedEnvironment exitCode(L"TAPDECK_ECHO_EXIT", c.exitCode);
        const ScopedEnvironment errorText(L"TAPDECK_ECHO_STDERR", c.errorText);
        const ScopedEnvironment noise(L"TAPDECK_ECHO_NOISE", c.noise);
        for (const AdbCommand& command : {tapCommand(u"serial", 1, 2), listingCommand()}) {
            const RunResult result = runner.run(command, 20s);
            EXPECT_EQ(result.outcome, RunOutcome::Finished);
            EXPECT_EQ(result.exitCode, c.expectedExit);
            EXPECT_EQ(result.errorLine, c.expectedLine);
        }
    }
}

bool processEnds(DWORD id) {
    const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, id);
    if (!process)
        return true; // gone already
    const bool ended = WaitForSingleObject(process, 5000) == WAIT_OBJECT_0;
    CloseHandle(process);
    return ended;
}

TEST(ToolRunnerWin32, HungToolIsStoppedWithWhatItStarted) {
    ToolFolder folder;
    folder.installTool(kHangWithChild);
    ToolRunnerWin32 runner;
    for (const AdbCommand& command : {tapCommand(u"serial", 1, 2), listingCommand()}) {
        SCOPED_TRACE(command.takesOutput ? "listing" : "direct");
        std::filesystem::remove(folder.path() / "child.pid");
        const auto start = std::chrono::steady_clock::now();
        const RunResult result = runner.run(command, 2s);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(result.outcome, RunOutcome::TimedOut);
        EXPECT_GE(took, 2s);
        EXPECT_LT(took, 5s);
        const auto childId = folder.read("child.pid");
        ASSERT_TRUE(childId) << "the tool never started its child";
        EXPECT_TRUE(processEnds(static_cast<DWORD>(std::stoul(*childId))))
            << "the tool's child outlived the time limit";
    }
}

// Only run by ToolEndsWhenTheProgramDoes, in a process of its own that ends
// while the tool runs.
TEST(ToolRunnerWin32, DISABLED_ProgramThatEndsDuringARun) {
    (void)ToolRunnerWin32().run(tapCommand(u"serial", 1, 2), 60s);
}

TEST(ToolRunnerWin32, ToolEndsWhenTheProgramDoes) {
    ToolFolder folder;
    folder.installTool(kHangWithChild);
    wchar_t self[MAX_PATH];
    ASSERT_LT(GetModuleFileNameW(nullptr, self, MAX_PATH), static_cast<DWORD>(MAX_PATH));
    std::wstring line = L"\"" + std::wstring(self) +
                        L"\" --gtest_also_run_disabled_tests "
                        L"--gtest_filter=ToolRunnerWin32.DISABLED_ProgramThatEndsDuringARun";
    const HANDLE quiet =
        CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    SetHandleInformation(quiet, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = startup.hStdError = quiet;
    PROCESS_INFORMATION program{};
    ASSERT_TRUE(CreateProcessW(self, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                               &startup, &program));
    CloseHandle(quiet);
    CloseHandle(program.hThread);

    std::optional<std::string> childId;
    for (int tries = 0; tries < 200 && !(childId = folder.read("child.pid")); ++tries)
        Sleep(50);
    TerminateProcess(program.hProcess, 1);
    WaitForSingleObject(program.hProcess, INFINITE);
    CloseHandle(program.hProcess);
    ASSERT_TRUE(childId) << "the tool never started its child";
    EXPECT_TRUE(processEnds(static_cast<DWORD>(std::stoul(*childId))))
        << "the tool's child outlived the program";
}

// A tool's server that it leaves running on purpose (adb's) is not ended
// with the run.
TEST(ToolRunnerWin32, WhatTheToolLeavesRunningGoesOn) {
    ToolFolder folder;
    folder.installTool(kHangWithChild);
    const RunResult result = ToolRunnerWin32().run({{u"leave"}, false}, 20s);
    EXPECT_EQ(result.outcome, RunOutcome::Finished);
    const auto childId = folder.read("child.pid");
    ASSERT_TRUE(childId) << "the tool never started its child";
    const HANDLE child = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE,
                                     static_cast<DWORD>(std::stoul(*childId)));
    ASSERT_TRUE(child) << "the child ended with the run";
    EXPECT_EQ(WaitForSingleObject(child, 500), static_cast<DWORD>(WAIT_TIMEOUT))
        << "the child ended with the run";
    TerminateProcess(child, 0);
    CloseHandle(child);
}

} // namespace
} // namespace tapdeck::win32::test
