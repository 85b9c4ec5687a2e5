// What only the Linux runner does; what every runner does is in
// tests/contract/ToolRunnerContract.h. Here: which adb runs (the lookup's
// places as this system fills them and what it takes as runnable), the stamp
// that tells a replaced adb, the tool's signals, the descriptors it inherits,
// a start that fails in the child, ending with the program, and the user's
// input held during a run.

#include "core/adb/AdbCommand.h"
#include "fixtures/ProcessProbe.h"
#include "fixtures/ScopedEnvironment.h"
#include "fixtures/StandInTool.h"
#include "fixtures/TestFolder.h"
#include "fixtures/posix/StandInScript.h"
#include "platform/qt/ToolRunnerQt.h"
#include "platform/qt/WaitKeepingWindow.h"
#include "support/QtPrinters.h"

#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <utility>

#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <pthread.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using tapdeck::AdbCommand;
using tapdeck::RunOutcome;
using tapdeck::RunResult;
using tapdeck::fixtures::installStandIn;
using tapdeck::fixtures::ScopedEnvironment;
using tapdeck::fixtures::setHook;
using tapdeck::fixtures::TestFolder;
using tapdeck::fixtures::toolsRun;

const AdbCommand kVersionCommand{{u"version"}, false};

// The echoing stand-in as ./adb.exe; tests add shell commands through its
// hook.
class ToolRunnerTest : public ::testing::Test {
protected:
    void SetUp() override { installStandIn(m_folder, {}); }

    RunResult run(const AdbCommand& command, std::chrono::milliseconds limit = 30s) {
        return m_runner.run(command, limit);
    }
    // The process id the hook wrote into file; 0 when there is none.
    [[nodiscard]] qint64 recordedId(const char* file) const {
        return QByteArray::fromStdString(m_folder.read(file).value_or("")).trimmed().toLongLong();
    }

    const TestFolder m_folder;
    tapdeck::qt::ToolRunnerQt m_runner;
};

// The tool starts as from a shell, whatever the program ignores or blocks:
// an ignored SIGPIPE would make adb write on into a closed pipe.
TEST_F(ToolRunnerTest, ToolStartsWithNoSignalIgnoredOrBlocked) {
    setHook(m_folder, "grep -E '^Sig(Ign|Blk)' /proc/$$/status > signals.txt\n");
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previousPipe {};
    ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &previousPipe), 0);
    sigset_t blocked;
    sigset_t previousMask;
    ::sigemptyset(&blocked);
    ::sigaddset(&blocked, SIGUSR1);
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &blocked, &previousMask), 0);

    const RunResult result = run(kVersionCommand);

    ::pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    ::sigaction(SIGPIPE, &previousPipe, nullptr);
    EXPECT_TRUE(result.succeeded());
    EXPECT_EQ(m_folder.read("signals.txt"),
              "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n");
}

// A tool a signal ended reports the shell's code for it.
TEST_F(ToolRunnerTest, ToolKilledByASignalReportsItsNumber) {
    setHook(m_folder, "kill -9 $$\n");
    for (const AdbCommand& command : {kVersionCommand, tapdeck::listingCommand()}) {
        SCOPED_TRACE(testing::PrintToString(command));

        const RunResult result = run(command);

        EXPECT_EQ(result.outcome, RunOutcome::Finished);
        EXPECT_EQ(result.exitCode, 128 + SIGKILL);
    }
}

