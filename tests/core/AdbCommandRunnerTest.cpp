// The runner the core builds over a platform's lookup, processes and window
// wait: which adb each command runs with, what every result names, and the
// fan-out of several commands at once, against fakes of the three ports.

#include "core/adb/AdbCommandRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace tapdeck {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const fs::path kRoot = fs::temp_directory_path().root_path();
const fs::path kHere = fs::path(".") / "adb.exe";
const fs::path kOnPath = kRoot / "bin" / "adb";

Text shown(const fs::path& path) {
    return path.u16string();
}

// The working folder is kRoot/work; a place named in noFullPath has no full
// name.
class FakeFiles final : public ToolFiles {
public:
    ToolSearch search() const override {
        ToolSearch search;
        search.pathFolders = {kRoot / "bin"};
        search.toolFileName = "adb";
        return search;
    }
    ToolFile look(const fs::path& file) const override {
        const auto at = files.find(file);
        return at == files.end() ? ToolFile::Absent : at->second;
    }
    fs::path fullPath(const fs::path& file) const override {
        if (file == noFullPath)
            return {};
        return file.is_absolute() ? file : kRoot / "work" / file;
    }
    std::optional<FileStamp> stamp(const fs::path&) const override { return std::nullopt; }
    std::map<fs::path, ToolFile> files;
    fs::path noFullPath;
};

// Runs what act says for each command, noting who asked for what.
class FakeProcesses final : public ProcessRunner {
public:
    struct Started {
        fs::path tool;
        AdbCommand command;
        Clock::time_point deadline;
        std::thread::id thread;
        ProcessWait wait;
    };
    RunResult runProcess(const fs::path& tool, const AdbCommand& command,
                         Clock::time_point deadline, ProcessWait wait) override {
        {
            const std::scoped_lock lock(m_mutex);
            started.push_back({tool, command, deadline, std::this_thread::get_id(), wait});
        }
        return act(command);
    }
    std::function<RunResult(const AdbCommand&)> act = [](const AdbCommand&) {
        return RunResult{RunOutcome::Finished, 0, {}};
    };
    std::vector<Started> started;

private:
    std::mutex m_mutex;
};

// A window wait that notes where and until when it waited; giveUp makes it
// return at once, as a wait that could not be set up does.
class FakeWindowWait final : public WindowWait {
public:
    struct Waited {
        std::thread::id thread;
        Clock::time_point deadline;
        bool raised;
    };
    std::unique_ptr<EndSignal> newEndSignal() override { return std::make_unique<Signal>(*this); }
    std::vector<Waited> waits;
    bool giveUp = false;

private:
    class Signal final : public EndSignal {
    public:
        explicit Signal(FakeWindowWait& owner) : m_owner(owner) {}
        void raise() override {
            const std::scoped_lock lock(m_mutex);
            m_raised = true;
            m_changed.notify_all();
        }
        bool waitKeepingWindow(Clock::time_point deadline) override {
            std::unique_lock lock(m_mutex);
            if (!m_owner.giveUp)
                m_changed.wait_until(lock, deadline, [this] { return m_raised; });
            m_owner.waits.push_back({std::this_thread::get_id(), deadline, m_raised});
            return m_raised;
        }

    private:
        FakeWindowWait& m_owner;
        std::mutex m_mutex;
        std::condition_variable m_changed;
        bool m_raised = false;
    };
};

class AdbCommandRunnerTest : public ::testing::Test {
protected:
    FakeFiles m_files;
    FakeProcesses m_processes;
    FakeWindowWait m_wait;
    AdbCommandRunner m_runner{m_files, m_processes, m_wait};
};

AdbCommand numbered(int i) {
    return {{u"devices", fromAscii(std::to_string(i))}, true};
}

