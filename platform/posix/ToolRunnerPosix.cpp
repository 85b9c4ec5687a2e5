#include "platform/posix/ToolRunnerPosix.h"

#include "core/adb/ToolStreams.h"
#include "platform/posix/ChildProcess.h"
#include "platform/posix/ChildWait.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace tapdeck::posix {

namespace {

void killGroupAndReap(pid_t pid) {
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

// A pipe whose read end the program keeps, not blocking, and whose write end
// the tool gets.
struct Pipe {
    FileDescriptor readEnd;
    FileDescriptor writeEnd;
    bool open() {
        int ends[2] = {-1, -1};
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return false;
        readEnd.reset(ends[0]);
        writeEnd.reset(ends[1]);
        ::fcntl(readEnd.get(), F_SETFL, O_NONBLOCK);
        return true;
    }
};

// Reads what is in the pipe now and hands it to take; false once the pipe
// has ended (every writer closed it).
template <typename Take> bool drainPipe(int fd, Take&& take) {
    std::array<char, 64 * 1024> chunk{};
    while (true) {
        const ssize_t count = ::read(fd, chunk.data(), chunk.size());
        if (count > 0) {
            take(std::string_view(chunk.data(), static_cast<std::size_t>(count)));
            continue;
        }
        return count < 0 && (errno == EAGAIN || errno == EINTR);
    }
}

// What a start that failed with that error number tells: the tool is gone
// when the file itself has gone since it was found (a missing interpreter of
// a script fails the same way but leaves the file there).
RunOutcome failedStart(int error, const std::filesystem::path& tool) {
    struct stat info {};
    if ((error == ENOENT || error == ENOTDIR) && ::lstat(tool.c_str(), &info) != 0)
        return RunOutcome::ToolNotFound;
    return RunOutcome::NotStarted;
}

// A command's output file, made anew: something already under the name (a
// link above all) is not written through.
int createOutputFile(const Text& name) {
    return ::open(encodeUtf8Lossy(name).c_str(),
                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
}

} // namespace

ToolSearch ToolFilesPosix::search() const {
    ToolSearch search;
    std::error_code error;
    search.programFolder = std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
    const auto variable = [](const char* name) -> std::filesystem::path {
        const char* const value = std::getenv(name);
        return value ? value : "";
    };
    std::string_view folders = std::getenv("PATH") ? std::getenv("PATH") : "";
    while (true) {
        const std::size_t colon = folders.find(':');
        search.pathFolders.emplace_back(folders.substr(0, colon));
        if (colon == std::string_view::npos)
            break;
        folders.remove_prefix(colon + 1);
    }
    search.androidHome = variable("ANDROID_HOME");
    search.androidSdkRoot = variable("ANDROID_SDK_ROOT");
    if (const std::filesystem::path home = variable("HOME"); !home.empty())
        search.userSdk = home / "Android" / "Sdk";
    search.toolFileName = "adb";
    return search;
}

ToolFile ToolFilesPosix::look(const std::filesystem::path& file) const {
    if (isRunnableFile(file))
        return ToolFile::Runnable;
    struct stat info {};
    return ::lstat(file.c_str(), &info) == 0 ? ToolFile::NotRunnable : ToolFile::Absent;
}

std::filesystem::path ToolFilesPosix::fullPath(const std::filesystem::path& file) const {
    std::error_code error;
    return std::filesystem::absolute(file, error);
}

std::optional<FileStamp> ToolFilesPosix::stamp(const std::filesystem::path& file) const {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0)
        return std::nullopt;
    // The device folded in: an inode number tells files apart on one file
    // system only.
    const std::uint64_t identity = static_cast<std::uint64_t>(info.st_ino) ^
                                   (static_cast<std::uint64_t>(info.st_dev) * 0x9e3779b97f4a7c15u);
    return FileStamp{static_cast<std::uint64_t>(info.st_size),
                     static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 +
                         info.st_mtim.tv_nsec,
                     identity};
}

RunResult ProcessRunnerPosix::runProcess(const std::filesystem::path& tool,
                                         const AdbCommand& command,
                                         std::chrono::steady_clock::time_point deadline,
                                         ProcessWait wait) {
    ChildStart start{tool, {tool.filename().string()}};
    for (const Text& argument : command.arguments)
        start.arguments.push_back(encodeUtf8Lossy(argument));

    Pipe errors;
    Pipe output;
    if (!errors.open() || (command.takesOutput && !output.open()))
        return {RunOutcome::NotStarted, 0, {}};
    FileDescriptor outputFile;
    if (!command.takesOutput && !command.outputFile.empty()) {
        outputFile.reset(createOutputFile(command.outputFile));
        if (!outputFile.valid())
            return {RunOutcome::OutputNotWritable, 0, {}};
    }
    start.output = outputFile.valid() ? outputFile.get() : output.writeEnd.get();
    start.error = errors.writeEnd.get();
    const StartedChild child = startChild(start);
    errors.writeEnd.reset();
    output.writeEnd.reset();
    outputFile.reset();
    if (!child.started())
        return {failedStart(child.startError, tool), 0, {}};
    const pid_t pid = child.pid;

    // The error stream keeps its tail; the output is taken up to its bound,
    // and past it read on and dropped, so the tool never blocks on it.
    ErrorTail errorTail;
    BoundedOutput taken;
    const auto drainErrors = [&] {
        return drainPipe(errors.readEnd.get(),
                         [&](std::string_view bytes) { errorTail.append(bytes); });
    };
    const auto drainOutput = [&] {
        return drainPipe(output.readEnd.get(),
                         [&](std::string_view bytes) { taken.append(bytes); });
    };

    // Without pidfd (an older kernel) the wait falls back to polling.
    const FileDescriptor exitFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    // The output's pipe only where the command takes it.
    std::vector<ChildOutput> streams{{errors.readEnd.get(), drainErrors}};
    if (output.readEnd.valid())
        streams.push_back({output.readEnd.get(), drainOutput});
    const ChildWaitFunction waitFor =
        wait == ProcessWait::KeepingWindow ? m_windowWait : &waitForChild;
    const auto status = waitFor(pid, exitFd.get(), deadline, streams);
    if (!status) {
        killGroupAndReap(pid);
        return {RunOutcome::TimedOut, 0, {}};
    }
    // What the tool wrote last is in the pipes still; what a process it left
    // behind might write later is not waited for.
    drainErrors();
    if (output.readEnd.valid())
        drainOutput();
    const int exitCode = WIFEXITED(*status) ? WEXITSTATUS(*status) : 128 + WTERMSIG(*status);
    if (taken.overflowed())
        return {RunOutcome::OutputTooLarge, exitCode, errorTail.lastLine(), {}, errorTail.text()};
    return {RunOutcome::Finished, exitCode, errorTail.lastLine(), taken.take(), errorTail.text()};
}

} // namespace tapdeck::posix
