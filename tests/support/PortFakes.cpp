#include "support/PortFakes.h"

#include <fstream>

namespace testsupport {

tapdeck::RunResult RecordingRunner::run(const tapdeck::AdbCommand& command,
                                        std::chrono::milliseconds /*timeLimit*/) {
    commands.push_back(command);
    if (command.outputFile) {
        std::ofstream out(tapdeck::encodeUtf8Lossy(*command.outputFile),
                          std::ios::binary | std::ios::trunc);
        out << listing;
    }
    if (during)
        during();
    return {tapdeck::RunOutcome::Finished, 0, {}};
}

} // namespace testsupport
