// The one way the Linux backend starts a program: a failed start told by the
// child with the exec's own error, the standard streams where they were
// asked, the process group or session, and the lookup on PATH.

#include "platform/posix/ChildProcess.h"
#include "fixtures/ScopedEnvironment.h"
#include "fixtures/TestFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using tapdeck::fixtures::ScopedEnvironment;
using tapdeck::fixtures::TestFolder;
using tapdeck::posix::ChildLife;
using tapdeck::posix::ChildStart;
using tapdeck::posix::FileDescriptor;
using tapdeck::posix::startChild;
using tapdeck::posix::StartedChild;

int reap(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

FileDescriptor openForWriting(const std::filesystem::path& file) {
    return FileDescriptor(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
}

// What the exec itself said, whatever the child's exit code would suggest.
TEST(ChildProcessTest, StartThatFailsTellsTheExecsError) {
    struct Case {
        const char* name;
        std::function<void(const TestFolder&)> arrange; // puts something at ./tool
        int error;
    };
    const auto text = [](std::filesystem::perms perms) {
        return [perms](const TestFolder& folder) {
            folder.write("tool", "no program\n");
            std::filesystem::permissions(folder.file("tool"), perms);
        };
    };
    const Case cases[] = {
        {"nothing there", [](const TestFolder&) {}, ENOENT},
        {"a folder",
         [](const TestFolder& folder) { std::filesystem::create_directory(folder.file("tool")); },
         EACCES},
        {"text marked runnable", text(std::filesystem::perms::owner_all), ENOEXEC},
        {"a script whose interpreter is missing",
         [](const TestFolder& folder) {
             folder.write("tool", "#!/nonexistent/sh\n");
             std::filesystem::permissions(folder.file("tool"), std::filesystem::perms::owner_all);
         },
         ENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TestFolder folder;
        c.arrange(folder);

        const StartedChild child = startChild({"./tool", {"tool"}});

        EXPECT_FALSE(child.started());
        EXPECT_EQ(child.startError, c.error) << std::strerror(child.startError);
        // The failed child was reaped: no child of this test waits to be.
        EXPECT_LE(::waitpid(-1, nullptr, WNOHANG), 0);
    }
}

// Each standard stream goes where it was asked, even where the sources are
// themselves standard streams, given the other way round.
TEST(ChildProcessTest, StreamsGoWhereTheyWereAsked) {
    const TestFolder folder;
    int input[2] = {-1, -1};
    ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);
    FileDescriptor inputRead(input[0]);
    FileDescriptor inputWrite(input[1]);
    const FileDescriptor output = openForWriting(folder.file("output"));
    const FileDescriptor error = openForWriting(folder.file("error"));

    const StartedChild child = startChild({"/bin/sh",
                                           {"sh", "-c", "cat; echo to-error >&2"},
                                           inputRead.get(),
                                           output.get(),
                                           error.get()});
    inputRead.reset();
    ASSERT_TRUE(child.started()) << std::strerror(child.startError);
    ASSERT_EQ(::write(inputWrite.get(), "from-input", 10), 10);
    inputWrite.reset();

    EXPECT_EQ(reap(child.pid), 0);
    EXPECT_EQ(folder.read("output"), "from-input");
    EXPECT_EQ(folder.read("error"), "to-error\n");

    // This program's standard output and error on two files for a moment,
    // handed to the child crossed over.
    std::fflush(stdout);
    std::fflush(stderr);
    const FileDescriptor savedOutput(::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3));
    const FileDescriptor savedError(::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3));
    ASSERT_TRUE(savedOutput.valid() && savedError.valid());
    const FileDescriptor first = openForWriting(folder.file("first"));
    const FileDescriptor second = openForWriting(folder.file("second"));
    ::dup2(first.get(), STDOUT_FILENO);
    ::dup2(second.get(), STDERR_FILENO);

    const StartedChild crossed = startChild(
        {"/bin/sh", {"sh", "-c", "echo out; echo err >&2"}, -1, STDERR_FILENO, STDOUT_FILENO});

    ::dup2(savedOutput.get(), STDOUT_FILENO);
    ::dup2(savedError.get(), STDERR_FILENO);
    ASSERT_TRUE(crossed.started()) << std::strerror(crossed.startError);
    EXPECT_EQ(reap(crossed.pid), 0);
    EXPECT_EQ(folder.read("second"), "out\n");
    EXPECT_EQ(folder.read("first"), "err\n");
}

// A child that ends with the program leads a process group of its own in the
// program's session; one that outlives it leads a session of its own.
TEST(ChildProcessTest, LifeDecidesGroupAndSession) {
    for (const ChildLife life : {ChildLife::EndsWithProgram, ChildLife::OutlivesProgram}) {
        const bool outlives = life == ChildLife::OutlivesProgram;
        SCOPED_TRACE(outlives ? "outlives the program" : "ends with the program");
        ChildStart start{"/bin/sleep", {"sleep", "30"}};
        start.life = life;

        const StartedChild child = startChild(start);

        ASSERT_TRUE(child.started()) << std::strerror(child.startError);
        EXPECT_EQ(::getpgid(child.pid), child.pid);
        EXPECT_EQ(::getsid(child.pid), outlives ? child.pid : ::getsid(0));
        ::kill(child.pid, SIGKILL);
        reap(child.pid);
    }
}

// As a shell finds a command: PATH's folders in order, an empty entry for
// the current folder, only runnable files.
TEST(ChildProcessTest, FindsOnPathAsAShellDoes) {
    const TestFolder folder;
    for (const char* file : {"a/tool", "b/tool", "c/tool", "tool"}) {
        folder.write(file, "#!/bin/sh\n");
        std::filesystem::permissions(folder.file(file), std::filesystem::perms::owner_all);
    }
    folder.write("blocked/tool", "#!/bin/sh\n");
    std::filesystem::permissions(folder.file("blocked/tool"), std::filesystem::perms::owner_read);
    std::filesystem::create_directories(folder.file("folder/tool"));
    const std::string root = folder.path().string();
    struct Case {
        std::string path;
        std::optional<std::filesystem::path> found;
    };
    const Case cases[] = {
        {root + "/a:" + root + "/b", folder.file("a/tool")},
        {root + "/blocked:" + root + "/folder:" + root + "/c", folder.file("c/tool")},
        {root + "/none::" + root + "/a", std::filesystem::path(".") / "tool"},
        {root + "/none:" + root + "/blocked", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const ScopedEnvironment path("PATH", c.path);

        EXPECT_EQ(tapdeck::posix::findOnPath("tool"), c.found);
    }
}

} // namespace