// Every command starts at once on a thread of its own (none ends before all
// have started), all with the one deadline; the calling thread keeps the
// window until the last has ended, and the results come in order.
TEST_F(AdbCommandRunnerTest, CommandsRunAtOnceWhileTheCallerKeepsTheWindow) {
    m_files.files = {{kHere, ToolFile::Runnable}};
    constexpr int kCommands = 6;
    std::mutex mutex;
    std::condition_variable allStarted;
    int started = 0;
    m_processes.act = [&](const AdbCommand& command) {
        std::unique_lock lock(mutex);
        ++started;
        allStarted.notify_all();
        const bool together = allStarted.wait_for(lock, 10s, [&] { return started == kCommands; });
        return RunResult{together ? RunOutcome::Finished : RunOutcome::TimedOut,
                         std::stoi(encodeUtf8Lossy(command.arguments[1])),
                         {}};
    };
    std::vector<AdbCommand> commands;
    for (int i = 0; i < kCommands; ++i)
        commands.push_back(numbered(i));

    const auto before = Clock::now();
    const std::vector<RunResult> results = m_runner.runAll(commands, 30s);
    const auto after = Clock::now();

    ASSERT_EQ(results.size(), commands.size());
    for (int i = 0; i < kCommands; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(results[i].outcome, RunOutcome::Finished) << "the runs went one after another";
        EXPECT_EQ(results[i].exitCode, i);
    }
    ASSERT_EQ(m_processes.started.size(), commands.size());
    const Clock::time_point deadline = m_processes.started.front().deadline;
    EXPECT_GE(deadline, before + 30s);
    EXPECT_LE(deadline, after + 30s);
    std::vector<std::thread::id> threads;
    for (const FakeProcesses::Started& run : m_processes.started) {
        EXPECT_EQ(run.deadline, deadline) << "each run got a limit of its own";
        EXPECT_NE(run.thread, std::this_thread::get_id());
        EXPECT_EQ(run.wait, ProcessWait::OwnThread);
        threads.push_back(run.thread);
    }
    std::sort(threads.begin(), threads.end());
    EXPECT_EQ(std::unique(threads.begin(), threads.end()), threads.end())
        << "two runs shared a thread";
    ASSERT_EQ(m_wait.waits.size(), 1u);
    EXPECT_EQ(m_wait.waits[0].thread, std::this_thread::get_id());
    EXPECT_EQ(m_wait.waits[0].deadline, deadline + kStopGrace);
    EXPECT_TRUE(m_wait.waits[0].raised);
}

// A lone command is waited for on the caller's thread, which keeps the window
// itself, with the time limit counted from the call; none at all starts
// nothing and waits for nothing.
TEST_F(AdbCommandRunnerTest, LoneCommandIsWaitedForOnTheCallersThreadAndNoneWaitsForNothing) {
    m_files.files = {{kHere, ToolFile::Runnable}};

    EXPECT_TRUE(m_runner.runAll({}, 30s).empty());
    EXPECT_TRUE(m_processes.started.empty());
    EXPECT_TRUE(m_wait.waits.empty());

    const Clock::time_point before = Clock::now();
    const RunResult result = m_runner.run(listingCommand(), 5s);
    const RunResult alone = m_runner.runAll(std::vector{listingCommand()}, 5s).at(0);
    const Clock::time_point after = Clock::now();

    EXPECT_TRUE(result.succeeded());
    EXPECT_TRUE(alone.succeeded());
    ASSERT_EQ(m_processes.started.size(), 2u);
    for (const FakeProcesses::Started& run : m_processes.started) {
        EXPECT_EQ(run.command, listingCommand());
        EXPECT_EQ(run.thread, std::this_thread::get_id());
        EXPECT_EQ(run.wait, ProcessWait::KeepingWindow);
        EXPECT_GE(run.deadline, before + 5s);
        EXPECT_LE(run.deadline, after + 5s);
    }
    EXPECT_TRUE(m_wait.waits.empty()) << "a lone run went through another thread";
}

