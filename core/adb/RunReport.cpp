#include "core/adb/RunReport.h"

#include "core/dialogs/Strings.h"

#include <string>

namespace tapdeck {

std::optional<Text> runFailureText(const RunResult& result, const NarrowEncoding& encoding) {
    switch (result.outcome) {
    case RunOutcome::ToolNotFound:
        return Text(strings::kToolNotFound);
    case RunOutcome::NotStarted:
        return Text(strings::kToolNotStarted);
    case RunOutcome::TimedOut:
        return Text(strings::kToolTimedOut);
    case RunOutcome::OutputTooLarge:
        return Text(strings::kToolOutputTooLarge);
    case RunOutcome::Finished:
        break;
    }
    if (result.exitCode == 0)
        return std::nullopt;
    if (!result.errorLine.empty()) {
        const Text line =
            encoding.decode(result.errorLine).value_or(decodeUtf8Lossy(result.errorLine));
        return strings::format(strings::kToolError, line);
    }
    return strings::format(strings::kToolExitCode, fromAscii(std::to_string(result.exitCode)));
}

} // namespace tapdeck
