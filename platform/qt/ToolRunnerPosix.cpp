#include "platform/qt/ToolRunnerPosix.h"

#include "core/adb/ToolLookup.h"
#include "core/adb/ToolStreams.h"
#include "platform/qt/ChildProcess.h"
#include "platform/qt/WaitKeepingWindow.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tapdeck::qt {

namespace {

bool isExecutableFile(const std::filesystem::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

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

} // namespace

ToolSearch toolSearch() {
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

ToolLookupResult findTool(const ToolSearch& search) {
    ToolLookupResult result;
    for (const ToolPlace& place : toolPlaces(search)) {
        struct stat info {};
        if (isExecutableFile(place.file)) {
            result.tool = FoundTool{place.file, true};
            return result;
        }
        // Whatever stands under a name the user put there is their choice
        // of adb, even when it cannot run (a folder, a file without execute
        // rights, a link that leads nowhere): that is told rather than
        // passed over for another adb.
        if (place.chosen && ::lstat(place.file.c_str(), &info) == 0) {
            result.tool = FoundTool{place.file, false};
            return result;
        }
        result.searched.push_back(place.file);
    }
    return result;
}

namespace {

using Wait = std::optional<int> (*)(pid_t pid, int exitFd, std::chrono::milliseconds timeLimit,
                                    const std::vector<ChildOutput>& outputs);

// After the time limit, how long the window keeps painting while runs on
// other threads stop what they started.
constexpr std::chrono::seconds kStopGrace{10};

// A command's output file, made anew: something already under the name (a
// link above all) is not written through.
int createOutputFile(const Text& name) {
    return ::open(encodeUtf8Lossy(name).c_str(),
                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
}

RunResult runTool(const AdbCommand& command, std::chrono::milliseconds timeLimit, Wait wait) {
    const ToolLookupResult lookup = findTool(toolSearch());
    if (!lookup.tool) {
        RunResult notFound{RunOutcome::ToolNotFound, 0, {}};
        for (const std::filesystem::path& place : lookup.searched)
            notFound.placesSearched.push_back(decodeUtf8Lossy(place.string()));
        return notFound;
    }
    const FoundTool& tool = *lookup.tool;
    std::error_code error;
    const Text toolPath = decodeUtf8Lossy(std::filesystem::absolute(tool.path, error).string());
    // Every result from here on names the adb it is about.
    const auto about = [&toolPath](RunResult result) {
        result.toolPath = toolPath;
        return result;
    };
    if (!tool.runnable)
        return about({RunOutcome::NotStarted, 0, {}});

    ChildStart start{tool.path, {tool.path.filename().string()}};
    for (const Text& argument : command.arguments)
        start.arguments.push_back(encodeUtf8Lossy(argument));

    Pipe errors;
    Pipe output;
    if (!errors.open() || (command.takesOutput && !output.open()))
        return about({RunOutcome::NotStarted, 0, {}});
    FileDescriptor outputFile;
    if (!command.takesOutput && !command.outputFile.empty()) {
        outputFile.reset(createOutputFile(command.outputFile));
        if (!outputFile.valid())
            return about({RunOutcome::OutputNotWritable, 0, {}});
    }
    start.output = outputFile.valid() ? outputFile.get() : output.writeEnd.get();
    start.error = errors.writeEnd.get();
    const StartedChild child = startChild(start);
    errors.writeEnd.reset();
    output.writeEnd.reset();
    outputFile.reset();
    if (!child.started())
        return about({failedStart(child.startError, tool.path), 0, {}});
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
    // The output's pipe only where the command takes it: a notifier on no
    // descriptor at all only warns.
    std::vector<ChildOutput> streams{{errors.readEnd.get(), drainErrors}};
    if (output.readEnd.valid())
        streams.push_back({output.readEnd.get(), drainOutput});
    const auto status = wait(pid, exitFd.get(), timeLimit, streams);
    if (!status) {
        killGroupAndReap(pid);
        return about({RunOutcome::TimedOut, 0, {}});
    }
    // What the tool wrote last is in the pipes still; what a process it left
    // behind might write later is not waited for.
    drainErrors();
    if (output.readEnd.valid())
        drainOutput();
    const int exitCode = WIFEXITED(*status) ? WEXITSTATUS(*status) : 128 + WTERMSIG(*status);
    if (taken.overflowed())
        return about(
            {RunOutcome::OutputTooLarge, exitCode, errorTail.lastLine(), {}, errorTail.text()});
    return about(
        {RunOutcome::Finished, exitCode, errorTail.lastLine(), taken.take(), errorTail.text()});
}

} // namespace

RunResult ToolRunnerPosix::run(const AdbCommand& command, std::chrono::milliseconds timeLimit) {
    return runTool(command, timeLimit, &waitKeepingWindow);
}

std::vector<RunResult> ToolRunnerPosix::runAll(std::span<const AdbCommand> commands,
                                               std::chrono::milliseconds timeLimit) {
    std::vector<RunResult> results(commands.size());
    if (commands.empty())
        return results;
    // Each run waits on a thread of its own; this thread keeps the window
    // painted until the last one has ended, which it learns from allEnded.
    const FileDescriptor allEnded(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    std::atomic<std::size_t> running = commands.size();
    {
        std::vector<std::jthread> runs;
        for (std::size_t i = 0; i < commands.size(); ++i)
            runs.emplace_back([&, i] {
                results[i] = runTool(commands[i], timeLimit, &waitOnThread);
                if (--running == 0 && allEnded.valid())
                    (void)::eventfd_write(allEnded.get(), 1);
            });
        if (allEnded.valid())
            (void)waitKeepingWindow(allEnded.get(), timeLimit + kStopGrace);
    }
    return results;
}

} // namespace tapdeck::qt
