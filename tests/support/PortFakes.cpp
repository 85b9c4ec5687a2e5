#include "support/PortFakes.h"

namespace testsupport {

tapdeck::RunResult RecordingRunner::run(const tapdeck::AdbCommand& command,
                                        std::chrono::milliseconds /*timeLimit*/) {
    commands.push_back(command);
    if (during)
        during();
    tapdeck::RunResult result{tapdeck::RunOutcome::Finished, 0, {}};
    result.toolPath = kToolPath;
    if (command == tapdeck::versionCommand())
        result.output = "Android Debug Bridge version 1.0.41\n";
    else if (command.takesOutput)
        result.output = listing;
    return result;
}

} // namespace testsupport
