#pragma once
// The desktop's clipboard through the toolkit, which serialises access to it
// itself; the block's text is UTF-8 up to its first zero byte.

#include "core/ports/Clipboard.h"

namespace tapdeck::qt {

// Several serials copied at once go one a line, with the line end that
// Linux programs expect.
inline constexpr char16_t kClipboardLineEnd[] = u"\n";

class ClipboardQt final : public Clipboard {
public:
    bool open() override;
    void empty() override;
    bool setText(const std::string& block) override;
    void close() override {}
};

// On X11 a copied text lives only as long as the program that owns it, and
// a desktop may have no clipboard manager to take it over. Called as the
// program ends: while the program still owns the clipboard, its text goes to
// a detached xclip that serves it until another program takes the clipboard.
// Does nothing elsewhere, with no text, or without xclip. True when xclip
// took the text.
bool keepClipboardAfterExit();

} // namespace tapdeck::qt