// ./adb.exe in the working folder first, otherwise adb on PATH.
// An adb.exe here that cannot run is told, not passed over for another adb.
TEST(ToolResolutionTest, LocalAdbExeComesFirstThenAdbOnPath) {
    enum class Local { None, Runnable, NotExecutable, Folder, LinkLoop, NamedAdb };
    struct Case {
        const char* name;
        Local local;
        bool onPath;
        const char* path; // PATH; %1 is the folder holding the adb on PATH
        const char* ran;  // the tool run; nullptr when none is
        RunOutcome outcome = RunOutcome::Finished;
    };
    const Case cases[] = {
        {"adb.exe here", Local::Runnable, false, "%1", "./adb.exe"},
        {"adb on PATH", Local::None, true, "/nonexistent:%1", "%1/adb"},
        {"both", Local::Runnable, true, "%1", "./adb.exe"},
        {"neither", Local::None, false, "%1", nullptr, RunOutcome::ToolNotFound},
        {"adb.exe here not executable", Local::NotExecutable, true, "%1", nullptr,
         RunOutcome::NotStarted},
        {"adb.exe here a folder", Local::Folder, true, "%1", nullptr, RunOutcome::NotStarted},
        {"adb.exe here a link loop", Local::LinkLoop, true, "%1", nullptr, RunOutcome::NotStarted},
        {"relative PATH entries are not searched", Local::NamedAdb, false, ":.:%1", nullptr,
         RunOutcome::ToolNotFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TestFolder folder;
        const std::string bin = folder.file("bin").string();
        std::filesystem::create_directories(bin);
        if (c.local == Local::Runnable)
            installStandIn(folder, {});
        if (c.local == Local::NotExecutable) {
            installStandIn(folder, {});
            std::filesystem::permissions("adb.exe", std::filesystem::perms::owner_read |
                                                        std::filesystem::perms::owner_write);
        }
        if (c.local == Local::Folder) {
            ASSERT_TRUE(std::filesystem::create_directory("adb.exe"));
        }
        if (c.local == Local::LinkLoop) {
            ASSERT_EQ(::symlink("adb.exe", "adb.exe"), 0);
        }
        if (c.local == Local::NamedAdb)
            installStandIn(folder, {}, "adb");
        if (c.onPath)
            installStandIn(folder, {}, "bin/adb");
        const auto inFolder = [&bin](std::string text) {
            if (const std::size_t at = text.find("%1"); at != std::string::npos)
                text.replace(at, 2, bin);
            return text;
        };
        const ScopedEnvironment path("PATH", inFolder(c.path));

        const RunResult result = tapdeck::qt::ToolRunnerQt().run(kVersionCommand, 30s);

        EXPECT_EQ(result.outcome, c.outcome);
        if (c.ran) {
            EXPECT_TRUE(result.succeeded());
            EXPECT_EQ(toolsRun(folder), std::vector<std::string>{inFolder(c.ran)});
        } else {
            EXPECT_TRUE(toolsRun(folder).empty());
        }
    }
}

// The lookup's places as this system fills them: the program's folder,
// PATH's entries, the SDK variables and the user's SDK under HOME.
TEST(ToolResolutionTest, SearchTakesItsPlacesFromTheProgramAndTheEnvironment) {
    const ScopedEnvironment path("PATH", "/a/bin::relative");
    const ScopedEnvironment home("HOME", "/home/tester");
    const ScopedEnvironment androidHome("ANDROID_HOME", "/sdk/home");
    const ScopedEnvironment sdkRoot("ANDROID_SDK_ROOT", std::nullopt);

    const tapdeck::ToolSearch search = tapdeck::posix::ToolFilesPosix().search();

    EXPECT_EQ(search.programFolder,
              std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()));
    EXPECT_EQ(search.pathFolders, (std::vector<std::filesystem::path>{"/a/bin", "", "relative"}));
    EXPECT_EQ(search.androidHome, "/sdk/home");
    EXPECT_TRUE(search.androidSdkRoot.empty());
    EXPECT_EQ(search.userSdk, "/home/tester/Android/Sdk");
    EXPECT_EQ(search.toolFileName, "adb");
}

