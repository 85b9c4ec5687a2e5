#pragma once
// The main window's window menu, where the About item lives.

#include "core/text/Text.h"

namespace tapdeck {

class WindowMenu {
public:
    virtual ~WindowMenu() = default;
    virtual void appendSeparator() = 0;
    // Choosing the item comes back as the main dialog's onSystemCommand(command).
    virtual void appendItem(unsigned command, TextView text) = 0;
};

} // namespace tapdeck
