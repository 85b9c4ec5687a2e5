#pragma once
// The desktop's clipboard as the copy of a serial uses it: open, empty, hand
// over one block of narrow text, close.

#include <string>

namespace tapdeck {

class Clipboard {
public:
    virtual ~Clipboard() = default;
    // False when another program holds it.
    virtual bool open() = 0;
    virtual void empty() = 0;
    // block: text in the narrow encoding, followed by zero bytes to its end.
    // False when the clipboard refuses it.
    virtual bool setText(const std::string& block) = 0;
    virtual void close() = 0;
};

} // namespace tapdeck
