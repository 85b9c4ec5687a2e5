#pragma once
// What the user is told about a failed adb run: adb missing, adb's own error
// line, the time limit, or output too large to take. Success is silent.

#include "core/ports/ToolRunner.h"
#include "core/text/NarrowEncoding.h"
#include "core/text/Text.h"

#include <optional>

namespace tapdeck {

// nullopt when the run succeeded.
[[nodiscard]] std::optional<Text> runFailureText(const RunResult& result,
                                                 const NarrowEncoding& encoding);

} // namespace tapdeck