// The first place that holds a runnable adb wins; an adb.exe the user put
// beside the program that cannot run is told; one on PATH or in an SDK that
// cannot run is passed over. With none, every place looked at is named.
TEST(ToolResolutionTest, FirstPlaceThatHoldsOneWinsOnEverySystemPlace) {
    enum class Has { Runnable, NotExecutable };
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, Has>> files; // under the test folder
        const char* found;                              // nullptr: none
        bool runnable = true;
    };
    const Case cases[] = {
        {"beside the program before PATH",
         {{"prog/adb.exe", Has::Runnable}, {"bin/adb", Has::Runnable}},
         "prog/adb.exe"},
        {"PATH before the SDKs",
         {{"bin/adb", Has::Runnable}, {"home/platform-tools/adb", Has::Runnable}},
         "bin/adb"},
        {"ANDROID_HOME before ANDROID_SDK_ROOT",
         {{"home/platform-tools/adb", Has::Runnable}, {"root/platform-tools/adb", Has::Runnable}},
         "home/platform-tools/adb"},
        {"ANDROID_SDK_ROOT",
         {{"root/platform-tools/adb", Has::Runnable}},
         "root/platform-tools/adb"},
        {"the user's SDK", {{"user/platform-tools/adb", Has::Runnable}}, "user/platform-tools/adb"},
        {"beside the program but not executable",
         {{"prog/adb.exe", Has::NotExecutable}, {"bin/adb", Has::Runnable}},
         "prog/adb.exe",
         false},
        {"on PATH but not executable",
         {{"bin/adb", Has::NotExecutable}, {"user/platform-tools/adb", Has::Runnable}},
         "user/platform-tools/adb"},
        {"none", {}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TestFolder folder;
        const std::filesystem::path& root = folder.path();
        for (const auto& [file, has] : c.files) {
            installStandIn(folder, {}, file);
            if (has == Has::NotExecutable)
                std::filesystem::permissions(folder.file(file),
                                             std::filesystem::perms::owner_read |
                                                 std::filesystem::perms::owner_write);
        }
        tapdeck::ToolSearch search;
        search.programFolder = root / "prog";
        search.pathFolders = {root / "bin"};
        search.androidHome = root / "home";
        search.androidSdkRoot = root / "root";
        search.userSdk = root / "user";
        search.toolFileName = "adb";

        const tapdeck::posix::ToolFilesPosix files;
        const tapdeck::ToolLookupResult lookup = tapdeck::findTool(
            search, [&files](const std::filesystem::path& file) { return files.look(file); });

        if (c.found) {
            ASSERT_TRUE(lookup.tool.has_value());
            EXPECT_EQ(lookup.tool->file, root / c.found);
            EXPECT_EQ(lookup.tool->runnable, c.runnable);
        } else {
            EXPECT_FALSE(lookup.tool.has_value());
            EXPECT_EQ(lookup.searched,
                      (std::vector<std::filesystem::path>{
                          std::filesystem::path(".") / "adb.exe", root / "prog" / "adb.exe",
                          root / "bin" / "adb", root / "home" / "platform-tools" / "adb",
                          root / "root" / "platform-tools" / "adb",
                          root / "user" / "platform-tools" / "adb"}));
        }
    }
}

// What tells the adb whose version the program knows from one put in its
// place: the stamp changes when the file is rewritten or replaced, even with
// all but one of its size, time and identity kept; it follows links.
TEST(ToolResolutionTest, StampChangesWhenTheToolIsRewrittenOrReplaced) {
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        // Changes adb, which holds "12345" and was last written at time.
        std::function<void(const TestFolder&, fs::file_time_type time)> change;
        bool same;
    };
    const Case cases[] = {
        {"left alone, read", [](const TestFolder& folder, auto) { (void)folder.read("adb"); },
         true},
        {"rewritten with the same size, a second later",
         [](const TestFolder& folder, fs::file_time_type time) {
             folder.write("adb", "54321");
             fs::last_write_time("adb", time + 1s);
         },
         false},
        {"rewritten longer, its time set back",
         [](const TestFolder& folder, fs::file_time_type time) {
             folder.write("adb", "123456");
             fs::last_write_time("adb", time);
         },
         false},
        {"replaced by a file of the same size and time",
         [](const TestFolder& folder, fs::file_time_type time) {
             folder.write("adb.new", "12345");
             fs::last_write_time("adb.new", time);
             fs::rename("adb.new", "adb");
         },
         false},
    };
    const tapdeck::posix::ToolFilesPosix files;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TestFolder folder;
        folder.write("adb", "12345");
        fs::create_symlink("adb", "link");
        const fs::file_time_type time = fs::last_write_time("adb");
        const std::optional<tapdeck::FileStamp> before = files.stamp("adb");
        ASSERT_TRUE(before);
        EXPECT_EQ(before->size, 5u);
        EXPECT_EQ(files.stamp(folder.file("link")), before) << "a link's stamp is its target's";

        c.change(folder, time);

        const std::optional<tapdeck::FileStamp> after = files.stamp("adb");
        ASSERT_TRUE(after);
        EXPECT_EQ(*after == *before, c.same);
        EXPECT_EQ(files.stamp("link"), after);
    }
    const TestFolder folder;
    fs::create_symlink("nowhere", "dangling");
    EXPECT_EQ(files.stamp("missing"), std::nullopt);
    EXPECT_EQ(files.stamp("dangling"), std::nullopt);
}

