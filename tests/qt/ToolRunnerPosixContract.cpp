// The contract every runner keeps (tests/contract/ToolRunnerContract.h), for
// the Linux runner, with shell-script stand-ins in adb's place.

#include "contract/ToolRunnerContract.h"
#include "fixtures/StandInTool.h"
#include "platform/qt/ToolRunnerQt.h"

namespace tapdeck::contract {
namespace {

using namespace std::chrono_literals;

INSTANTIATE_TEST_SUITE_P(Posix, ToolRunnerContract,
                         ::testing::Values(ToolRunnerBackend{
                             .name = "Posix",
                             .makeRunner = [] { return std::make_unique<qt::ToolRunnerQt>(); },
                             .installStandIn = fixtures::installStandIn,
                             // The wait's timer may end a little early.
                             .limitSlack = 50ms,
                         }),
                         backendName);

} // namespace
} // namespace tapdeck::contract
