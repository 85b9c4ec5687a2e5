#include "platform/win32/ModalDialog.h"

namespace tapdeck::win32 {

INT_PTR ModalDialog::runModal(const DialogTemplate& dialogTemplate, HWND owner) {
    return DialogBoxIndirectParamW(GetModuleHandleW(nullptr), dialogTemplate.get(), owner,
                                   &ModalDialog::procedure, reinterpret_cast<LPARAM>(this));
}

INT_PTR CALLBACK ModalDialog::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<ModalDialog*>(GetWindowLongPtrW(window, DWLP_USER));
    if (message == WM_INITDIALOG) {
        self = reinterpret_cast<ModalDialog*>(lParam);
        SetWindowLongPtrW(window, DWLP_USER, reinterpret_cast<LONG_PTR>(self));
        self->m_window = window;
    }
    // Messages before WM_INITDIALOG (the font, the frame) take the defaults.
    if (!self)
        return FALSE;

    const std::optional<INT_PTR> result = self->onMessage(message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(window, DWLP_USER, 0);
        self->m_window = nullptr;
    }
    return result.value_or(FALSE);
}

} // namespace tapdeck::win32
