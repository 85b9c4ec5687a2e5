#include "core/adb/server/ServerVersion.h"

#include "core/adb/server/ServerRequests.h"

#include <charconv>

namespace tapdeck::adbserver {

std::optional<int> serverVersion(std::string_view block) {
    if (const auto value = hex4(block))
        return int(*value);
    return std::nullopt;
}

std::optional<int> clientServerVersion(std::string_view versionOutput) {
    constexpr std::string_view kHead = "Android Debug Bridge version ";
    const std::size_t head = versionOutput.find(kHead);
    if (head == std::string_view::npos)
        return std::nullopt;
    std::string_view line = versionOutput.substr(head + kHead.size());
    line = line.substr(0, line.find_first_of("\r\n"));
    // "1.0.41": three numbers; the server's version is the last.
    const std::size_t lastDot = line.rfind('.');
    if (lastDot == std::string_view::npos ||
        line.substr(0, lastDot).find_first_not_of("0123456789.") != std::string_view::npos)
        return std::nullopt;
    const std::string_view last = line.substr(lastDot + 1);
    int value = 0;
    const auto [end, error] = std::from_chars(last.data(), last.data() + last.size(), value);
    if (error != std::errc() || end != last.data() + last.size())
        return std::nullopt;
    return value;
}

} // namespace tapdeck::adbserver
