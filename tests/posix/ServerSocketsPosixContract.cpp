// adb's server socket on Linux held to the ServerSockets contract
// (tests/contract/ServerSocketContract.h), and what only POSIX adds: a send
// to a peer that has gone must not raise SIGPIPE.

#include "contract/ServerSocketContract.h"
#include "platform/posix/ServerSocketsPosix.h"

#include <csignal>
#include <gtest/gtest.h>
#include <memory>

namespace tapdeck::contract {
namespace {

INSTANTIATE_TEST_SUITE_P(Posix, ServerSocketContract,
                         ::testing::Values(ServerSocketBackend{
                             "Posix",
                             [] { return std::make_unique<posix::ServerSocketsPosix>(); }}),
                         backendName);

// With SIGPIPE at its default, as in a program that never set it, a send
// that raised it would end this test's process instead of failing.
TEST(ServerSocketsPosix, SendToAClosedPeerRaisesNoSignal) {
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    struct sigaction previous {};
    ASSERT_EQ(::sigaction(SIGPIPE, &byDefault, &previous), 0);
    posix::ServerSocketsPosix sockets;
    const SocketStatus status = sendToClosedPeer(sockets);
    ::sigaction(SIGPIPE, &previous, nullptr);
    EXPECT_EQ(status, SocketStatus::Failed);
}

} // namespace
} // namespace tapdeck::contract
