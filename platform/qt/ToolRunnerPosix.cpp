#include "platform/qt/ToolRunnerPosix.h"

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

// What is kept of the tool's error stream: enough for its last lines.
constexpr std::size_t kErrorTailBytes = 4096;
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

// The last non-empty line of text, without its line end.
std::string lastLine(const std::string& text) {
    std::size_t end = text.find_last_not_of("\r\n");
    if (end == std::string::npos)
        return {};
    const std::size_t start = text.find_last_of("\r\n", end);
    return text.substr(start == std::string::npos ? 0 : start + 1,
                       end - (start == std::string::npos ? 0 : start + 1) + 1);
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
    for (int signal = 1; signal < NSIG; ++signal) {
        struct sigaction action {};
        if (::sigaction(signal, nullptr, &action) == 0 && action.sa_handler != SIG_IGN &&
            action.sa_handler != SIG_DFL) {
            action.sa_handler = SIG_DFL;
            action.sa_flags = 0;
            ::sigaction(signal, &action, nullptr);
        }
    }
    ::sigprocmask(SIG_SETMASK, &previous, nullptr);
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

std::optional<std::filesystem::path> findTool() {
    const std::filesystem::path local = "./adb.exe";
    if (isExecutableFile(local))
        return local;
    const char* const path = std::getenv("PATH");
    std::string_view folders = path ? path : "";
    while (true) {
        const std::size_t colon = folders.find(':');
        const std::string_view folder = folders.substr(0, colon);
        // Relative entries would depend on the working folder, which was
        // looked at already.
        if (!folder.empty() && folder.front() == '/') {
            const std::filesystem::path candidate = std::filesystem::path(folder) / "adb";
            if (isExecutableFile(candidate))
                return candidate;
        }
        if (colon == std::string_view::npos)
            return std::nullopt;
        folders.remove_prefix(colon + 1);
    }
}

RunResult ToolRunnerPosix::run(const AdbCommand& command, std::chrono::milliseconds timeLimit) {
    const auto tool = findTool();
    if (!tool)
        return {RunOutcome::ToolNotFound, 0, {}};

    std::vector<std::string> arguments{tool->filename().string()};
    for (const Text& argument : command.arguments)
        arguments.push_back(encodeUtf8Lossy(argument));
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    FileDescriptor output;
    if (command.outputFile) {
        const std::string file = encodeUtf8Lossy(*command.outputFile);
        // Non-blocking, so a FIFO without a reader fails instead of waiting
        // for ever; and only a regular file takes a listing.
        output.reset(::open(
            file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666));
        struct stat info {};
        if (output.get() < 0 || ::fstat(output.get(), &info) != 0 || !S_ISREG(info.st_mode))
            return {RunOutcome::OutputNotWritable, 0, {}};
        ::fcntl(output.get(), F_SETFL, ::fcntl(output.get(), F_GETFL) & ~O_NONBLOCK);
    }
    int errorPipe[2] = {-1, -1};
    if (::pipe2(errorPipe, O_CLOEXEC) != 0)
        return {RunOutcome::NotStarted, 0, {}};
    FileDescriptor errorRead(errorPipe[0]);
    FileDescriptor errorWrite(errorPipe[1]);
    ::fcntl(errorRead.get(), F_SETFL, O_NONBLOCK);

    const pid_t pid = startTool(tool->c_str(), argv.data(), output.get(), errorWrite.get());
    errorWrite.reset();
    output.reset();
    if (pid < 0)
        return {RunOutcome::NotStarted, 0, {}};

    std::string errorTail;
    const auto drain = [&] {
        std::array<char, 4096> chunk{};
        while (true) {
            const ssize_t count = ::read(errorRead.get(), chunk.data(), chunk.size());
            if (count > 0) {
                errorTail.append(chunk.data(), static_cast<std::size_t>(count));
                if (errorTail.size() > kErrorTailBytes)
                    errorTail.erase(0, errorTail.size() - kErrorTailBytes);
                continue;
            }
            // 0: every writer has closed it; EAGAIN: nothing more for now.
            return count < 0 && (errno == EAGAIN || errno == EINTR);
        }
    };

    // Without pidfd (an older kernel) the wait falls back to polling.
    const FileDescriptor exitFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    const auto status = waitKeepingWindow(pid, exitFd.get(), timeLimit, errorRead.get(), drain);
    if (!status) {
        killGroupAndReap(pid);
        return {RunOutcome::TimedOut, 0, {}};
    }
    drain();
    if (WIFEXITED(*status) && WEXITSTATUS(*status) == kExecFailed && errorTail.empty())
        return {RunOutcome::NotStarted, 0, {}};
    const int exitCode = WIFEXITED(*status) ? WEXITSTATUS(*status) : 128 + WTERMSIG(*status);
    return {RunOutcome::Finished, exitCode, lastLine(errorTail)};
}

} // namespace tapdeck::qt
