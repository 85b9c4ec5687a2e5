#pragma once
// The clipboard as the copy of a serial uses it: open, empty, hand over one
// block of narrow text, close.

#include <QByteArray>
#include <memory>

namespace platform {

class Clipboard {
public:
    virtual ~Clipboard() = default;
    // False when another holder keeps it.
    virtual bool Open() = 0;
    virtual void Empty() = 0;
    // block: text in the locale's encoding, ended by zero bytes. False when
    // the clipboard refuses it.
    virtual bool SetText(const QByteArray& block) = 0;
    virtual void Close() = 0;
};

// The desktop's clipboard.
[[nodiscard]] std::shared_ptr<Clipboard> systemClipboard();

} // namespace platform
