#pragma once
// An in-memory dialog template built from one of the core's dialog layouts,
// for DialogBoxIndirectParamW. It takes the extended form: only there does
// DS_SHELLFONT turn "MS Shell Dlg" into the system's shell font.

#include "core/dialogs/DialogLayout.h"
#include "platform/win32/Win32.h"

#include <optional>
#include <string>
#include <vector>

namespace tapdeck::win32 {

// The window class that holds a web pane and the text it is created with
// (for atl.dll's host window, the control to make).
struct WebPaneClass {
    std::wstring className;
    std::wstring text;
};

class DialogTemplate {
public:
    // Without webPane the web panes are left as blank frames.
    explicit DialogTemplate(const DialogLayout& layout,
                            const std::optional<WebPaneClass>& webPane = std::nullopt);

    // The extended template, cast to the type that the dialog functions take.
    [[nodiscard]] const DLGTEMPLATE* get() const;

    // The layout it was built from, to lay the dialog out again at another
    // DPI.
    [[nodiscard]] const DialogLayout& layout() const { return m_layout; }

private:
    DialogLayout m_layout;
    std::vector<WORD> m_words;
};

} // namespace tapdeck::win32
