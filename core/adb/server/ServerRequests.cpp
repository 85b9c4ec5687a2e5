#include "core/adb/server/ServerRequests.h"

namespace tapdeck::adbserver {

std::optional<std::string> framedRequest(std::string_view request) {
    if (request.empty() || request.size() > kLongestRequest)
        return std::nullopt;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string framed(4, '0');
    for (int i = 3, value = static_cast<int>(request.size()); i >= 0; --i, value >>= 4)
        framed[std::size_t(i)] = kHex[value & 0xF];
    framed += request;
    return framed;
}

std::optional<std::uint16_t> hex4(std::string_view digits) {
    if (digits.size() != 4)
        return std::nullopt;
    unsigned value = 0;
    for (const char digit : digits) {
        unsigned nibble = 0;
        if (digit >= '0' && digit <= '9')
            nibble = unsigned(digit - '0');
        else if (digit >= 'a' && digit <= 'f')
            nibble = unsigned(digit - 'a' + 10);
        else if (digit >= 'A' && digit <= 'F')
            nibble = unsigned(digit - 'A' + 10);
        else
            return std::nullopt;
        value = value << 4 | nibble;
    }
    return static_cast<std::uint16_t>(value);
}

std::string versionRequest() {
    return "host:version";
}

std::string devicesRequest() {
    return "host:devices";
}

std::string trackDevicesRequest() {
    return "host:track-devices";
}

std::string featuresRequest(std::string_view serial) {
    return "host-serial:" + std::string(serial) + ":features";
}

std::string transportRequest(std::string_view serial) {
    return "host:transport:" + std::string(serial);
}

std::string transportIdRequest(std::string_view serial) {
    return "host:tport:serial:" + std::string(serial);
}

std::string shellRequest(std::string_view command, bool shellV2) {
    return (shellV2 ? "shell,v2,raw:" : "shell:") + std::string(command);
}

std::string execRequest(std::string_view command) {
    return "exec:" + std::string(command);
}

bool hasFeature(std::string_view features, std::string_view name) {
    while (true) {
        const std::size_t comma = features.find(',');
        if (features.substr(0, comma) == name)
            return true;
        if (comma == std::string_view::npos)
            return false;
        features.remove_prefix(comma + 1);
    }
}

} // namespace tapdeck::adbserver
