#pragma once
// Why instances are missing from the list: what the user reads after a
// refresh that found none ready, or found some that adb knows in another
// state.

#include "core/adb/DeviceListing.h"
#include "core/text/Text.h"

#include <vector>

namespace tapdeck {

// noneReady: the list stays empty. With nothing adb knows either, says how
// to bring an instance in; otherwise names each instance that is not ready
// with what to do for its state.
[[nodiscard]] Text notReadyText(const std::vector<NotReadyInstance>& notReady, bool noneReady);

} // namespace tapdeck
