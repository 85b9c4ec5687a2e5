#include "platform/qt/ToolRunnerPosix.h"

#include "platform/qt/WaitKeepingWindow.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace tapdeck::qt {

namespace {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    [[nodiscard]] int get() const { return m_fd; }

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

// Owns posix_spawn's two attribute objects.
struct SpawnSetup {
    posix_spawnattr_t attributes{};
    posix_spawn_file_actions_t actions{};
    SpawnSetup() {
        posix_spawnattr_init(&attributes);
        posix_spawn_file_actions_init(&actions);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

RunResult runSpawned(const std::filesystem::path& tool, std::vector<char*>& argv,
                     SpawnSetup& setup, std::chrono::milliseconds timeLimit) {
    // The tool gets the standard streams only: none of the browser engine's
    // sockets and pipes may outlive the program in adb's server.
    posix_spawn_file_actions_addclosefrom_np(&setup.actions, STDERR_FILENO + 1);
    pid_t pid = 0;
    if (::posix_spawn(&pid, tool.c_str(), &setup.actions, &setup.attributes, argv.data(),
                      environ) != 0)
        return {RunOutcome::NotStarted, 0, {}};

    // Without pidfd (an older kernel) the wait falls back to polling.
    const FileDescriptor exitFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    const auto status = waitKeepingWindow(pid, exitFd.get(), timeLimit);
    if (!status) {
        killGroupAndReap(pid);
        return {RunOutcome::TimedOut, 0, {}};
    }
    // A tool that could not be executed after the fork ends with 127.
    const int exitCode = WIFEXITED(*status) ? WEXITSTATUS(*status) : 128 + WTERMSIG(*status);
    return {RunOutcome::Finished, exitCode, {}};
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
        // An empty entry would mean the working folder, which was looked at.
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

    SpawnSetup setup;
    // A group of its own, so a time-out can end whatever the tool started.
    posix_spawnattr_setpgroup(&setup.attributes, 0);
    posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETPGROUP);
    if (command.outputFile) {
        const std::string file = encodeUtf8Lossy(*command.outputFile);
        const FileDescriptor output(
            ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666));
        if (output.get() < 0)
            return {RunOutcome::OutputNotWritable, 0, {}};
        posix_spawn_file_actions_adddup2(&setup.actions, output.get(), STDOUT_FILENO);
        return runSpawned(*tool, argv, setup, timeLimit);
    }
    return runSpawned(*tool, argv, setup, timeLimit);
}

} // namespace tapdeck::qt