// A window wait that ends early (it could not be set up) still returns every
// run's own result: the runs are waited for to their end.
TEST_F(AdbCommandRunnerTest, EveryResultComesBackThoughTheWindowWaitEndsEarly) {
    m_files.files = {{kHere, ToolFile::Runnable}};
    m_wait.giveUp = true;
    m_processes.act = [](const AdbCommand& command) {
        std::this_thread::sleep_for(50ms);
        return RunResult{RunOutcome::Finished, std::stoi(encodeUtf8Lossy(command.arguments[1])),
                         "done"};
    };

    const std::vector<RunResult> results =
        m_runner.runAll(std::vector{numbered(1), numbered(2)}, 30s);

    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].exitCode, 1);
    EXPECT_EQ(results[1].exitCode, 2);
    EXPECT_EQ(results[1].errorLine, "done");
}

// Which adb a run uses, and what its result names: the found adb by its full
// name whatever became of the run; with none, every place looked at; one the
// user put there that cannot run is told without a start.
TEST_F(AdbCommandRunnerTest, EveryResultNamesTheAdbItIsAboutOrWhereItWasLookedFor) {
    struct Case {
        const char* name;
        std::map<fs::path, ToolFile> files;
        RunOutcome fromProcess; // what the process runner reports
        std::optional<fs::path> started;
        RunOutcome outcome;
        Text toolPath;
        std::vector<Text> placesSearched = {};
    };
    const Case cases[] = {
        {"here, by its full name without the dot step",
         {{kHere, ToolFile::Runnable}},
         RunOutcome::Finished,
         kHere,
         RunOutcome::Finished,
         shown(kRoot / "work" / "adb.exe")},
        {"on PATH",
         {{kOnPath, ToolFile::Runnable}},
         RunOutcome::Finished,
         kOnPath,
         RunOutcome::Finished,
         shown(kOnPath)},
        {"timed out",
         {{kOnPath, ToolFile::Runnable}},
         RunOutcome::TimedOut,
         kOnPath,
         RunOutcome::TimedOut,
         shown(kOnPath)},
        {"gone before it started",
         {{kOnPath, ToolFile::Runnable}},
         RunOutcome::ToolNotFound,
         kOnPath,
         RunOutcome::ToolNotFound,
         shown(kOnPath)},
        {"here but cannot run",
         {{kHere, ToolFile::NotRunnable}, {kOnPath, ToolFile::Runnable}},
         RunOutcome::Finished,
         std::nullopt,
         RunOutcome::NotStarted,
         shown(kRoot / "work" / "adb.exe")},
        {"none",
         {{kOnPath, ToolFile::NotRunnable}},
         RunOutcome::Finished,
         std::nullopt,
         RunOutcome::ToolNotFound,
         u"",
         {shown(kRoot / "work" / "adb.exe"), shown(kOnPath)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_files.files = c.files;
        m_processes.started.clear();
        m_processes.act = [&c](const AdbCommand&) { return RunResult{c.fromProcess, 3, "err"}; };

        for (const RunResult& result : {m_runner.run(listingCommand(), 5s),
                                        m_runner.runAll(std::vector{listingCommand()}, 5s).at(0)}) {
            EXPECT_EQ(result.outcome, c.outcome);
            EXPECT_EQ(result.toolPath, c.toolPath);
            EXPECT_EQ(result.placesSearched, c.placesSearched);
            if (c.started) {
                EXPECT_EQ(result.errorLine, "err") << "the process's own result was lost";
            }
        }
        std::vector<fs::path> tools;
        for (const FakeProcesses::Started& run : m_processes.started)
            tools.push_back(run.tool);
        const std::vector<fs::path> expectedTools =
            c.started ? std::vector{*c.started, *c.started} : std::vector<fs::path>{};
        EXPECT_EQ(tools, expectedTools);
    }
}

// A place the system gives no full name is named as the rule names it.
TEST_F(AdbCommandRunnerTest, PlaceWithoutAFullNameIsNamedAsTheRuleNamesIt) {
    m_files.noFullPath = kHere;

    const RunResult result = m_runner.run(listingCommand(), 5s);

    EXPECT_EQ(result.outcome, RunOutcome::ToolNotFound);
    EXPECT_EQ(result.placesSearched, (std::vector<Text>{shown(kHere), shown(kOnPath)}));
}

} // namespace
} // namespace tapdeck
