#include "platform/posix/ChildProcess.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tapdeck::posix {

void FileDescriptor::reset(int fd) {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
}

namespace {

// The exit status of a child whose start failed; the parent learns why from
// the pipe, so the status itself tells nothing.
constexpr int kStartFailed = 127;

// All the child needs, made ready before vfork: the child only makes system
// calls, as it shares the parent's memory.
struct ChildPlan {
    const char* program;
    char* const* argv;
    std::array<int, 3> streams; // sources for descriptors 0, 1 and 2; -1 keeps the program's
    ChildLife life;
    pid_t parent;
    int report; // the pipe's write end, closed on exec
};

[[noreturn]] void failStart(int report) {
    const int error = errno;
    // Nothing is left to do when the parent cannot be told; it then sees the
    // pipe's end and the child gone.
    [[maybe_unused]] const ssize_t written = ::write(report, &error, sizeof error);
    ::_exit(kStartFailed);
}

// A descriptor that is one of the standard streams moves above them, so that
// setting up one stream never overwrites the source of another (a program
// started with a standard stream closed gets pipes there).
int aboveStandardStreams(int fd) {
    if (fd <= STDERR_FILENO && fd >= 0)
        return ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    return fd;
}

[[noreturn]] void becomeChild(ChildPlan plan) {
    for (int signal = 1; signal < NSIG; ++signal) {
        struct sigaction action {};
        if (::sigaction(signal, nullptr, &action) == 0 && action.sa_handler != SIG_DFL) {
            action.sa_handler = SIG_DFL;
            action.sa_flags = 0;
            ::sigaction(signal, &action, nullptr);
        }
    }
    // Straight to the kernel: a library wrapper may be replaced by a
    // checker's (AddressSanitizer's), which in this vfork child left the
    // parent's full mask in place now and then.
    sigset_t none;
    ::sigemptyset(&none);
    ::syscall(SYS_rt_sigprocmask, SIG_SETMASK, &none, nullptr, _NSIG / 8);

    const int report = aboveStandardStreams(plan.report);
    if (report < 0)
        failStart(plan.report);
    plan.report = report;
    if (plan.life == ChildLife::EndsWithProgram) {
        if (::setpgid(0, 0) != 0 || ::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0)
            failStart(plan.report);
        // The program ended before the signal was asked for.
        if (::getppid() != plan.parent)
            ::_exit(kStartFailed);
    } else if (::setsid() < 0) {
        failStart(plan.report);
    }

    for (int& source : plan.streams) {
        if (source >= 0 && (source = aboveStandardStreams(source)) < 0)
            failStart(plan.report);
    }
    for (int target = 0; target < static_cast<int>(plan.streams.size()); ++target) {
        if (plan.streams[target] >= 0 && ::dup2(plan.streams[target], target) < 0)
            failStart(plan.report);
    }
    // Only the standard streams and the report pipe, which exec closes.
    ::syscall(SYS_close_range, STDERR_FILENO + 1, plan.report - 1, 0);
    ::syscall(SYS_close_range, plan.report + 1, ~0U, 0);
    ::execve(plan.program, plan.argv, environ);
    failStart(plan.report);
}

} // namespace

bool isRunnableFile(const std::filesystem::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

StartedChild startChild(const ChildStart& start) {
    std::vector<std::string> arguments = start.arguments;
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    int reportEnds[2] = {-1, -1};
    if (::pipe2(reportEnds, O_CLOEXEC) != 0)
        return {-1, errno};
    const FileDescriptor reportRead(reportEnds[0]);
    FileDescriptor reportWrite(reportEnds[1]);
    const ChildPlan plan{start.program.c_str(),
                         argv.data(),
                         {start.input, start.output, start.error},
                         start.life,
                         ::getpid(),
                         reportWrite.get()};

    // No signal handler of the program may run in the child while it shares
    // the program's memory.
    sigset_t all;
    sigset_t previous;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    // vfork: the child shares the parent's memory instead of copying the
    // browser engine's page tables, and the parent goes on only once the
    // child has run the program or failed to.
    const pid_t pid = ::vfork();
    if (pid == 0)
        becomeChild(plan);
    const int forkError = errno;
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    reportWrite.reset();
    if (pid < 0)
        return {-1, forkError};

    // The child has exec'd (the pipe has ended, empty) or written why not.
    int error = 0;
    ssize_t count = 0;
    do {
        count = ::read(reportRead.get(), &error, sizeof error);
    } while (count < 0 && errno == EINTR);
    if (count != static_cast<ssize_t>(sizeof error))
        return {pid, 0};
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return {-1, error};
}

std::optional<std::filesystem::path> findOnPath(std::string_view name) {
    const char* const variable = std::getenv("PATH");
    std::string_view folders = variable ? variable : "/bin:/usr/bin";
    while (true) {
        const std::size_t colon = folders.find(':');
        const std::string_view folder = folders.substr(0, colon);
        // An empty entry is the current folder, as for the shell.
        const std::filesystem::path candidate =
            std::filesystem::path(folder.empty() ? "." : folder) / name;
        if (isRunnableFile(candidate))
            return candidate;
        if (colon == std::string_view::npos)
            return std::nullopt;
        folders.remove_prefix(colon + 1);
    }
}

} // namespace tapdeck::posix
