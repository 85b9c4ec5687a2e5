#pragma once
// The desktop's clipboard through the toolkit, which serialises access to it
// itself; the block's text is UTF-8 up to its first zero byte.

#include "core/ports/Clipboard.h"

namespace tapdeck::qt {

class ClipboardQt final : public Clipboard {
public:
    bool open() override;
    void empty() override;
    bool setText(const std::string& block) override;
    void close() override {}
};

} // namespace tapdeck::qt
