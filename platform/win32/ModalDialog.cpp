#include "platform/win32/ModalDialog.h"

namespace tapdeck::win32 {

INT_PTR ModalDialog::runModal(const DialogTemplate& dialogTemplate, HWND owner) {
    m_layout = &dialogTemplate.layout();
    const INT_PTR result =
        DialogBoxIndirectParamW(GetModuleHandleW(nullptr), dialogTemplate.get(), owner,
                                &ModalDialog::procedure, reinterpret_cast<LPARAM>(this));
    // The window and its controls are gone, and with them the last users of
    // the fonts made for them.
    m_scale.reset();
    m_layout = nullptr;
    return result;
}

bool ModalDialog::onDpiMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (!m_layout)
        return false;
    switch (message) {
    case kGetDpiScaledSizeMessage: {
        // The size the layout needs at the new DPI, so that the rectangle
        // that WM_DPICHANGED suggests fits it.
        const SIZE size = DialogScale::windowSize(m_window, *m_layout, LOWORD(wParam));
        if (size.cx <= 0 || size.cy <= 0)
            return false;
        *reinterpret_cast<SIZE*>(lParam) = size;
        SetWindowLongPtrW(m_window, DWLP_MSGRESULT, TRUE);
        return true;
    }
    case WM_DPICHANGED:
        m_scale.apply(m_window, *m_layout, LOWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
        return true;
    default:
        return false;
    }
}

INT_PTR CALLBACK ModalDialog::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<ModalDialog*>(GetWindowLongPtrW(window, DWLP_USER));
    if (message == WM_INITDIALOG) {
        self = reinterpret_cast<ModalDialog*>(lParam);
        SetWindowLongPtrW(window, DWLP_USER, reinterpret_cast<LONG_PTR>(self));
        self->m_window = window;
        if (self->m_layout)
            self->m_scale.takeOver(window, *self->m_layout);
    }
    // Messages before WM_INITDIALOG (the font, the frame) take the defaults.
    if (!self)
        return FALSE;

    if (self->onDpiMessage(message, wParam, lParam))
        return TRUE;
    const std::optional<INT_PTR> result = self->onMessage(message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(window, DWLP_USER, 0);
        self->m_window = nullptr;
    }
    return result.value_or(FALSE);
}

} // namespace tapdeck::win32
