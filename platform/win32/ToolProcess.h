#pragma once
// One tool run as a process of its own: no window, the three standard
// streams as the only handles it inherits, and a job around it so that the
// tool and everything it starts end together at the time limit, or with the
// program should the program end first.

#include "platform/win32/KernelHandle.h"

#include <string>

namespace tapdeck::win32 {

struct ToolStreams {
    HANDLE input = nullptr;
    HANDLE output = nullptr;
    HANDLE error = nullptr;
};

class ToolProcess {
public:
    // Starts application (a full path, no search) with commandLine; the
    // stream handles must be inheritable. See started() and startError().
    ToolProcess(const std::wstring& application, std::wstring commandLine,
                const ToolStreams& streams);
    ~ToolProcess();
    ToolProcess(const ToolProcess&) = delete;
    ToolProcess& operator=(const ToolProcess&) = delete;

    [[nodiscard]] bool started() const { return static_cast<bool>(m_process); }
    // Why it did not start (a Win32 error code).
    [[nodiscard]] DWORD startError() const { return m_startError; }
    // Signalled when the tool has ended.
    [[nodiscard]] HANDLE process() const { return m_process.get(); }

    // At the time limit: ends the tool and whatever it started, and waits
    // until the tool is gone.
    void stop();
    // Once the tool has ended by itself: its exit code. What it left running
    // on purpose (adb's server) goes on.
    [[nodiscard]] int finish();

private:
    KernelHandle m_job;
    KernelHandle m_process;
    DWORD m_startError = ERROR_SUCCESS;
    bool m_done = false;
};

} // namespace tapdeck::win32
