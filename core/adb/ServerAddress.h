#pragma once
// Which adb server the program's adb talks to: what ADB_SERVER_SOCKET
// ("tcp:HOST:PORT" or "tcp:PORT") names, else ANDROID_ADB_SERVER_ADDRESS and
// ANDROID_ADB_SERVER_PORT, else 127.0.0.1:5037, the order adb itself uses.

#include "core/text/Text.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tapdeck {

struct AdbServerAddress {
    std::string host = "127.0.0.1";
    std::uint16_t port = 5037;
    // As the user set it, for messages.
    Text shown = u"127.0.0.1:5037";
    // The machine's own server on adb's usual port: the only one that the
    // user may be advised to stop (a farm's shared server is not theirs).
    bool localDefault = true;
};

// name -> the variable's value, nullopt when unset.
using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view name)>;

[[nodiscard]] AdbServerAddress adbServerAddress(const EnvironmentLookup& environment);
// The same from the process's own environment.
[[nodiscard]] AdbServerAddress adbServerFromEnvironment();

} // namespace tapdeck
