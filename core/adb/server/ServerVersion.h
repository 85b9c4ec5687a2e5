#pragma once
// Whether the program may talk to adb's server itself: only when the server
// is of the same version as the adb that the lookup rule finds, so that the
// device sees what that adb would have sent.

#include <optional>
#include <string_view>

namespace tapdeck::adbserver {

// host:version's answer: four hex digits ("0029" is 41).
[[nodiscard]] std::optional<int> serverVersion(std::string_view block);

// The server version of an adb client from what "adb version" prints: the
// last number of "Android Debug Bridge version 1.0.41" (41).
[[nodiscard]] std::optional<int> clientServerVersion(std::string_view versionOutput);

} // namespace tapdeck::adbserver
