#pragma once
// The program's one way of telling the user something: a modal box over the
// main window, captioned with the application title, with one OK button.

#include "core/text/Text.h"

namespace tapdeck {

enum class MessageIcon { Warning, Stop };

class MessageBox {
public:
    virtual ~MessageBox() = default;
    // Returns when the user has closed the box.
    virtual void show(TextView text, MessageIcon icon = MessageIcon::Warning) = 0;
};

} // namespace tapdeck
