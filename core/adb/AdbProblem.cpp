#include "core/adb/AdbProblem.h"

#include <array>
#include <utility>

namespace tapdeck {

namespace {

bool has(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

} // namespace

bool restartedServer(std::string_view errorText) {
    return has(errorText, "doesn't match this client");
}

bool refusedStream(std::string_view errorText) {
    return has(errorText, "error: closed");
}

std::optional<AdbProblem> recogniseAdbProblem(std::string_view errorText) {
    // adb's own wording, as its client prints it.
    static constexpr std::array<std::pair<std::string_view, AdbProblem>, 9> kSigns{{
        {"device unauthorized", AdbProblem::DeviceUnauthorized},
        {"device offline", AdbProblem::DeviceOffline},
        {"more than one device", AdbProblem::MoreThanOneDevice},
        {"more than one emulator", AdbProblem::MoreThanOneDevice},
        {"no devices/emulators found", AdbProblem::NoDevices},
        {"' not found", AdbProblem::DeviceNotFound},
        {"device not found", AdbProblem::DeviceNotFound},
        {"cannot connect to daemon", AdbProblem::NoServer},
        {"failed to start daemon", AdbProblem::NoServer},
    }};
    for (const auto& [sign, problem] : kSigns) {
        if (has(errorText, sign))
            return problem;
    }
    return std::nullopt;
}

} // namespace tapdeck
