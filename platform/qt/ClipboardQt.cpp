#include "platform/qt/ClipboardQt.h"

#include <QClipboard>
#include <QGuiApplication>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace tapdeck::qt {

bool ClipboardQt::open() {
    return QGuiApplication::clipboard() != nullptr;
}

void ClipboardQt::empty() {
    QGuiApplication::clipboard()->clear();
}

bool ClipboardQt::setText(const std::string& block) {
    const std::size_t end = block.find('\0');
    const std::string text = block.substr(0, end);
    QGuiApplication::clipboard()->setText(
        QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    return true;
}

namespace {

// xclip's first process ends as soon as it has the text and has forked its
// server; a stuck one is not waited for longer than this.
constexpr auto kHandOverLimit = std::chrono::seconds(3);

bool writeAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t count =
            ::write(fd, bytes.constData() + done, static_cast<std::size_t>(bytes.size() - done));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        done += count;
    }
    return true;
}

// Starts xclip in a session of its own (a closed terminal does not end it),
// its input on inputFd, no other descriptor of the program, its output
// discarded (a caller reading the program's output is not kept waiting by
// the server). -1 when it could not be started.
pid_t startXclip(int inputFd) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, inputFd, STDIN_FILENO);
    ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    ::posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    ::posix_spawnattr_init(&attributes);
    sigset_t none;
    sigset_t all;
    ::sigemptyset(&none);
    ::sigfillset(&all);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    ::posix_spawnattr_setsigdefault(&attributes, &all);
    ::posix_spawnattr_setflags(&attributes,
                               POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    char xclip[] = "xclip";
    char selection[] = "-selection";
    char clipboard[] = "clipboard";
    char in[] = "-in";
    char* argv[] = {xclip, selection, clipboard, in, nullptr};
    pid_t pid = -1;
    const int failed = ::posix_spawnp(&pid, xclip, &actions, &attributes, argv, environ);
    ::posix_spawnattr_destroy(&attributes);
    ::posix_spawn_file_actions_destroy(&actions);
    return failed ? -1 : pid;
}

} // namespace

bool keepClipboardAfterExit() {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return false;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard || !clipboard->ownsClipboard())
        return false;
    const QByteArray text = clipboard->text().toUtf8();
    if (text.isEmpty())
        return false;

    int pipeFds[2] = {-1, -1};
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return false;
    const pid_t pid = startXclip(pipeFds[0]);
    ::close(pipeFds[0]);
    if (pid < 0) {
        ::close(pipeFds[1]);
        return false;
    }
    // An xclip that ends before reading must not end the program by SIGPIPE;
    // the program is ending anyway.
    ::signal(SIGPIPE, SIG_IGN);
    const bool written = writeAll(pipeFds[1], text);
    ::close(pipeFds[1]);

    const auto deadline = std::chrono::steady_clock::now() + kHandOverLimit;
    int status = 0;
    while (true) {
        const pid_t ended = ::waitpid(pid, &status, WNOHANG);
        if (ended == pid)
            return written && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (ended < 0 && errno != EINTR)
            return false;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace tapdeck::qt
