// The contract every runner keeps (tests/contract/ToolRunnerContract.h), for
// the Windows runner, with the stand-in programs of tools/win32 in adb's
// place.

#include "contract/ToolRunnerContract.h"
#include "fixtures/StandInTool.h"
#include "platform/win32/ToolRunnerWin32.h"

namespace tapdeck::contract {
namespace {

INSTANTIATE_TEST_SUITE_P(
    Win32, ToolRunnerContract,
    ::testing::Values(ToolRunnerBackend{
        .name = "Win32",
        .makeRunner = [] { return std::make_unique<win32::ToolRunnerWin32>(); },
        .installStandIn = fixtures::installStandIn,
        // An exit code is 32 bits wide: an access violation's status comes back whole.
        .wideExitCodes = {-1073741819},
    }),
    backendName);

} // namespace
} // namespace tapdeck::contract
