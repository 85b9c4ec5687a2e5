#pragma once
// Running adb on Linux: the core's runner (core/adb/AdbCommandRunner.h) over
// the lookup and the processes of platform/posix, waited for by the wait
// that keeps the Qt window painted.

#include "core/adb/AdbCommandRunner.h"
#include "core/ports/WindowWait.h"
#include "platform/posix/ToolRunnerPosix.h"
#include "platform/qt/WaitKeepingWindow.h"

namespace tapdeck::qt {

class WindowWaitQt final : public WindowWait {
public:
    [[nodiscard]] std::unique_ptr<EndSignal> newEndSignal() override;
};

namespace detail {
// Made before the runner that refers to them.
struct ToolRunnerQtParts {
    posix::ToolFilesPosix files;
    posix::ProcessRunnerPosix processes{&waitForChildKeepingWindow};
    WindowWaitQt wait;
};
} // namespace detail

class ToolRunnerQt final : private detail::ToolRunnerQtParts, public AdbCommandRunner {
public:
    ToolRunnerQt() : AdbCommandRunner(files, processes, wait) {}
};

} // namespace tapdeck::qt
