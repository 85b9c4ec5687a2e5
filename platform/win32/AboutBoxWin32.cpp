/*
 * Builds the About box from the core's layout and runs it modally over owner. At start it fills
 * the tool line and centres the box on its owner.
 */
#include "platform/win32/AboutBoxWin32.h"

#include "core/dialogs/ControlIds.h"
#include "core/dialogs/DialogLayout.h"
#include "platform/win32/WideText.h"
#include "platform/win32/WindowPlacement.h"

namespace tapdeck::win32 {

void AboutBoxWin32::run(HWND owner) {
    const DialogTemplate box(aboutDialogLayout());
    runModal(box, owner);
}

std::optional<INT_PTR> AboutBoxWin32::onMessage(UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        SetDlgItemTextW(window(), kAboutToolId, toWideString(m_toolLine).c_str());
        centerWindow(window(), GetWindow(window(), GW_OWNER));
        return TRUE;
    case WM_COMMAND:
        // OK and Cancel both end the box, and the dialog manager sends IDCANCEL for Esc and the
        // close box too. Other commands are left unhandled.
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            EndDialog(window(), LOWORD(wParam));
            return TRUE;
        }
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

} // namespace tapdeck::win32
