#pragma once
// The program's message boxes: MessageBoxW over the main dialog, captioned
// with the application title, their long runs without a space broken so that
// no box is wider than the screen.

#include "core/ports/MessageBox.h"
#include "platform/win32/Win32.h"

#include <functional>
#include <string>

namespace tapdeck::win32 {

class MessageBoxWin32 final : public tapdeck::MessageBox {
public:
    // owner gives the main dialog's window once it exists (null before).
    MessageBoxWin32(TextView title, std::function<HWND()> owner);

    void show(TextView text, MessageIcon icon = MessageIcon::Warning) override;

private:
    std::wstring m_title;
    std::function<HWND()> m_owner;
};

} // namespace tapdeck::win32
