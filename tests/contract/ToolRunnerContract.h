#pragma once
// What running adb must do on every system, written once and run against
// each backend's runner (the core's AdbCommandRunner over that backend's
// lookup files, process runner and window wait), with stand-in tools
// (fixtures/StandIn.h) in adb's place:
//  - every word of a command reaches the tool whole, whatever it holds
//    (quotes, blanks, backslashes, shell and cmd.exe metacharacters, Korean,
//    nothing at all), with no command interpreter in between, on both routes:
//    a command that takes the tool's output and one that does not;
//  - a command that takes the output gets it back whole, far more than a pipe
//    holds too, and apart from the error stream; other commands get none; the
//    runner itself writes no file;
//  - output past kMaxToolOutputBytes is read to its end, dropped and told;
//  - how the tool ended: its exit code and the last line of its error stream,
//    a stream far larger than a pipe holds too;
//  - at the time limit the tool and what it started are stopped; what a tool
//    leaves running on purpose when it ends by itself goes on;
//  - a tool that is no program, or a command too long for the system, is not
//    started, and the run says so.
//  - several runs at once (more than one system wait can watch) each come
//    back with their own result, in order, and hung ones are stopped at the
//    one time limit together;
//  - a command with an output file has the tool write straight into it, made
//    anew: anything already under that name is left alone and nothing starts.
// Each backend instantiates it in a file of its own (tests/qt/, tests/win32/);
// the lookup's decision and the fan-out alone are tested against fakes in
// tests/core/AdbCommandRunnerTest.cpp. What only one backend does (its
// lookup places, its command line, signals,
// inherited descriptors, input held during a wait, ending with the program)
// stays in that backend's own test file.
//
// Several runs at once: the parameter makes as many runners as a test wants,
// and each echoing run prints its own words, so the output of a command that
// takes it tells the runs apart.

#include "core/adb/AdbCommand.h"
#include "core/adb/CommandRunner.h"
#include "fixtures/StandIn.h"
#include "fixtures/TestFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace tapdeck::contract {

struct ToolRunnerBackend {
    std::string name;
    std::function<std::unique_ptr<CommandRunner>()> makeRunner;
    // Puts a stand-in of that behaviour at a path relative to the folder.
    std::function<void(const fixtures::TestFolder&, const fixtures::StandIn&,
                       const std::filesystem::path&)>
        installStandIn;
    // Exit codes beyond 0 to 255 that this system hands on whole (a crash
    // status on Windows).
    std::vector<int> wideExitCodes = {};
    // How much before the time limit the wait may end (a timer that may fire
    // a little early).
    std::chrono::milliseconds limitSlack{0};
};

// The backend's name, for the test names and their printout.
[[nodiscard]] std::string backendName(const ::testing::TestParamInfo<ToolRunnerBackend>& info);
void PrintTo(const ToolRunnerBackend& backend, std::ostream* out);

// Serials as a device or the user might spell them, each a trap for one
// quoting or splitting rule of a shell, the C run time or cmd.exe.
[[nodiscard]] const std::vector<Text>& hostileWords();

class ToolRunnerContract : public ::testing::TestWithParam<ToolRunnerBackend> {
protected:
    void install(const fixtures::StandIn& standIn = {},
                 const std::filesystem::path& where = "adb.exe") const {
        GetParam().installStandIn(m_folder, standIn, where);
    }
    RunResult run(const AdbCommand& command,
                  std::chrono::milliseconds limit = std::chrono::seconds(30)) const {
        return m_runner->run(command, limit);
    }
    // The arguments the echoing stand-in got last, its own name left out;
    // nullopt when it wrote none.
    [[nodiscard]] std::optional<std::vector<std::string>> argumentsReceived() const;

    const fixtures::TestFolder m_folder;
    const std::unique_ptr<CommandRunner> m_runner = GetParam().makeRunner();
};

} // namespace tapdeck::contract
