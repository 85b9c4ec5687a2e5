#include "platform/qt/ClipboardQt.h"

#include "platform/posix/ChildProcess.h"

#include <QClipboard>
#include <QGuiApplication>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tapdeck::qt {

using posix::ChildLife;
using posix::FileDescriptor;
using posix::findOnPath;
using posix::startChild;
using posix::StartedChild;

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

    const std::optional<std::filesystem::path> xclip = findOnPath("xclip");
    if (!xclip)
        return false;
    int ends[2] = {-1, -1};
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return false;
    FileDescriptor readEnd(ends[0]);
    FileDescriptor writeEnd(ends[1]);
    // Its output is discarded: a caller reading the program's output is not
    // kept waiting by xclip's server.
    const FileDescriptor discard(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    if (!discard.valid())
        return false;
    // In a session of its own, so that a closed terminal does not end it.
    const StartedChild child = startChild({*xclip,
                                           {"xclip", "-selection", "clipboard", "-in"},
                                           readEnd.get(),
                                           discard.get(),
                                           discard.get(),
                                           ChildLife::OutlivesProgram});
    readEnd.reset();
    if (!child.started())
        return false;
    const pid_t pid = child.pid;
    // An xclip that ends before reading must not end the program by SIGPIPE;
    // the program is ending anyway.
    ::signal(SIGPIPE, SIG_IGN);
    const bool written = writeAll(writeEnd.get(), text);
    // xclip takes the text once its input has ended.
    writeEnd.reset();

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
