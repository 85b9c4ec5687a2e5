#include "platform/qt/WaitKeepingWindow.h"

#include "platform/posix/ChildWait.h"

#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>
#include <optional>
#include <poll.h>
#include <vector>

namespace tapdeck::qt {

namespace {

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

// What else a user's input turns into before it reaches a widget: a key's
// shortcut, the window system's close box. Made by the program itself they
// are not input.
bool isInputBorne(const QEvent& event) {
    return event.type() == QEvent::Shortcut ||
           (event.type() == QEvent::Close && event.spontaneous());
}

// The windows whose input is not held.
std::vector<QPointer<QWidget>>& openWindows() {
    static std::vector<QPointer<QWidget>> windows;
    return windows;
}

bool anyOpenWindowShown() {
    const auto& windows = openWindows();
    return std::any_of(windows.begin(), windows.end(), [](const QPointer<QWidget>& window) {
        return window && window->isVisible();
    });
}

// Whether receiver, a widget or the window system's window under one, is in
// a window whose input goes through.
bool inOpenWindow(QObject* receiver) {
    const auto* const widget = qobject_cast<QWidget*>(receiver);
    const QWidget* const top = widget ? widget->window() : nullptr;
    for (const QPointer<QWidget>& window : openWindows()) {
        if (window &&
            (window == top || (receiver->isWindowType() && window->windowHandle() == receiver)))
            return true;
    }
    return false;
}

using HeldEvents = std::vector<std::pair<QPointer<QObject>, std::unique_ptr<QEvent>>>;

void postAgain(HeldEvents& held) {
    for (auto& [receiver, event] : held) {
        if (receiver)
            QCoreApplication::postEvent(receiver, event.release());
    }
    held.clear();
}

// Input held for the handler that runs now, and how deeply its scopes nest.
// Only the user-interface thread waits or handles actions.
struct HandlerHold {
    int depth = 0;
    HeldEvents events;
};
HandlerHold& handlerHold() {
    static HandlerHold hold;
    return hold;
}

// The event loop that keeps the window painted leaves the window system's
// input queued by itself, but input that reaches a widget as a posted or sent
// event (an input method's text, synthesised clicks) would still be handled.
// This keeps that back too and posts it again, in order, once the wait ends,
// or once the handler ends when one is running; it is also what holds the
// window system's input when the loop takes it in for a window whose
// input goes through.
class InputHolder final : public QObject {
public:
    InputHolder() { QCoreApplication::instance()->installEventFilter(this); }
    ~InputHolder() override {
        HandlerHold& hold = handlerHold();
        if (hold.depth > 0) {
            // The input that the window system queued during the wait, which
            // the loop left alone, is taken in too: the handler may open a
            // box next, which would otherwise receive it.
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
        QCoreApplication::instance()->removeEventFilter(this);
        if (hold.depth == 0) {
            postAgain(m_held);
            return;
        }
        for (auto& entry : m_held)
            hold.events.push_back(std::move(entry));
    }
    InputHolder(const InputHolder&) = delete;
    InputHolder& operator=(const InputHolder&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!isUserInput(event->type()) && !isInputBorne(*event))
            return false;
        if (inOpenWindow(watched))
            return false;
        m_held.emplace_back(watched, std::unique_ptr<QEvent>(event->clone()));
        return true;
    }

private:
    HeldEvents m_held;
};

} // namespace

void letInputThroughWaits(QWidget& window) {
    auto& windows = openWindows();
    std::erase_if(windows, [](const QPointer<QWidget>& known) { return known.isNull(); });
    windows.emplace_back(&window);
}

HandlerInputScope::HandlerInputScope() {
    ++handlerHold().depth;
}

HandlerInputScope::~HandlerInputScope() {
    HandlerHold& hold = handlerHold();
    if (--hold.depth == 0)
        postAgain(hold.events);
}

namespace {

// What wakes the loop: onReadable runs whenever fd becomes readable, and
// returns false once the fd is to be left alone (a pipe that has ended).
struct Wake {
    int fd = -1;
    std::function<bool()> onReadable;
};

// Runs an event loop that keeps the window painted, holding the user's input,
// until isDone says so or timeLimit (counted from start) has passed. isDone
// is asked whenever one of wakes has been read, and every 20 ms as well when
// none of them tells the end. isDone's last answer is returned.
bool keepWindowUntil(const std::function<bool()>& isDone, const std::vector<Wake>& wakes,
                     bool wakesTellTheEnd, std::chrono::steady_clock::time_point start,
                     std::chrono::milliseconds timeLimit) {
    const bool gui = qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
    if (gui)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    bool done = false;
    {
        // Declared first so that held input is posted again after the loop.
        std::optional<InputHolder> holdInput;
        if (gui)
            holdInput.emplace();
        QEventLoop loop;
        const auto checkDone = [&] {
            if (!done && (done = isDone()))
                loop.quit();
        };
        std::vector<std::unique_ptr<QSocketNotifier>> notifiers;
        QTimer poll;
        for (const Wake& wake : wakes) {
            auto& notifier = notifiers.emplace_back(
                std::make_unique<QSocketNotifier>(wake.fd, QSocketNotifier::Read));
            QObject::connect(notifier.get(), &QSocketNotifier::activated, &loop,
                             [&, raw = notifier.get()] {
                                 if (!wake.onReadable())
                                     raw->setEnabled(false);
                                 checkDone();
                             });
        }
        if (!wakesTellTheEnd) {
            QObject::connect(&poll, &QTimer::timeout, &loop, checkDone);
            poll.start(std::chrono::milliseconds(20));
        }
        QTimer limit;
        limit.setSingleShot(true);
        limit.setTimerType(Qt::PreciseTimer);
        QObject::connect(&limit, &QTimer::timeout, &loop, [&] {
            // Done in the same pass as the limit passed: no time-out then.
            checkDone();
            loop.quit();
        });
        limit.start(std::max(std::chrono::milliseconds(0),
                             timeLimit - std::chrono::duration_cast<std::chrono::milliseconds>(
                                             std::chrono::steady_clock::now() - start)));
        // The window system's input stays in its queue, unless a window
        // takes input during waits: then it all comes in, and the holder
        // keeps back everything but that.
        loop.exec(anyOpenWindowShown() ? QEventLoop::AllEvents
                                       : QEventLoop::ExcludeUserInputEvents);
    }
    if (gui)
        QApplication::restoreOverrideCursor();
    return done;
}

bool isReadable(int fd) {
    pollfd watch{fd, POLLIN, 0};
    return ::poll(&watch, 1, 0) > 0 && (watch.revents & POLLIN);
}

} // namespace

bool waitKeepingWindow(int readyFd, std::chrono::milliseconds timeLimit) {
    const auto start = std::chrono::steady_clock::now();
    if (!QCoreApplication::instance()) {
        pollfd watch{readyFd, POLLIN, 0};
        int left = static_cast<int>(timeLimit.count());
        while (::poll(&watch, 1, left) < 0 && errno == EINTR)
            left = static_cast<int>(std::max<long long>(
                0, (timeLimit - std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::steady_clock::now() - start))
                       .count()));
        return isReadable(readyFd);
    }
    if (isReadable(readyFd))
        return true;
    return keepWindowUntil([readyFd] { return isReadable(readyFd); },
                           {{readyFd, [] { return true; }}}, true, start, timeLimit);
}

