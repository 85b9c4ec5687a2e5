#pragma once
// Unicode's simple case folding, as Windows compares file names: two names
// that fold alike are one file there ("АВС" and "авс", "ＣＯＮ" and "ｃｏｎ").

#include "core/text/Text.h"

namespace tapdeck {

// Characters outside the Basic Multilingual Plane are kept as they are.
[[nodiscard]] Text simpleCaseFolded(TextView text);

} // namespace tapdeck
