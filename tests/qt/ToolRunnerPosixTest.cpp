// Running adb on Linux: the arguments as the tool receives them, the
// listing's output, which adb runs, what a run reports, the time limit,
// the descriptors the tool inherits and the user's input meanwhile.

#include "platform/qt/ToolRunnerPosix.h"
#include "core/adb/AdbCommand.h"
#include "platform/qt/QtText.h"
#include "platform/qt/WaitKeepingWindow.h"
#include "support/AdbTestFolder.h"
#include "support/QtPrinters.h"

#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <fcntl.h>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using tapdeck::AdbCommand;
using tapdeck::RunOutcome;
using tapdeck::RunResult;
using tapdeck::Text;

const AdbCommand kVersionCommand{{u"version"}, false};

class ToolRunnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.isValid());
        m_folder.installFakeAdb();
    }

    RunResult run(const AdbCommand& command, std::chrono::milliseconds limit = 30s) {
        return m_runner.run(command, limit);
    }

    AdbTestFolder m_folder;
    tapdeck::qt::ToolRunnerPosix m_runner;
};

QStringList toQStrings(const std::vector<Text>& texts) {
    QStringList strings;
    for (const Text& text : texts)
        strings << tapdeck::qt::toQString(text);
    return strings;
}

// Whatever a serial holds, adb gets it as one argument, exactly as listed;
// nothing in it is taken as shell syntax or as a break between arguments.
TEST_F(ToolRunnerTest, EverySerialReachesAdbAsOneUnchangedArgument) {
    const char16_t* const serials[] = {
        u"emulator-5554",
        u"with blank",
        u"tab\there",
        u"say \"hi\"",
        u"'single'",
        u"a\\\\\"b",
        u"trailing\\\\",
        u"a;touch pwned",
        u"$(touch pwned)",
        u"`touch pwned`",
        u"a && touch pwned",
        u"a | touch pwned",
        u"> pwned",
        u"*",
        u"갤럭시 탭 에뮬레이터-5554",
    };
    for (const char16_t* serial : serials) {
        SCOPED_TRACE(QString::fromUtf16(serial).toStdString());
        m_folder.forgetRuns();
        const AdbCommand tap = tapdeck::tapCommand(serial, 100, 200);

        EXPECT_TRUE(run(tap).succeeded());

        const auto runs = m_folder.runs();
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0], toQStrings(tap.arguments));
    }
    EXPECT_FALSE(m_folder.exists(QStringLiteral("pwned")));
}

// The listing's standard output comes back whole, and adb is started by the
// program itself, not through a shell; the runner writes no file.
TEST_F(ToolRunnerTest, ListingOutputComesBackWithNothingInBetween) {
    m_folder.writeFile(QStringLiteral("result.txt"), "earlier");
    // Over several pipe buffers, so that it arrives in many pieces.
    QByteArray listing = "List of devices attached\n";
    for (int i = 0; i < 20000; ++i)
        listing += "emulator-" + QByteArray::number(i) + "\tdevice\n";
    m_folder.setListing(listing);
    m_folder.setHook("echo $PPID > parent.pid\necho 'not for the output' >&2\n");

    const RunResult result = run(tapdeck::listingCommand());

    EXPECT_TRUE(result.succeeded());
    EXPECT_EQ(result.errorLine, "not for the output");
    EXPECT_EQ(QByteArray::fromStdString(result.output), listing);
    EXPECT_EQ(m_folder.runs(), std::vector{QStringList{QStringLiteral("devices")}});
    EXPECT_EQ(m_folder.readFile(QStringLiteral("result.txt")), "earlier");
    EXPECT_EQ(m_folder.readFile(QStringLiteral("parent.pid")).trimmed().toLongLong(),
              qint64(::getpid()));
    // Other commands' output is not taken.
    EXPECT_TRUE(run(kVersionCommand).output.empty());
}

