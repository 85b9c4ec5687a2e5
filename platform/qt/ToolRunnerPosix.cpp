#include "platform/qt/ToolRunnerPosix.h"

#include "core/adb/ToolLookup.h"
#include "core/adb/ToolStreams.h"
#include "platform/qt/WaitKeepingWindow.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <pthread.h>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace tapdeck::qt {

namespace {

// The exit status of a child that could not execute the tool.
constexpr int kExecFailed = 127;

class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : m_fd(fd) {}
    ~FileDescriptor() { reset(); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    [[nodiscard]] int get() const { return m_fd; }
    void reset(int fd = -1) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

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

// Starts path in a process group of its own with only the standard streams,
// stdout on outputFd when it is given and stderr on errorFd. The child ends
// with the program: a tool a handler started never outlives it (adb's own
// server detaches and is left alone). -1 when it could not be started.
pid_t startTool(const char* path, char* const* argv, int outputFd, int errorFd) {
    const pid_t parent = ::getpid();
    // No signal handler of the program may run in the child while it shares
    // the program's memory.
    sigset_t all;
    sigset_t previous;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    // vfork: the child only makes system calls before exec, so it shares the
    // parent's memory instead of copying the browser engine's page tables.
    const pid_t pid = ::vfork();
    if (pid != 0) {
        ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        return pid;
    }
    // The tool starts as from a shell: every signal at its default (an
    // ignored SIGPIPE would make it write on into a closed pipe) and none
    // blocked.
    for (int signal = 1; signal < NSIG; ++signal) {
        struct sigaction action {};
        if (::sigaction(signal, nullptr, &action) == 0 && action.sa_handler != SIG_DFL) {
            action.sa_handler = SIG_DFL;
            action.sa_flags = 0;
            ::sigaction(signal, &action, nullptr);
        }
    }
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent)
        ::_exit(kExecFailed);
    if (outputFd >= 0)
        ::dup2(outputFd, STDOUT_FILENO);
    ::dup2(errorFd, STDERR_FILENO);
    ::syscall(SYS_close_range, STDERR_FILENO + 1, ~0U, 0);
    ::execve(path, argv, environ);
    ::_exit(kExecFailed);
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

RunResult ToolRunnerPosix::run(const AdbCommand& command, std::chrono::milliseconds timeLimit) {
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

    std::vector<std::string> arguments{tool.path.filename().string()};
    for (const Text& argument : command.arguments)
        arguments.push_back(encodeUtf8Lossy(argument));
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    Pipe errors;
    Pipe output;
    if (!errors.open() || (command.takesOutput && !output.open()))
        return about({RunOutcome::NotStarted, 0, {}});

    const pid_t pid =
        startTool(tool.path.c_str(), argv.data(), output.writeEnd.get(), errors.writeEnd.get());
    errors.writeEnd.reset();
    output.writeEnd.reset();
    if (pid < 0)
        return about({RunOutcome::NotStarted, 0, {}});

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
    const auto status = waitKeepingWindow(
        pid, exitFd.get(), timeLimit,
        {{errors.readEnd.get(), drainErrors}, {output.readEnd.get(), drainOutput}});
    if (!status) {
        killGroupAndReap(pid);
        return about({RunOutcome::TimedOut, 0, {}});
    }
    // What the tool wrote last is in the pipes still; what a process it left
    // behind might write later is not waited for.
    drainErrors();
    if (output.readEnd.get() >= 0)
        drainOutput();
    if (WIFEXITED(*status) && WEXITSTATUS(*status) == kExecFailed && errorTail.empty())
        return about({RunOutcome::NotStarted, 0, {}});
    const int exitCode = WIFEXITED(*status) ? WEXITSTATUS(*status) : 128 + WTERMSIG(*status);
    if (taken.overflowed())
        return about(
            {RunOutcome::OutputTooLarge, exitCode, errorTail.lastLine(), {}, errorTail.text()});
    return about(
        {RunOutcome::Finished, exitCode, errorTail.lastLine(), taken.take(), errorTail.text()});
}

} // namespace tapdeck::qt
