#pragma once
// What the program asks adb's server, as bytes: each request is its length in
// four lowercase hex digits, then the request itself. Host services talk to
// the server; after a transport request the same socket talks to one device.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tapdeck::adbserver {

// The longest request four hex digits can announce.
inline constexpr std::size_t kLongestRequest = 0xFFFF;

// "000chost:version" for "host:version"; nullopt for an empty request or one
// longer than kLongestRequest.
[[nodiscard]] std::optional<std::string> framedRequest(std::string_view request);

// Four hex digits (either case) as a number; nullopt for anything else.
[[nodiscard]] std::optional<std::uint16_t> hex4(std::string_view digits);

[[nodiscard]] std::string versionRequest();                          // host:version
[[nodiscard]] std::string devicesRequest();                          // host:devices
[[nodiscard]] std::string trackDevicesRequest();                     // host:track-devices
[[nodiscard]] std::string featuresRequest(std::string_view serial);  // host-serial:S:features
[[nodiscard]] std::string transportRequest(std::string_view serial); // host:transport:S
// host:tport:serial:S, whose OKAY is followed by the transport's 8-byte id.
[[nodiscard]] std::string transportIdRequest(std::string_view serial);
// A command for the device's shell: shell,v2,raw:... where the device speaks
// shell protocol 2 (separate streams and the exit status), else shell:...
[[nodiscard]] std::string shellRequest(std::string_view command, bool shellV2);
// exec:... : the command's output as it is, binary safe (a screen's PNG).
[[nodiscard]] std::string execRequest(std::string_view command);

// Whether the device's features (host-serial:S:features, comma-separated)
// include name.
[[nodiscard]] bool hasFeature(std::string_view features, std::string_view name);

} // namespace tapdeck::adbserver
