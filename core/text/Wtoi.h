#pragma once
// Field text to a coordinate, read the way the C run time's _wtoi reads it:
// leading white space, one optional sign, then decimal digits up to the first
// other character; no digits give 0, and values beyond 32 bits the nearest
// limit.

#include "core/text/Text.h"

#include <cstdint>

namespace tapdeck {

[[nodiscard]] std::int32_t wtoi(TextView text);

} // namespace tapdeck
