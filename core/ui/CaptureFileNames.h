#pragma once
// Where each instance's screen lands when several are captured at once.

#include "core/text/Text.h"

#include <span>
#include <vector>

namespace tapdeck {

// "screen_<serial>.bmp" for each serial, in the same order. Every character
// that a Windows file name cannot hold (\ / : * ? " < > | and control
// characters) becomes '_'. A name that an earlier serial already took, also
// when it differs only in ASCII case (Windows folders do not tell those
// apart), gets "_2", "_3", ... before ".bmp", the first free one.
[[nodiscard]] std::vector<Text> captureFileNames(std::span<const Text> serials);

} // namespace tapdeck
