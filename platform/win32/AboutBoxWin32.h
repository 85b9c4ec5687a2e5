#pragma once
// The About box, built from the core's layout and run over the main dialog.

#include "platform/win32/ModalDialog.h"

namespace tapdeck::win32 {

class AboutBoxWin32 final : public ModalDialog {
public:
    // Returns when the user has closed the box ("확인", Enter, Esc, close box).
    void run(HWND owner);

protected:
    std::optional<INT_PTR> onMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
};

} // namespace tapdeck::win32
