#include "support/PortFakes.h"

namespace testsupport {

tapdeck::RunResult RecordingRunner::run(const tapdeck::AdbCommand& command,
                                        std::chrono::milliseconds /*timeLimit*/) {
    commands.push_back(command);
    if (during)
        during();
    return {tapdeck::RunOutcome::Finished, 0, {}, command.takesOutput ? listing : std::string()};
}

} // namespace testsupport