// A start that fails in the child is told by the child itself, whatever
// exit code it might otherwise be taken for.
TEST_F(ToolRunnerTest, StartThatFailsInTheChildIsNotStarted) {
    struct Case {
        const char* name;
        const char* adb;
    };
    const Case cases[] = {
        {"a script whose interpreter is missing", "#!/nonexistent/sh\nexit 0\n"},
        {"an interpreter that is a folder", "#!/\nexit 0\n"},
        {"a program the loader refuses", "\x7f"
                                         "ELF\x02\x01\x01 not really one\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_folder.write("adb.exe", c.adb);
        std::filesystem::permissions(m_folder.file("adb.exe"), std::filesystem::perms::owner_all);
        for (const AdbCommand& command : {kVersionCommand, tapdeck::listingCommand()}) {
            SCOPED_TRACE(testing::PrintToString(command));

            const RunResult result = run(command);

            EXPECT_EQ(result.outcome, RunOutcome::NotStarted);
            EXPECT_TRUE(std::filesystem::equivalent(tapdeck::encodeUtf8Lossy(result.toolPath),
                                                    m_folder.file("adb.exe")));
        }
    }
    // A tool that ends with the code a shell gives a command it could not
    // run has run all the same.
    installStandIn(m_folder, {.exitCode = 127});
    const RunResult ran = run(kVersionCommand);
    EXPECT_EQ(ran.outcome, RunOutcome::Finished);
    EXPECT_EQ(ran.exitCode, 127);
}

// A tool that the program started ends with it, even when the program is
// killed while it waits (the helper mode of this test program runs it).
TEST_F(ToolRunnerTest, ToolEndsWithTheProgram) {
    setHook(m_folder, "echo $$ > tool.pid\nexec sleep 60\n");
    QProcess program;
    program.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--run-tool-in"), QString::fromStdString(m_folder.path())});
    ASSERT_TRUE(program.waitForStarted());
    qint64 tool = 0;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            tool = recordedId("tool.pid");
            return tool > 0;
        },
        10'000));
    ASSERT_FALSE(tapdeck::fixtures::processEnds(tool, 0ms));

    program.kill();
    ASSERT_TRUE(program.waitForFinished());

    EXPECT_TRUE(tapdeck::fixtures::processEnds(tool, 5s)) << "the tool outlived the program";
}

// The tool gets the standard streams and nothing else the program holds open
// (a descriptor kept by adb's server would outlive the program).
TEST_F(ToolRunnerTest, ToolInheritsOnlyTheStandardStreams) {
    // Open without close-on-exec, as a library's might be.
    m_folder.write("held-open", "x");
    const int leakyFile = ::open(m_folder.file("held-open").c_str(), O_RDONLY);
    int leakyPipe[2] = {-1, -1};
    ASSERT_GE(leakyFile, 0);
    ASSERT_EQ(::pipe(leakyPipe), 0);
    // ls shows the descriptors of the shell that runs the fake; the
    // subshell keeps the redirection out of that shell, and the fake's own
    // scripts are open in it.
    setHook(m_folder, "(ls -l /proc/$$/fd) > fds.txt\n");

    for (const AdbCommand& command :
         {tapdeck::tapCommand(u"emulator-5554", 1, 2), tapdeck::listingCommand()}) {
        SCOPED_TRACE(testing::PrintToString(command));
        ASSERT_TRUE(run(command).succeeded());
        const QString listing = QString::fromStdString(m_folder.read("fds.txt").value_or(""));
        QStringList extra;
        for (const QString& line : listing.split(u'\n')) {
            const qsizetype arrow = line.indexOf(QStringLiteral(" -> "));
            if (arrow < 0)
                continue;
            const QString fd = line.left(arrow).section(u' ', -1);
            const QString target = line.mid(arrow + 4);
            const bool fakesScript = target == QString::fromStdString(m_folder.file("adb.exe")) ||
                                     target == QString::fromStdString(m_folder.file("hook.sh"));
            if (fd.toInt() > 2 && !fakesScript)
                extra << fd + QStringLiteral(" -> ") + target;
        }
        EXPECT_TRUE(extra.isEmpty()) << extra.join(u'\n').toStdString() << "\n"
                                     << listing.toStdString();
        EXPECT_TRUE(listing.contains(QStringLiteral(" 0 -> "))) << listing.toStdString();
    }
    ::close(leakyFile);
    ::close(leakyPipe[0]);
    ::close(leakyPipe[1]);
}

