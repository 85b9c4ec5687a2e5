#pragma once
// Text inside the program is UTF-16, as the window system and the dialogs
// use it; narrow text appears only at the borders (see NarrowEncoding.h).

#include <optional>
#include <string>
#include <string_view>

namespace tapdeck {

using Text = std::u16string;
using TextView = std::u16string_view;

// UTF-8 to UTF-16. nullopt when bytes is not well-formed UTF-8 (an invalid or
// incomplete sequence, an overlong form, a surrogate).
[[nodiscard]] std::optional<Text> decodeUtf8(std::string_view bytes);
// UTF-8 to UTF-16, each ill-formed sequence becoming U+FFFD.
[[nodiscard]] Text decodeUtf8Lossy(std::string_view bytes);
// UTF-16 to UTF-8. nullopt when text holds an unpaired surrogate.
[[nodiscard]] std::optional<std::string> encodeUtf8(TextView text);
// UTF-16 to UTF-8, an unpaired surrogate becoming U+FFFD.
[[nodiscard]] std::string encodeUtf8Lossy(TextView text);

// ASCII text as UTF-16, for the program's fixed words (numbers, addresses).
[[nodiscard]] Text fromAscii(std::string_view ascii);

} // namespace tapdeck
