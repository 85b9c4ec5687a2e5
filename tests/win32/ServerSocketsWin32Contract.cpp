// adb's server socket on Windows held to the ServerSockets contract
// (tests/contract/ServerSocketContract.h).

#include "contract/ServerSocketContract.h"
#include "platform/win32/ServerSocketsWin32.h"

#include <memory>

namespace tapdeck::contract {
namespace {

INSTANTIATE_TEST_SUITE_P(Win32, ServerSocketContract,
                         ::testing::Values(ServerSocketBackend{
                             "Win32",
                             [] { return std::make_unique<win32::ServerSocketsWin32>(); }}),
                         backendName);

} // namespace
} // namespace tapdeck::contract
