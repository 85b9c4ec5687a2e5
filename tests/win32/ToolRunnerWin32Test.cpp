// What only the Windows runner does; what every runner does is in
// tests/contract/ToolRunnerContract.h. Here: the one command line that
// CreateProcessW takes, split alike by the C run time and the shell's
// splitter; which adb.exe runs (the lookup's places as Windows fills them);
// the stamp that tells a replaced adb.exe; and a tool that ends when the
// program does.

#include "platform/win32/ToolRunnerWin32.h"
#include "contract/ToolRunnerContract.h"
#include "fixtures/ProcessProbe.h"
#include "fixtures/ScopedEnvironment.h"
#include "fixtures/StandInTool.h"
#include "fixtures/TestFolder.h"
#include "platform/win32/KernelHandle.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tapdeck::win32::test {
namespace {

using namespace std::chrono_literals;
using fixtures::installStandIn;
using fixtures::ScopedEnvironment;
using fixtures::StandIn;
using fixtures::TestFolder;

std::string utf8(const Text& text) {
    return encodeUtf8Lossy(text);
}

// The words a tool got, as the C run time and as CommandLineToArgvW split its
// command line: the same, and the tool's own name first.
void expectSplitAlike(const TestFolder& folder, const std::vector<Text>& expected) {
    std::vector<std::string> words{"adb.exe"};
    for (const Text& word : expected)
        words.push_back(utf8(word));
    for (const char* file : {"argv.txt", "argv-shell.txt"}) {
        SCOPED_TRACE(file);
        EXPECT_EQ(folder.records(file), words);
    }
}

// Every hostile word, alone in a command, all together, and on the listing's
// route: both splitters a tool may use agree on the one command line.
TEST(ToolRunnerWin32, CommandLineIsSplitAlikeByBothSplitters) {
    const TestFolder folder;
    installStandIn(folder, {});
    ToolRunnerWin32 runner;
    for (const Text& serial : contract::hostileWords()) {
        SCOPED_TRACE(utf8(serial));
        const AdbCommand command = tapCommand(serial, -1, 200);
        EXPECT_EQ(runner.run(command, 20s).outcome, RunOutcome::Finished);
        expectSplitAlike(folder, command.arguments);
    }
    for (const bool takesOutput : {false, true}) {
        SCOPED_TRACE(takesOutput ? "all at once, listing" : "all at once, direct");
        EXPECT_EQ(runner.run({contract::hostileWords(), takesOutput}, 20s).outcome,
                  RunOutcome::Finished);
        expectSplitAlike(folder, contract::hostileWords());
    }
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
    const TestFolder folder;
    ToolRunnerWin32 runner;
    const ScopedEnvironment noHome("ANDROID_HOME", "");
    const ScopedEnvironment noRoot("ANDROID_SDK_ROOT", "");
    const ScopedEnvironment noLocal("LOCALAPPDATA", folder.file("local"));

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
    installStandIn(folder, {}, "local/Android/Sdk/platform-tools/adb.exe");
    expectFoundAt(folder.path() / "local" / "Android" / "Sdk" / "platform-tools" / "adb.exe");
    installStandIn(folder, {}, "root/platform-tools/adb.exe");
    const ScopedEnvironment root("ANDROID_SDK_ROOT", folder.file("root"));
    expectFoundAt(folder.path() / "root" / "platform-tools" / "adb.exe");
    installStandIn(folder, {}, "home/platform-tools/adb.exe");
    const ScopedEnvironment home("ANDROID_HOME", folder.file("home"));
    expectFoundAt(folder.path() / "home" / "platform-tools" / "adb.exe");
    installStandIn(folder, {}, "bin/adb.exe");
    wchar_t path[32767];
    const DWORD length = GetEnvironmentVariableW(L"PATH", path, 32767);
    const ScopedEnvironment searchable("PATH", L"\"" + folder.file("bin").wstring() + L"\";" +
                                                   std::wstring(path, length));
    expectFoundAt(folder.path() / "bin" / "adb.exe");

    // Beside the program: started from a shortcut elsewhere, it is found.
    const std::filesystem::path beside = std::filesystem::path(programFolder()) / "adb.exe";
    ASSERT_FALSE(std::filesystem::exists(beside));
    std::filesystem::copy_file(std::filesystem::path(programFolder()) / "argv_echo.exe", beside);
    expectFoundAt(beside);
    std::filesystem::remove(beside);

    installStandIn(folder, {});
    expectFoundAt(folder.path() / "adb.exe");
}

FILETIME lastWriteTime(const wchar_t* file) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    EXPECT_TRUE(GetFileAttributesExW(file, GetFileExInfoStandard, &data));
    return data.ftLastWriteTime;
}

