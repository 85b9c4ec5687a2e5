#pragma once
// What the user is told about a failed adb run: adb missing, adb's own error
// line, the time limit, or a file that could not be written. Success is
// silent.

#include "core/ports/ToolRunner.h"
#include "core/text/NarrowEncoding.h"
#include "core/text/Text.h"

#include <optional>

namespace tapdeck {

// nullopt when the run succeeded. A run whose output file could not be
// written names that file.
[[nodiscard]] std::optional<Text> runFailureText(const RunResult& result, const AdbCommand& command,
                                                 const NarrowEncoding& encoding);

} // namespace tapdeck
