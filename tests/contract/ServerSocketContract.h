#pragma once
// What every ServerSockets (core/ports/ServerSocket.h) must do, tested once
// here against a peer scripted on a loopback thread and run for each backend:
//  - carry bytes both ways whole and in order, a few and far more than the
//    socket buffers hold, no receive filling more than the buffer it is given;
//  - connect to 127.0.0.1, ::1 and the name localhost;
//  - fail a refused connection and a name that resolves to nothing without
//    waiting for the deadline;
//  - hold a receive, and a send that finds no room, until the deadline when
//    the peer stays silent (a listener that never accepts, or one that
//    accepts and never reads), and then say TimedOut;
//  - tell the peer's close as Ended only after every byte it sent before,
//    also when the close comes while a receive waits;
//  - never take a reset for data: the bytes sent before it or fewer, then
//    Failed or Ended, and every send after it fails;
//  - fail a send to a peer that has closed.
// Each backend instantiates ServerSocketContract with INSTANTIATE_TEST_SUITE_P
// in its own test folder (tests/posix, tests/win32).

#include "core/ports/ServerSocket.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>

namespace tapdeck {

inline void PrintTo(SocketStatus status, std::ostream* out) {
    switch (status) {
    case SocketStatus::Done:
        *out << "Done";
        return;
    case SocketStatus::Ended:
        *out << "Ended";
        return;
    case SocketStatus::TimedOut:
        *out << "TimedOut";
        return;
    case SocketStatus::Failed:
        *out << "Failed";
        return;
    }
    *out << "SocketStatus(" << static_cast<int>(status) << ')';
}

} // namespace tapdeck

namespace tapdeck::contract {

struct ServerSocketBackend {
    std::string name; // part of each test's name
    std::function<std::unique_ptr<ServerSockets>()> make;
};

class ServerSocketContract : public ::testing::TestWithParam<ServerSocketBackend> {};

// Names the instantiated tests after the backend.
[[nodiscard]] std::string backendName(const ::testing::TestParamInfo<ServerSocketBackend>& info);

// How googletest shows the parameter in a failure.
void PrintTo(const ServerSocketBackend& backend, std::ostream* out);

// Connects to a loopback peer that closes its end at once, and sends to it
// until a send says other than Done (for 15 s at most): what that send said.
// A backend's own tests run it again where a system could punish such a
// send beyond its status (SIGPIPE).
[[nodiscard]] SocketStatus sendToClosedPeer(ServerSockets& sockets);

} // namespace tapdeck::contract
