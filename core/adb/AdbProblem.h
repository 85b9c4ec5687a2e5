#pragma once
// The troubles adb reports most often, recognised from what it wrote on its
// error stream, so that the user can be told in Korean what they mean.

#include <optional>
#include <string_view>

namespace tapdeck {

enum class AdbProblem {
    DeviceOffline,
    DeviceUnauthorized,
    DeviceNotFound,
    NoDevices,
    MoreThanOneDevice,
    NoServer, // adb cannot reach or start its server
};

// The trouble errorText tells of, the most specific first; nullopt when it
// is none of these.
[[nodiscard]] std::optional<AdbProblem> recogniseAdbProblem(std::string_view errorText);

// adb restarted a server of another version, which cuts off the instances
// that another adb (an app player's own) was serving.
[[nodiscard]] bool restartedServer(std::string_view errorText);

// The device refused the streamed service (exec-out), as a device too old to
// stream does: the one failure that the capture's three steps of old answer.
[[nodiscard]] bool refusedStream(std::string_view errorText);

} // namespace tapdeck