// Output past the bound is read to its end (adb never blocks on it) but not
// kept; the run says so.
TEST_F(ToolRunnerTest, OutputPastItsBoundIsDroppedAndTold) {
    m_folder.setHook(QByteArray("head -c ") +
                     QByteArray::number(qint64(tapdeck::kMaxToolOutputBytes) + 1) +
                     " /dev/zero\necho done >&2\n");

    const RunResult result = run(tapdeck::listingCommand());

    EXPECT_EQ(result.outcome, RunOutcome::OutputTooLarge);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.errorLine, "done");
    EXPECT_TRUE(result.output.empty());
}

// The tool starts as from a shell, whatever the program ignores or blocks:
// an ignored SIGPIPE would make adb write on into a closed pipe.
TEST_F(ToolRunnerTest, ToolStartsWithNoSignalIgnoredOrBlocked) {
    m_folder.setHook("grep -E '^Sig(Ign|Blk)' /proc/$$/status > signals.txt\n");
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
    EXPECT_EQ(m_folder.readFile(QStringLiteral("signals.txt")),
              "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n");
}

// Sets an environment variable (or unsets it, for null) for one scope.
class EnvironmentOverride {
public:
    EnvironmentOverride(const char* name, const char* value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_previous(qgetenv(name)) {
        if (value)
            qputenv(name, value);
        else
            qunsetenv(name);
    }
    ~EnvironmentOverride() {
        if (m_had)
            qputenv(m_name, m_previous);
        else
            qunsetenv(m_name);
    }
    EnvironmentOverride(const EnvironmentOverride&) = delete;
    EnvironmentOverride& operator=(const EnvironmentOverride&) = delete;

private:
    const char* m_name;
    bool m_had;
    QByteArray m_previous;
};

// Sets PATH for one scope.
class PathOverride {
public:
    explicit PathOverride(const QString& path) : m_previous(qgetenv("PATH")) {
        qputenv("PATH", path.toUtf8());
    }
    ~PathOverride() { qputenv("PATH", m_previous); }
    PathOverride(const PathOverride&) = delete;
    PathOverride& operator=(const PathOverride&) = delete;

private:
    QByteArray m_previous;
};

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
        const AdbTestFolder folder;
        ASSERT_TRUE(folder.isValid());
        const QString bin = folder.filePath(QStringLiteral("bin"));
        ASSERT_TRUE(QDir().mkpath(bin));
        if (c.local == Local::Runnable)
            folder.installFakeAdb();
        if (c.local == Local::NotExecutable) {
            folder.installFakeAdb();
            QFile::setPermissions(QStringLiteral("adb.exe"), QFile::ReadOwner | QFile::WriteOwner);
        }
        if (c.local == Local::Folder) {
            ASSERT_TRUE(QDir().mkdir(QStringLiteral("adb.exe")));
        }
        if (c.local == Local::LinkLoop) {
            ASSERT_EQ(::symlink("adb.exe", "adb.exe"), 0);
        }
        if (c.local == Local::NamedAdb)
            folder.installFakeAdb(QStringLiteral("adb"));
        if (c.onPath)
            folder.installFakeAdb(QStringLiteral("bin/adb"));
        const auto inFolder = [&bin](const char* text) {
            return QString::fromLatin1(text).replace(QStringLiteral("%1"), bin);
        };
        const PathOverride path(inFolder(c.path));

        const RunResult result = tapdeck::qt::ToolRunnerPosix().run(kVersionCommand, 30s);

        EXPECT_EQ(result.outcome, c.outcome);
        if (c.ran) {
            EXPECT_TRUE(result.succeeded());
            EXPECT_EQ(folder.toolsRun(), QStringList{inFolder(c.ran)});
        } else {
            EXPECT_TRUE(folder.toolsRun().isEmpty());
        }
    }
}

