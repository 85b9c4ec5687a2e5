#include "platform/ProcessRunner.h"

#include "platform/LocaleText.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QEventLoop>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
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

bool isUserInput(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::InputMethod:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
        return true;
    default:
        return false;
    }
}

// The event loop that keeps the window painted leaves the window system's
// input queued by itself, but input that reaches a widget as a posted or sent
// event (an input method's text, synthesised clicks) would still be handled.
// This keeps that back too and posts it again, in order, once the wait ends,
// so it is handled only after the caller has returned.
class InputHolder : public QObject {
public:
    InputHolder() { QCoreApplication::instance()->installEventFilter(this); }
    ~InputHolder() override {
        QCoreApplication::instance()->removeEventFilter(this);
        for (auto& [receiver, event] : m_held) {
            if (receiver)
                QCoreApplication::postEvent(receiver, event.release());
        }
    }
    InputHolder(const InputHolder&) = delete;
    InputHolder& operator=(const InputHolder&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!isUserInput(event->type()))
            return false;
        m_held.emplace_back(watched, std::unique_ptr<QEvent>(event->clone()));
        return true;
    }

private:
    std::vector<std::pair<QPointer<QObject>, std::unique_ptr<QEvent>>> m_held;
};

// Without an application object there is no window to keep alive.
bool waitBlocking(pid_t pid, std::chrono::milliseconds timeLimit) {
    const auto deadline = std::chrono::steady_clock::now() + timeLimit;
    while (!reap(pid)) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Waits for pid to end, keeping the window painted; false on time-out.
// exitFd becomes readable when pid ends; without one, pid is polled.
bool waitWithWindowAlive(pid_t pid, int exitFd, std::chrono::milliseconds timeLimit) {
    if (!QCoreApplication::instance())
        return waitBlocking(pid, timeLimit);
    // Most tool runs end within a frame or two: waiting for them directly
    // spares setting up the event loop, cursor and input hold, and the window
    // cannot visibly fall behind meanwhile.
    constexpr int kDirectWaitMs = 15;
    if (exitFd >= 0) {
        pollfd watch{exitFd, POLLIN, 0};
        const int directWait = static_cast<int>(
            std::min<std::chrono::milliseconds::rep>(kDirectWaitMs, timeLimit.count()));
        while (::poll(&watch, 1, directWait) < 0 && errno == EINTR) {
        }
    }
    if (reap(pid))
        return true;
    const bool gui = qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
    if (gui)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    bool ended = false;
    {
        // Declared first so that held input is posted again after the loop.
        std::optional<InputHolder> holdInput;
        if (gui)
            holdInput.emplace();
        QEventLoop loop;
        const auto checkEnded = [&] {
            if (!ended && reap(pid)) {
                ended = true;
                loop.quit();
            }
        };
        std::optional<QSocketNotifier> exited;
        QTimer poll;
        if (exitFd >= 0) {
            exited.emplace(exitFd, QSocketNotifier::Read);
            QObject::connect(&*exited, &QSocketNotifier::activated, &loop, checkEnded);
        } else {
            QObject::connect(&poll, &QTimer::timeout, &loop, checkEnded);
            poll.start(std::chrono::milliseconds(20));
        }
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &loop, [&] {
            // Ended in the same pass as the limit passed: no time-out then.
            checkEnded();
            loop.quit();
        });
        limit.start(timeLimit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (gui)
        QApplication::restoreOverrideCursor();
    return ended;
}

RunOutcome spawnAndWait(const std::string& path, std::vector<std::string> argv, char* const* envp,
                        std::chrono::milliseconds timeLimit) {
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A group of its own, so a time-out can end whatever the tool started.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    CStringArray args(std::move(argv));
    pid_t pid = 0;
    const int error = ::posix_spawn(&pid, path.c_str(), nullptr, &attributes, args.get(), envp);
    posix_spawnattr_destroy(&attributes);
    if (error != 0)
        return RunOutcome::NotStarted;

    // Without pidfd (an older kernel) the wait falls back to polling.
    const FileDescriptor exitFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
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
    return spawnAndWait(toLocaleEncoding(program).toStdString(), std::move(argv), environ,
                        timeLimit);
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
    CStringArray envp(std::move(env));
    return spawnAndWait("/bin/sh", {"sh", "-c", toLocaleEncoding(line).toStdString()}, envp.get(),
                        timeLimit);
}

} // namespace platform
