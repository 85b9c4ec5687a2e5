#pragma once
// The narrow encoding of Windows programs: the system's ANSI code page (949 on
// a Korean Windows), strict both ways so that no byte or character is
// silently replaced.

#include "core/text/NarrowEncoding.h"

namespace tapdeck::win32 {

class AnsiCodePage final : public NarrowEncoding {
public:
    // 0 is CP_ACP, the system's ANSI code page as it is at each call.
    explicit AnsiCodePage(unsigned codePage = 0);

    [[nodiscard]] std::optional<Text> decode(std::string_view bytes) const override;
    [[nodiscard]] std::optional<std::string> encode(TextView text) const override;

private:
    unsigned m_codePage;
};

} // namespace tapdeck::win32
