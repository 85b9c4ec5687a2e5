#pragma once
// Message texts made to wrap: a box breaks its lines only between words, so
// a long run without a space (a 300-character serial, a deep path) would make
// it wider than the screen.

#include "core/text/Text.h"

#include <cstddef>

namespace tapdeck {

inline constexpr std::size_t kLongestUnbrokenRun = 60;

// text with a line break put after every maxRun units of a run that holds no
// space and no line break; everything else stays as it is.
[[nodiscard]] Text breakLongRuns(TextView text, std::size_t maxRun = kLongestUnbrokenRun);

} // namespace tapdeck
