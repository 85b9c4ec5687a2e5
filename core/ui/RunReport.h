#pragma once
// What the user is told about a failed adb run: adb missing, adb's own error
// line, the time limit, or output too large to take. Success is silent.

#include "core/adb/AdbProblem.h"
#include "core/adb/ServerAddress.h"
#include "core/ports/ToolRunner.h"
#include "core/text/NarrowEncoding.h"
#include "core/text/Text.h"

#include <optional>

namespace tapdeck {

// The About box's line on the adb in use, from a run of "adb version"; the
// path is shown without "." and ".." steps.
[[nodiscard]] Text aboutToolText(const RunResult& version, const NarrowEncoding& encoding);

// What the user reads for one of adb's common troubles; a server that cannot
// be reached is named by its address.
[[nodiscard]] Text problemText(AdbProblem problem, const AdbServerAddress& server = {});

// nullopt when the run succeeded. adb's error line is kept; for a trouble
// that it recognises, what it means and what to do come first.
[[nodiscard]] std::optional<Text> runFailureText(const RunResult& result,
                                                 const NarrowEncoding& encoding,
                                                 const AdbServerAddress& server = {});

} // namespace tapdeck