// later 100 ns steps after time.
void setLastWriteTime(const wchar_t* file, FILETIME time, unsigned later = 0) {
    ULARGE_INTEGER steps{};
    steps.LowPart = time.dwLowDateTime;
    steps.HighPart = time.dwHighDateTime;
    steps.QuadPart += later;
    time.dwLowDateTime = steps.LowPart;
    time.dwHighDateTime = steps.HighPart;
    const KernelHandle handle(CreateFileW(file, FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(handle);
    ASSERT_TRUE(SetFileTime(handle.get(), nullptr, nullptr, &time));
}

// What tells the adb.exe whose version the program knows from one put in its
// place: the stamp changes when the file is rewritten or replaced, even with
// all but one of its size, time and identity kept.
TEST(ToolRunnerWin32, StampChangesWhenTheToolIsRewrittenOrReplaced) {
    struct Case {
        const char* name;
        // Changes adb.exe, which holds "12345" and was last written at time.
        std::function<void(const TestFolder&, FILETIME time)> change;
        bool same;
    };
    const Case cases[] = {
        {"left alone, read",
         [](const TestFolder& folder, FILETIME) { (void)folder.read("adb.exe"); }, true},
        {"rewritten with the same size, a second later",
         [](const TestFolder& folder, FILETIME time) {
             folder.write("adb.exe", "54321");
             setLastWriteTime(L"adb.exe", time, 10'000'000);
         },
         false},
        {"rewritten longer, its time set back",
         [](const TestFolder& folder, FILETIME time) {
             folder.write("adb.exe", "123456");
             setLastWriteTime(L"adb.exe", time);
         },
         false},
        {"replaced by a file of the same size and time",
         [](const TestFolder& folder, FILETIME time) {
             folder.write("adb.new", "12345");
             setLastWriteTime(L"adb.new", time);
             ASSERT_TRUE(MoveFileExW(L"adb.new", L"adb.exe", MOVEFILE_REPLACE_EXISTING));
         },
         false},
    };
    const ToolFilesWin32 files;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TestFolder folder;
        folder.write("adb.exe", "12345");
        const std::optional<FileStamp> before = files.stamp(folder.file("adb.exe"));
        ASSERT_TRUE(before);
        EXPECT_EQ(before->size, 5u);

        c.change(folder, lastWriteTime(L"adb.exe"));

        const std::optional<FileStamp> after = files.stamp("adb.exe");
        ASSERT_TRUE(after);
        EXPECT_EQ(*after == *before, c.same);
    }
    const TestFolder folder;
    EXPECT_EQ(files.stamp("missing.exe"), std::nullopt);
    EXPECT_EQ(files.stamp(folder.file("missing\\adb.exe")), std::nullopt);
}

// Only run by ToolEndsWhenTheProgramDoes, in a process of its own that ends
// while the tool runs.
TEST(ToolRunnerWin32, DISABLED_ProgramThatEndsDuringARun) {
    (void)ToolRunnerWin32().run(tapCommand(u"serial", 1, 2), 60s);
}

TEST(ToolRunnerWin32, ToolEndsWhenTheProgramDoes) {
    const TestFolder folder;
    installStandIn(folder, {.kind = StandIn::Kind::HangWithChild});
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
    for (int tries = 0; tries < 200 && (!(childId = folder.read("child.pid")) || childId->empty());
         ++tries)
        Sleep(50);
    TerminateProcess(program.hProcess, 1);
    WaitForSingleObject(program.hProcess, INFINITE);
    CloseHandle(program.hProcess);
    ASSERT_TRUE(childId) << "the tool never started its child";
    EXPECT_TRUE(fixtures::processEnds(std::stoll(*childId), 5s))
        << "the tool's child outlived the program";
}

} // namespace
} // namespace tapdeck::win32::test
