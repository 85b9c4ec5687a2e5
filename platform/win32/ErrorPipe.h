#pragma once
// The tool's error stream: a pipe whose far end the tool writes, read here
// without blocking while the tool runs, so that the tool never stalls on a
// full pipe. Only the last bytes are kept: enough for its last line.

#include "platform/win32/KernelHandle.h"

#include <array>
#include <string>

namespace tapdeck::win32 {

class ErrorPipe {
public:
    ErrorPipe() = default;
    ~ErrorPipe();
    ErrorPipe(const ErrorPipe&) = delete;
    ErrorPipe& operator=(const ErrorPipe&) = delete;

    // Makes the pipe and starts reading; false when that failed.
    [[nodiscard]] bool open();
    // The end the tool writes: inheritable, to be passed as its stderr.
    [[nodiscard]] HANDLE toolEnd() const { return m_toolEnd.get(); }
    // Once the tool has started, only the tool holds that end.
    void closeToolEnd() { m_toolEnd.reset(); }
    // Signalled when bytes have come (or the pipe has ended); then call takeIn.
    [[nodiscard]] HANDLE arrivedEvent() const { return m_event.get(); }
    void takeIn();
    // After the tool has ended: takes in what it wrote last. Whatever it left
    // running may still hold the pipe, so this does not wait for the end.
    void finish();

    // The last non-empty line kept, without its line end.
    [[nodiscard]] std::string lastLine() const;

private:
    void startRead();
    void keep(DWORD count);

    KernelHandle m_readEnd;
    KernelHandle m_toolEnd;
    KernelHandle m_event;
    OVERLAPPED m_overlapped{};
    std::array<char, 4096> m_buffer{};
    bool m_pending = false;
    bool m_ended = false;
    std::string m_tail;
};

} // namespace tapdeck::win32
