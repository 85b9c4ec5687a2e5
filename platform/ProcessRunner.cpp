#include "platform/ProcessRunner.h"

#include "platform/LocaleText.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace platform {

namespace {

// A NUL-terminated argv/envp built from owned strings.
class CStringArray {
public:
    explicit CStringArray(std::vector<std::string> items) : m_items(std::move(items)) {
        for (auto& item : m_items)
            m_pointers.push_back(item.data());
        m_pointers.push_back(nullptr);
    }
    char* const* get() { return m_pointers.data(); }

private:
    std::vector<std::string> m_items;
    std::vector<char*> m_pointers;
};

std::vector<std::string> currentEnvironment() {
    std::vector<std::string> env;
    for (char** entry = environ; entry && *entry; ++entry)
        env.emplace_back(*entry);
    return env;
}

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

bool reap(pid_t pid) {
    int status = 0;
    pid_t result;
    do {
        result = ::waitpid(pid, &status, WNOHANG);
    } while (result < 0 && errno == EINTR);
    return result == pid || (result < 0 && errno == ECHILD);
}

void killGroupAndReap(pid_t pid) {
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

// Waits for pid to end, keeping the window painted; false on time-out.
bool waitWithWindowAlive(pid_t pid, int exitFd, std::chrono::milliseconds timeLimit) {
    if (!QCoreApplication::instance()) {
        pollfd watch{exitFd, POLLIN, 0};
        const int ready = ::poll(&watch, 1, static_cast<int>(timeLimit.count()));
        return ready > 0 && reap(pid);
    }
    const bool gui = qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
    if (gui)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    QEventLoop loop;
    bool timedOut = false;
    QSocketNotifier exited(exitFd, QSocketNotifier::Read);
    QObject::connect(&exited, &QSocketNotifier::activated, &loop, [&] {
        if (reap(pid))
            loop.quit();
    });
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    limit.start(timeLimit);
    // The child may have ended before the notifier was armed.
    if (!reap(pid))
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (gui)
        QApplication::restoreOverrideCursor();
    return !timedOut;
}

RunOutcome spawnAndWait(const std::string& path, std::vector<std::string> argv,
                        std::vector<std::string> env, std::chrono::milliseconds timeLimit) {
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A group of its own, so a time-out can end whatever the tool started.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    CStringArray args(std::move(argv));
    CStringArray envp(std::move(env));
    pid_t pid = 0;
    const int error =
        ::posix_spawn(&pid, path.c_str(), nullptr, &attributes, args.get(), envp.get());
    posix_spawnattr_destroy(&attributes);
    if (error != 0)
        return RunOutcome::NotStarted;

    const FileDescriptor exitFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    if (exitFd.get() < 0) {
        killGroupAndReap(pid);
        return RunOutcome::NotStarted;
    }
    if (waitWithWindowAlive(pid, exitFd.get(), timeLimit))
        return RunOutcome::Finished;
    killGroupAndReap(pid);
    return RunOutcome::TimedOut;
}

} // namespace

RunOutcome runProgram(const QString& program, const QStringList& arguments,
                      std::chrono::milliseconds timeLimit) {
    std::vector<std::string> argv;
    for (const QString& argument : arguments)
        argv.push_back(toLocaleEncoding(argument).toStdString());
    return spawnAndWait(toLocaleEncoding(program).toStdString(), std::move(argv),
                        currentEnvironment(), timeLimit);
}

RunOutcome runShellLine(const QString& line, std::chrono::milliseconds timeLimit) {
    std::vector<std::string> env;
    std::string path = "PATH=" + QDir::currentPath().toStdString();
    for (std::string& entry : currentEnvironment()) {
        if (entry.rfind("PATH=", 0) == 0)
            path += ":" + entry.substr(5);
        else
            env.push_back(std::move(entry));
    }
    if (path.find(':') == std::string::npos)
        path += ":/usr/local/bin:/usr/bin:/bin";
    env.push_back(path);
    return spawnAndWait("/bin/sh", {"sh", "-c", toLocaleEncoding(line).toStdString()},
                        std::move(env), timeLimit);
}

} // namespace platform
