#pragma once
// The desktop's clipboard: the serial goes there as CF_TEXT, owned by the
// main dialog's window.

#include "core/ports/Clipboard.h"
#include "platform/win32/Win32.h"

#include <functional>

namespace tapdeck::win32 {

class ClipboardWin32 final : public Clipboard {
public:
    // owner gives the window that is to own the clipboard's content.
    explicit ClipboardWin32(std::function<HWND()> owner);

    bool open() override;
    void empty() override;
    bool setText(const std::string& block) override;
    void close() override;

private:
    std::function<HWND()> m_owner;
};

} // namespace tapdeck::win32
