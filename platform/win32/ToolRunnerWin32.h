#pragma once
// Running adb on Windows: what the lookup (core/adb/ToolLookup.h) finds on
// this system; one adb.exe started by its full path, the arguments quoted
// into one command line, no command interpreter in between, its listing's
// output back through a pipe or a capture's straight into its file; and the
// wait that keeps the window painted while runs on other threads go on.
// ToolRunnerWin32 is the core's runner over the three.

#include "core/adb/AdbCommandRunner.h"
#include "core/ports/ProcessRunner.h"
#include "core/ports/ToolFiles.h"
#include "core/ports/WindowWait.h"

namespace tapdeck::win32 {

class ToolFilesWin32 final : public ToolFiles {
public:
    // The program's own folder, PATH, ANDROID_HOME, ANDROID_SDK_ROOT,
    // %LOCALAPPDATA%\Android\Sdk.
    [[nodiscard]] ToolSearch search() const override;
    // Runnable: anything but a folder.
    [[nodiscard]] ToolFile look(const std::filesystem::path& file) const override;
    [[nodiscard]] std::filesystem::path fullPath(const std::filesystem::path& file) const override;
    // Size, last write time in 100 ns steps, and file index with its volume.
    [[nodiscard]] std::optional<FileStamp> stamp(const std::filesystem::path& file) const override;
};

class ProcessRunnerWin32 final : public ProcessRunner {
public:
    [[nodiscard]] RunResult runProcess(const std::filesystem::path& tool, const AdbCommand& command,
                                       std::chrono::steady_clock::time_point deadline,
                                       ProcessWait wait) override;
};

class WindowWaitWin32 final : public WindowWait {
public:
    [[nodiscard]] std::unique_ptr<EndSignal> newEndSignal() override;
};

namespace detail {
// Made before the runner that refers to them.
struct ToolRunnerWin32Parts {
    ToolFilesWin32 files;
    ProcessRunnerWin32 processes;
    WindowWaitWin32 wait;
};
} // namespace detail

class ToolRunnerWin32 final : private detail::ToolRunnerWin32Parts, public AdbCommandRunner {
public:
    ToolRunnerWin32() : AdbCommandRunner(files, processes, wait) {}
};

} // namespace tapdeck::win32
