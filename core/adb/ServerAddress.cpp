#include "core/adb/ServerAddress.h"

#include <charconv>
#include <cstdlib>

namespace tapdeck {

namespace {

std::optional<std::uint16_t> portNumber(std::string_view text) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value == 0 || value > 65535)
        return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

bool isLoopbackName(std::string_view host) {
    return host == "127.0.0.1" || host == "localhost" || host == "::1" || host == "[::1]";
}

Text shownAddress(std::string_view host, std::uint16_t port) {
    const bool bracketed = host.find(':') != std::string_view::npos && !host.starts_with('[');
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) about the
    // same text built with operator+.
    std::string text;
    if (bracketed)
        text += '[';
    text += host;
    if (bracketed)
        text += ']';
    text += ':';
    text += std::to_string(port);
    return decodeUtf8Lossy(text);
}

} // namespace

AdbServerAddress adbServerAddress(const EnvironmentLookup& environment) {
    AdbServerAddress address;
    if (const auto socket = environment("ADB_SERVER_SOCKET"); socket && !socket->empty()) {
        address.shown = decodeUtf8Lossy(*socket);
        address.localDefault = false;
        std::string_view rest = *socket;
        if (!rest.starts_with("tcp:"))
            return address; // another kind of socket: only named
        rest.remove_prefix(4);
        const std::size_t colon = rest.rfind(':');
        const std::string_view host =
            colon == std::string_view::npos ? std::string_view() : rest.substr(0, colon);
        if (const auto port =
                portNumber(colon == std::string_view::npos ? rest : rest.substr(colon + 1))) {
            address.port = *port;
            if (!host.empty())
                address.host = std::string(host);
            address.localDefault = isLoopbackName(address.host) && address.port == 5037;
        }
        return address;
    }
    if (const auto host = environment("ANDROID_ADB_SERVER_ADDRESS"); host && !host->empty())
        address.host = *host;
    if (const auto port = environment("ANDROID_ADB_SERVER_PORT"); port && !port->empty())
        if (const auto number = portNumber(*port))
            address.port = *number;
    address.localDefault = isLoopbackName(address.host) && address.port == 5037;
    address.shown = shownAddress(address.host, address.port);
    return address;
}

AdbServerAddress adbServerFromEnvironment() {
    return adbServerAddress([](std::string_view name) -> std::optional<std::string> {
        const char* const value = std::getenv(std::string(name).c_str());
        return value ? std::optional<std::string>(value) : std::nullopt;
    });
}

} // namespace tapdeck
