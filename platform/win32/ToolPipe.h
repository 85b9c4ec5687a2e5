#pragma once
// A stream of the tool's (its output or its error stream): a pipe whose far
// end the tool writes, read here without blocking while the tool runs, so
// that the tool never stalls on a full pipe. Each piece read goes to take.

#include "platform/win32/KernelHandle.h"

#include <functional>
#include <string_view>
#include <vector>

namespace tapdeck::win32 {

class ToolPipe {
public:
    explicit ToolPipe(std::function<void(std::string_view)> take, DWORD bufferBytes = 4096);
    ~ToolPipe();
    ToolPipe(const ToolPipe&) = delete;
    ToolPipe& operator=(const ToolPipe&) = delete;

    // Makes the pipe and starts reading; false when that failed.
    [[nodiscard]] bool open();
    // The end the tool writes: inheritable, to be passed as one of its streams.
    [[nodiscard]] HANDLE toolEnd() const { return m_toolEnd.get(); }
    // Once the tool has started, only the tool holds that end.
    void closeToolEnd() { m_toolEnd.reset(); }
    // Signalled when bytes have come (or the pipe has ended); then call takeIn.
    [[nodiscard]] HANDLE arrivedEvent() const { return m_event.get(); }
    void takeIn();
    // After the tool has ended: takes in what it wrote last. Whatever it left
    // running may still hold the pipe, so this does not wait for the end.
    void finish();

private:
    void startRead();

    std::function<void(std::string_view)> m_take;
    KernelHandle m_readEnd;
    KernelHandle m_toolEnd;
    KernelHandle m_event;
    OVERLAPPED m_overlapped{};
    std::vector<char> m_buffer;
    bool m_pending = false;
    bool m_ended = false;
};

} // namespace tapdeck::win32
