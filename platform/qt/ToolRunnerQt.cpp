#include "platform/qt/ToolRunnerQt.h"

#include "platform/posix/ChildProcess.h"
#include "platform/qt/WaitKeepingWindow.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>

namespace tapdeck::qt {

namespace {

using Clock = std::chrono::steady_clock;

class EventFdSignal final : public EndSignal {
public:
    void raise() override {
        if (m_ended.valid())
            (void)::eventfd_write(m_ended.get(), 1);
    }

    bool waitKeepingWindow(Clock::time_point deadline) override {
        if (!m_ended.valid())
            return false;
        const auto left = [deadline] {
            return std::max(std::chrono::milliseconds(0),
                            std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()));
        };
        pollfd watch{m_ended.get(), POLLIN, 0};
        int polled = 0;
        do {
            polled = ::poll(&watch, 1, static_cast<int>(std::min(kDirectWait, left()).count()));
        } while (polled < 0 && errno == EINTR);
        if (polled > 0)
            return true;
        return qt::waitKeepingWindow(m_ended.get(), left());
    }

private:
    const posix::FileDescriptor m_ended{::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};
};

} // namespace

std::unique_ptr<EndSignal> WindowWaitQt::newEndSignal() {
    return std::make_unique<EventFdSignal>();
}

} // namespace tapdeck::qt
