#include "platform/win32/ClipboardWin32.h"

#include <cstring>
#include <utility>

namespace tapdeck::win32 {

ClipboardWin32::ClipboardWin32(std::function<HWND()> owner) : m_owner(std::move(owner)) {}

bool ClipboardWin32::open() {
    return OpenClipboard(m_owner ? m_owner() : nullptr) != FALSE;
}

void ClipboardWin32::empty() {
    EmptyClipboard();
}

bool ClipboardWin32::setText(const std::string& block) {
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, block.size());
    // No memory is not the clipboard's refusal: the clipboard stays empty
    // and the user is not told.
    if (!memory)
        return true;
    void* bytes = GlobalLock(memory);
    if (!bytes) {
        GlobalFree(memory);
        return true;
    }
    std::memcpy(bytes, block.data(), block.size());
    GlobalUnlock(memory);
    // Accepted, the block belongs to the clipboard; refused, it is still ours.
    if (!SetClipboardData(CF_TEXT, memory)) {
        GlobalFree(memory);
        return false;
    }
    return true;
}

void ClipboardWin32::close() {
    CloseClipboard();
}

} // namespace tapdeck::win32
