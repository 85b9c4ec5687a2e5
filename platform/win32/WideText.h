#pragma once
// The program's UTF-16 text and the wide strings that Win32 calls take: both
// are UTF-16 here (wchar_t is 16 bits with mingw-w64 and MSVC alike).

#include "core/text/Text.h"

#include <string>
#include <string_view>

namespace tapdeck::win32 {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Win32 wide strings are UTF-16");

[[nodiscard]] inline std::wstring toWideString(TextView text) {
    return {text.begin(), text.end()};
}

[[nodiscard]] inline Text fromWideString(std::wstring_view text) {
    return {text.begin(), text.end()};
}

} // namespace tapdeck::win32
