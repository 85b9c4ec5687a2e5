#pragma once
// Running adb on Linux, without the window: what the lookup
// (core/adb/ToolLookup.h) finds on this system, and one adb process started
// by its path with no shell in between. The listing's standard output comes
// back through a pipe, a capture's goes straight into its file.

#include "core/ports/ProcessRunner.h"
#include "core/ports/ToolFiles.h"
#include "platform/posix/ChildWait.h"

namespace tapdeck::posix {

class ToolFilesPosix final : public ToolFiles {
public:
    // This process's own folder, PATH, ANDROID_HOME, ANDROID_SDK_ROOT,
    // ~/Android/Sdk.
    [[nodiscard]] ToolSearch search() const override;
    // Runnable: a regular file this process may execute. Anything else
    // under the name, a link that leads nowhere too, cannot run.
    [[nodiscard]] ToolFile look(const std::filesystem::path& file) const override;
    [[nodiscard]] std::filesystem::path fullPath(const std::filesystem::path& file) const override;
    // Size, modification time in nanoseconds, and inode with its device.
    [[nodiscard]] std::optional<FileStamp> stamp(const std::filesystem::path& file) const override;
};

class ProcessRunnerPosix final : public ProcessRunner {
public:
    // windowWait: how the window's thread waits for a lone run; without a
    // window, as any other thread does.
    explicit ProcessRunnerPosix(ChildWaitFunction windowWait = &waitForChild)
        : m_windowWait(windowWait) {}

    [[nodiscard]] RunResult runProcess(const std::filesystem::path& tool, const AdbCommand& command,
                                       std::chrono::steady_clock::time_point deadline,
                                       ProcessWait wait) override;

private:
    ChildWaitFunction m_windowWait;
};

} // namespace tapdeck::posix
