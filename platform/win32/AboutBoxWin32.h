#pragma once
// The About box, built from the core's layout and run over the main dialog.

#include "core/text/Text.h"
#include "platform/win32/ModalDialog.h"

namespace tapdeck::win32 {

class AboutBoxWin32 final : public ModalDialog {
public:
    // toolLine: which adb is in use.
    explicit AboutBoxWin32(TextView toolLine = {}) : m_toolLine(toolLine) {}

    // Returns when the user has closed the box ("확인", Enter, Esc, close box).
    void run(HWND owner);

protected:
    std::optional<INT_PTR> onMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    Text m_toolLine;
};

} // namespace tapdeck::win32
