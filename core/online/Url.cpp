/*
 * Checks and splits an absolute address in one pass over an ASCII copy of it. The scheme before
 * "://" is lower-cased and gives the default port. The authority runs to the first /, ? or #, and
 * yields the host, bracketed for IPv6, and an optional port. What follows it, up to any #, is the
 * path and query.
 */
#include "core/online/Url.h"

#include <algorithm>
#include <cctype>

namespace tapdeck {

namespace {

bool isSchemeChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

std::uint16_t usualPort(const std::string& scheme) {
    if (scheme == "http")
        return 80;
    if (scheme == "https")
        return 443;
    if (scheme == "ftp")
        return 21;
    return 0;
}

} // namespace

std::optional<UrlParts> parseUrl(TextView text) {
    std::string url;
    for (const char16_t c : text) {
        // Addresses are ASCII without blanks or control characters.
        if (c <= 0x20 || c >= 0x7F)
            return std::nullopt;
        url += static_cast<char>(c);
    }
    const std::size_t colon = url.find("://");
    if (colon == std::string::npos || colon == 0 ||
        !std::isalpha(static_cast<unsigned char>(url[0])) ||
        !std::all_of(url.begin(), url.begin() + static_cast<std::ptrdiff_t>(colon), isSchemeChar))
        return std::nullopt;

    UrlParts parts;
    parts.scheme = url.substr(0, colon);
    std::transform(parts.scheme.begin(), parts.scheme.end(), parts.scheme.begin(), [](char c) {
        return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    });

    const std::size_t authorityStart = colon + 3;
    // With no /, ? or #, authorityEnd is npos and the authority runs to the end.
    const std::size_t authorityEnd = url.find_first_of("/?#", authorityStart);
    const std::string authority = url.substr(authorityStart, authorityEnd - authorityStart);
    // A user name in an address is not something this program sends.
    if (authority.find('@') != std::string::npos)
        return std::nullopt;

    std::string portText;
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        // close == 1 is "[]", a bracketed host with nothing inside.
        if (close == std::string::npos || close == 1)
            return std::nullopt;
        parts.host = authority.substr(0, close + 1);
        const std::string rest = authority.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':')
                return std::nullopt;
            portText = rest.substr(1);
        }
    } else {
        const std::size_t portColon = authority.find(':');
        parts.host = authority.substr(0, portColon);
        if (portColon != std::string::npos)
            portText = authority.substr(portColon + 1);
    }
    const bool bracketed = !parts.host.empty() && parts.host.front() == '[';
    if (parts.host.empty() || (!bracketed && parts.host.find_first_of("[]") != std::string::npos))
        return std::nullopt;

    parts.port = usualPort(parts.scheme);
    if (!portText.empty()) {
        // At most five digits keep stoi within int; 65536..99999 are refused below. "host:" leaves
        // portText empty, so the usual port stays.
        if (portText.size() > 5 || !std::all_of(portText.begin(), portText.end(), [](char c) {
                return std::isdigit(static_cast<unsigned char>(c));
            }))
            return std::nullopt;
        const int port = std::stoi(portText);
        if (port > 0xFFFF)
            return std::nullopt;
        parts.port = static_cast<std::uint16_t>(port);
    }

    if (authorityEnd != std::string::npos) {
        const std::size_t fragment = url.find('#', authorityEnd);
        parts.path = url.substr(authorityEnd, fragment - authorityEnd);
    }
    if (parts.path.empty() || parts.path.front() != '/')
        parts.path = "/" + parts.path;
    return parts;
}

} // namespace tapdeck
