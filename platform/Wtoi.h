#pragma once
// Text to a signed 32-bit integer the way the C run time's _wtoi reads it:
// leading white space skipped, one optional sign, decimal digits up to the
// first other character; no digits gives 0, and a value out of range gives
// the nearest limit.

#include <QString>
#include <cstdint>

namespace platform {

[[nodiscard]] std::int32_t wtoi(const QString& text);

} // namespace platform