std::optional<int> waitForChildKeepingWindow(pid_t pid, int exitFd,
                                             std::chrono::steady_clock::time_point deadline,
                                             std::vector<posix::ChildOutput> outputs) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    if (const auto status =
            posix::waitForChild(pid, exitFd, std::min(deadline, start + kDirectWait), outputs))
        return status;
    if (!QCoreApplication::instance() || Clock::now() >= deadline)
        return posix::waitForChild(pid, exitFd, deadline, std::move(outputs));
    std::optional<int> status;
    const auto ended = [&] {
        if (!status)
            status = posix::tryReap(pid);
        return status.has_value();
    };
    std::vector<Wake> wakes;
    for (posix::ChildOutput& output : outputs) {
        if (output.fd >= 0 && output.drain)
            wakes.push_back({output.fd, output.drain});
    }
    // Without a pidfd the loop looks at the child every 20 ms; the pipes
    // still wake it as they fill.
    if (exitFd >= 0)
        wakes.push_back({exitFd, [] { return true; }});
    (void)keepWindowUntil(ended, wakes, exitFd >= 0, start,
                          std::chrono::ceil<std::chrono::milliseconds>(deadline - start));
    if (status)
        return status;
    // The limit passed: one last look, as the wait without a window takes.
    return posix::waitForChild(pid, exitFd, Clock::now(), std::move(outputs));
}

} // namespace tapdeck::qt
