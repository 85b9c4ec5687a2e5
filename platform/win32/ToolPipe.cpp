#include "platform/win32/ToolPipe.h"

#include <atomic>
#include <string>

namespace tapdeck::win32 {

namespace {

// How long the last bytes may take to arrive once the tool has ended. The
// pipe's end, when nothing else holds it, comes at once; something the tool
// left running may hold it and keep writing.
constexpr ULONGLONG kSettleMilliseconds = 50;

std::wstring uniquePipeName() {
    static std::atomic<unsigned> counter{0};
    return L"\\\\.\\pipe\\tapdeck-tool-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
           std::to_wstring(GetTickCount64()) + L"-" + std::to_wstring(counter++);
}

} // namespace

ToolPipe::ToolPipe(std::function<void(std::string_view)> take, DWORD bufferBytes)
    : m_take(std::move(take)), m_buffer(bufferBytes) {}

ToolPipe::~ToolPipe() {
    // The buffer and the OVERLAPPED must outlive a read in flight.
    if (m_pending) {
        CancelIoEx(m_readEnd.get(), &m_overlapped);
        DWORD count = 0;
        GetOverlappedResult(m_readEnd.get(), &m_overlapped, &count, TRUE);
    }
}

bool ToolPipe::open() {
    // An anonymous pipe cannot be read without blocking; a named one read
    // overlapped signals an event that the wait can watch.
    std::wstring name;
    for (int attempt = 0; attempt < 4 && !m_readEnd; ++attempt) {
        name = uniquePipeName();
        // The first instance only: a pipe of that name made by anyone else
        // is never read from.
        m_readEnd.reset(CreateNamedPipeW(
            name.c_str(),
            PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
            PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0,
            static_cast<DWORD>(m_buffer.size()), 0, nullptr));
    }
    if (!m_readEnd)
        return false;
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    m_toolEnd.reset(CreateFileW(name.c_str(), GENERIC_WRITE, 0, &inheritable, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    m_event.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!m_toolEnd || !m_event)
        return false;
    m_overlapped.hEvent = m_event.get();
    startRead();
    return true;
}

void ToolPipe::startRead() {
    if (m_pending || m_ended)
        return;
    m_overlapped.Internal = 0;
    m_overlapped.InternalHigh = 0;
    m_overlapped.Offset = 0;
    m_overlapped.OffsetHigh = 0;
    // A read that completes at once signals the event too, so every result
    // is taken in one place, by takeIn.
    if (ReadFile(m_readEnd.get(), m_buffer.data(), static_cast<DWORD>(m_buffer.size()), nullptr,
                 &m_overlapped) ||
        GetLastError() == ERROR_IO_PENDING) {
        m_pending = true;
        return;
    }
    // Broken (every writer has closed it): nothing more to wait for.
    m_ended = true;
    ResetEvent(m_event.get());
}

void ToolPipe::takeIn() {
    if (!m_pending) {
        ResetEvent(m_event.get());
        return;
    }
    DWORD count = 0;
    const bool read = GetOverlappedResult(m_readEnd.get(), &m_overlapped, &count, FALSE);
    if (!read && GetLastError() == ERROR_IO_INCOMPLETE)
        return;
    m_pending = false;
    if (read)
        m_take(std::string_view(m_buffer.data(), count));
    else
        m_ended = true;
    startRead();
}

void ToolPipe::finish() {
    const ULONGLONG deadline = GetTickCount64() + kSettleMilliseconds;
    while (m_pending) {
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline ||
            WaitForSingleObject(m_event.get(), static_cast<DWORD>(deadline - now)) != WAIT_OBJECT_0)
            break;
        takeIn();
    }
    if (m_pending) {
        CancelIoEx(m_readEnd.get(), &m_overlapped);
        DWORD count = 0;
        if (GetOverlappedResult(m_readEnd.get(), &m_overlapped, &count, TRUE))
            m_take(std::string_view(m_buffer.data(), count));
        m_pending = false;
    }
    m_ended = true;
}

} // namespace tapdeck::win32