// While adb runs the window keeps going, but a click or typing that comes
// meanwhile is handled only after the run, in the order it came.
TEST_F(ToolRunnerTest, InputDuringARunIsHeldAndDeliveredAfterIt) {
    setHook(m_folder, "sleep 0.5\n");
    // One run, and several at once: the window keeps going through both.
    const std::pair<const char*, std::function<bool()>> routes[] = {
        {"one run", [&] { return run(kVersionCommand).succeeded(); }},
        {"several at once",
         [&] {
             const std::vector<RunResult> results =
                 m_runner.runAll(std::vector(3, kVersionCommand), 30s);
             return std::all_of(results.begin(), results.end(),
                                [](const RunResult& result) { return result.succeeded(); });
         }},
    };
    for (const auto& [name, runIt] : routes) {
        SCOPED_TRACE(name);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* button = new QPushButton(QStringLiteral("button"), &window);
        auto* field = new QLineEdit(&window);
        layout->addWidget(button);
        layout->addWidget(field);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        field->setFocus();
        QStringList order;
        QObject::connect(button, &QPushButton::clicked, [&] { order << QStringLiteral("click"); });
        QObject::connect(field, &QLineEdit::textChanged,
                         [&](const QString& text) { order << QStringLiteral("text ") + text; });

        QTimer::singleShot(100, [&] {
            const QPointF at(button->width() / 2.0, button->height() / 2.0);
            const QPointF global = button->mapToGlobal(at);
            QCoreApplication::postEvent(field, new QKeyEvent(QEvent::KeyPress, Qt::Key_A,
                                                             Qt::NoModifier, QStringLiteral("a")));
            for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
                const Qt::MouseButtons held =
                    type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
                QCoreApplication::postEvent(
                    button,
                    new QMouseEvent(type, at, global, Qt::LeftButton, held, Qt::NoModifier));
            }
            QCoreApplication::postEvent(field, new QKeyEvent(QEvent::KeyPress, Qt::Key_B,
                                                             Qt::NoModifier, QStringLiteral("b")));
            order << QStringLiteral("input came");
        });
        QTimer::singleShot(300, [&] { order << QStringLiteral("still running"); });

        EXPECT_TRUE(runIt());
        order << QStringLiteral("run returned");
        QCoreApplication::processEvents();

        EXPECT_EQ(order, (QStringList{"input came", "still running", "run returned", "text a",
                                      "click", "text ab"}));
    }
}

// Input held during a handler's run comes back only when the handler has
// returned: a box it shows after the run must not take the user's Esc or
// typing that was meant for the window.
TEST_F(ToolRunnerTest, InputHeldDuringAHandlersRunOutlastsItsBox) {
    setHook(m_folder, "sleep 0.4\n");
    QLineEdit field;
    field.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&field));
    QStringList order;
    QObject::connect(&field, &QLineEdit::textChanged,
                     [&](const QString& text) { order << QStringLiteral("text ") + text; });
    QTimer::singleShot(100, [&] {
        QCoreApplication::postEvent(&field, new QKeyEvent(QEvent::KeyPress, Qt::Key_A,
                                                          Qt::NoModifier, QStringLiteral("a")));
    });

    {
        const tapdeck::qt::HandlerInputScope handler;
        EXPECT_TRUE(run(kVersionCommand).succeeded());
        // The box the handler shows next, open for a moment.
        QDialog box;
        QTimer::singleShot(150, &box, &QDialog::accept);
        box.exec();
        order << QStringLiteral("box closed");
    }
    QCoreApplication::processEvents();

    EXPECT_EQ(order, (QStringList{"box closed", "text a"}));
}

} // namespace
