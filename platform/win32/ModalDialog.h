#pragma once
// A dialog run modally from an in-memory template, its messages handed to a
// member function of the object that runs it. It follows the DPI of the
// monitor it is on: moved to another scale, it is laid out again from its
// template's layout.

#include "platform/win32/DialogScale.h"
#include "platform/win32/DialogTemplate.h"
#include "platform/win32/Win32.h"

#include <optional>

namespace tapdeck::win32 {

class ModalDialog {
public:
    virtual ~ModalDialog() = default;
    ModalDialog() = default;
    ModalDialog(const ModalDialog&) = delete;
    ModalDialog& operator=(const ModalDialog&) = delete;

    // Runs the dialog over owner (none for a main window) until it ends;
    // returns what ended it, or -1 when it could not be made.
    INT_PTR runModal(const DialogTemplate& dialogTemplate, HWND owner);

    // The dialog's window while it runs; null before and after.
    [[nodiscard]] HWND window() const { return m_window; }

protected:
    // One message. nullopt leaves it to the dialog manager; a value is what
    // the dialog procedure returns (TRUE for handled, or a brush, ...).
    virtual std::optional<INT_PTR> onMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;

private:
    static INT_PTR CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    // Whether the message was one of the DPI's, handled here.
    bool onDpiMessage(UINT message, WPARAM wParam, LPARAM lParam);

    HWND m_window = nullptr;
    const DialogLayout* m_layout = nullptr; // while it runs
    DialogScale m_scale;
};

} // namespace tapdeck::win32