// The lookup's places as this system fills them: the program's folder,
// PATH's entries, the SDK variables and the user's SDK under HOME.
TEST(ToolResolutionTest, SearchTakesItsPlacesFromTheProgramAndTheEnvironment) {
    const PathOverride path(QStringLiteral("/a/bin::relative"));
    const EnvironmentOverride home("HOME", "/home/tester");
    const EnvironmentOverride androidHome("ANDROID_HOME", "/sdk/home");
    const EnvironmentOverride sdkRoot("ANDROID_SDK_ROOT", nullptr);

    const tapdeck::ToolSearch search = tapdeck::qt::toolSearch();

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
        const AdbTestFolder folder;
        const std::filesystem::path root = folder.path().toStdString();
        for (const auto& [file, has] : c.files) {
            ASSERT_TRUE(QDir().mkpath(QFileInfo(QString::fromUtf8(file)).path()));
            folder.installFakeAdb(QString::fromUtf8(file));
            if (has == Has::NotExecutable)
                QFile::setPermissions(QString::fromUtf8(file),
                                      QFile::ReadOwner | QFile::WriteOwner);
        }
        tapdeck::ToolSearch search;
        search.programFolder = root / "prog";
        search.pathFolders = {root / "bin"};
        search.androidHome = root / "home";
        search.androidSdkRoot = root / "root";
        search.userSdk = root / "user";
        search.toolFileName = "adb";

        const tapdeck::qt::ToolLookupResult lookup = tapdeck::qt::findTool(search);

        if (c.found) {
            ASSERT_TRUE(lookup.tool.has_value());
            EXPECT_EQ(lookup.tool->path, root / c.found);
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

// The exit code, and the last line the tool wrote on its error stream.
TEST_F(ToolRunnerTest, ReportsHowTheToolEndedAndItsLastErrorLine) {
    struct Case {
        const char* name;
        QByteArray hook;
        RunOutcome outcome;
        int exitCode;
        std::string errorLine;
    };
    const Case cases[] = {
        {"exit 0", "exit 0\n", RunOutcome::Finished, 0, ""},
        {"exit 1 with error lines",
         "echo 'adb: first' >&2; printf 'error: device offline\\r\\n\\n' >&2; exit 1\n",
         RunOutcome::Finished, 1, "error: device offline"},
        {"exit 255", "exit 255\n", RunOutcome::Finished, 255, ""},
        {"killed by SIGKILL", "kill -9 $$\n", RunOutcome::Finished, 128 + 9, ""},
        // More than a pipe holds: the tool must not block on it.
        {"floods its error stream",
         "i=0; while [ $i -lt 2000 ]; do echo \"noise line $i of a long error stream\" >&2; "
         "i=$((i + 1)); done; echo 'the last' >&2\n",
         RunOutcome::Finished, 0, "the last"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_folder.setHook(c.hook);
        const RunResult result = run(kVersionCommand, 20s);
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(result.errorLine, c.errorLine);
    }
}

TEST_F(ToolRunnerTest, AdbThatIsNoProgramIsNotStarted) {
    m_folder.writeFile(QStringLiteral("adb.exe"), "neither a program nor a script\n");

    EXPECT_EQ(run(kVersionCommand).outcome, RunOutcome::NotStarted);
}

// A serial longer than the system takes in one argument starts nothing, and
// says so.
TEST_F(ToolRunnerTest, SerialTooLongForACommandLineIsNotStarted) {
    const tapdeck::Text serial(256 * 1024, u'x');

    EXPECT_EQ(run(tapdeck::tapCommand(serial, 1, 2)).outcome, RunOutcome::NotStarted);
    EXPECT_TRUE(m_folder.runs().empty());
}

bool processIsGone(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    // "pid (name) state ...": a zombie has ended and only waits to be reaped.
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close >= 0 && line.mid(close + 2, 1) == "Z";
}

bool becomesGone(qint64 pid) {
    const QDeadlineTimer deadline(5s);
    while (!processIsGone(pid)) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(20);
    }
    return true;
}

// A tool that never ends is stopped at the limit, with what it started
// itself, on either route.
TEST_F(ToolRunnerTest, HungToolAndItsChildAreStoppedAtTheLimit) {
    m_folder.setHook("echo $$ > tool.pid\nsleep 60 &\necho $! > child.pid\nwait\n");
    const std::pair<const char*, AdbCommand> routes[] = {
        {"direct", tapdeck::tapCommand(u"emulator-5554", 1, 2)},
        {"listing", tapdeck::listingCommand()},
    };
    for (const auto& [name, command] : routes) {
        SCOPED_TRACE(name);
        QElapsedTimer clock;
        clock.start();

        const RunResult result = run(command, 500ms);

        EXPECT_EQ(result.outcome, RunOutcome::TimedOut);
        // The wait's timer may end a little early, but not long before.
        EXPECT_GE(clock.elapsed(), 450);
        EXPECT_LT(clock.elapsed(), 10'000);
        for (const char* file : {"tool.pid", "child.pid"}) {
            const qint64 pid = m_folder.readFile(QString::fromLatin1(file)).trimmed().toLongLong();
            ASSERT_GT(pid, 0) << file;
            EXPECT_TRUE(becomesGone(pid)) << file << " still runs";
        }
    }
}

// A tool that the program started ends with it, even when the program is
// killed while it waits (the helper mode of this test program runs it).
TEST_F(ToolRunnerTest, ToolEndsWithTheProgram) {
    m_folder.setHook("echo $$ > tool.pid\nexec sleep 60\n");
    QProcess program;
    program.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--run-tool-in"), m_folder.path()});
    ASSERT_TRUE(program.waitForStarted());
    qint64 tool = 0;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            tool = m_folder.readFile(QStringLiteral("tool.pid")).trimmed().toLongLong();
            return tool > 0;
        },
        10'000));
    ASSERT_FALSE(processIsGone(tool));

    program.kill();
    ASSERT_TRUE(program.waitForFinished());

    EXPECT_TRUE(becomesGone(tool)) << "the tool outlived the program";
}

// The tool gets the standard streams and nothing else the program holds open
// (a descriptor kept by adb's server would outlive the program).
TEST_F(ToolRunnerTest, ToolInheritsOnlyTheStandardStreams) {
    // Open without close-on-exec, as a library's might be.
    m_folder.writeFile(QStringLiteral("held-open"), "x");
    const int leakyFile = ::open(m_folder.filePath(QStringLiteral("held-open")).toUtf8(), O_RDONLY);
    int leakyPipe[2] = {-1, -1};
    ASSERT_GE(leakyFile, 0);
    ASSERT_EQ(::pipe(leakyPipe), 0);
    // ls shows the descriptors of the shell that runs the fake; the
    // subshell keeps the redirection out of that shell, and the fake's own
    // scripts are open in it.
    m_folder.setHook("(ls -l /proc/$$/fd) > fds.txt\n");

    for (const AdbCommand& command :
         {tapdeck::tapCommand(u"emulator-5554", 1, 2), tapdeck::listingCommand()}) {
        SCOPED_TRACE(testing::PrintToString(command));
        ASSERT_TRUE(run(command).succeeded());
        const QString listing = QString::fromUtf8(m_folder.readFile(QStringLiteral("fds.txt")));
        QStringList extra;
        for (const QString& line : listing.split(u'\n')) {
            const qsizetype arrow = line.indexOf(QStringLiteral(" -> "));
            if (arrow < 0)
                continue;
            const QString fd = line.left(arrow).section(u' ', -1);
            const QString target = line.mid(arrow + 4);
            const bool fakesScript = target == m_folder.filePath(QStringLiteral("adb.exe")) ||
                                     target == m_folder.filePath(QStringLiteral("hook.sh"));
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
    m_folder.setHook("sleep 0.5\n");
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
        QCoreApplication::postEvent(
            field, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a")));
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            const Qt::MouseButtons held =
                type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
            QCoreApplication::postEvent(
                button, new QMouseEvent(type, at, global, Qt::LeftButton, held, Qt::NoModifier));
        }
        QCoreApplication::postEvent(
            field, new QKeyEvent(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, QStringLiteral("b")));
        order << QStringLiteral("input came");
    });
    QTimer::singleShot(300, [&] { order << QStringLiteral("still running"); });

    EXPECT_TRUE(run(kVersionCommand).succeeded());
    order << QStringLiteral("run returned");
    QCoreApplication::processEvents();

    EXPECT_EQ(order, (QStringList{"input came", "still running", "run returned", "text a", "click",
                                  "text ab"}));
}

// Input held during a handler's run comes back only when the handler has
// returned: a box it shows after the run must not take the user's Esc or
// typing that was meant for the window.
TEST_F(ToolRunnerTest, InputHeldDuringAHandlersRunOutlastsItsBox) {
    m_folder.setHook("sleep 0.4\n");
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
