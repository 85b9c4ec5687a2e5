#include "core/input/ScreenScaling.h"

#include <algorithm>
#include <cstdint>

namespace tapdeck {

namespace {

// offset (0..from-1) scaled to a side of length to, rounded half up and held
// below to. Both lengths are positive ints, so 2 * offset * to + from stays
// under 2^63.
int scaledOffset(int offset, int from, int to) {
    const std::int64_t held = std::clamp(offset, 0, from - 1);
    const std::int64_t scaled = (2 * held * to + from) / (2 * std::int64_t{from});
    return static_cast<int>(std::min<std::int64_t>(scaled, to - 1));
}

bool known(PixelSize size) {
    return size.width > 0 && size.height > 0;
}

std::string_view trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// A side in decimal digits only; longer than five digits is no screen's.
std::optional<int> side(std::string_view digits) {
    if (digits.empty() || digits.size() > 5)
        return std::nullopt;
    int value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// "WxH" with nothing around it.
std::optional<PixelSize> sizeText(std::string_view text) {
    const std::size_t cross = text.find('x');
    if (cross == std::string_view::npos)
        return std::nullopt;
    const std::optional<int> width = side(text.substr(0, cross));
    const std::optional<int> height = side(text.substr(cross + 1));
    if (!width || !height || !decodableImageSize({*width, *height}))
        return std::nullopt;
    return PixelSize{*width, *height};
}

} // namespace

PixelPoint scaledPoint(PixelPoint point, PixelSize from, PixelSize to) {
    if (from == to || !known(from) || !known(to))
        return point;
    return {scaledOffset(point.x, from.width, to.width),
            scaledOffset(point.y, from.height, to.height)};
}

std::optional<PixelSize> parseWmSize(std::string_view output) {
    constexpr std::string_view kPhysical = "Physical size:";
    constexpr std::string_view kOverride = "Override size:";
    std::optional<PixelSize> physical;
    std::optional<PixelSize> override;
    while (!output.empty()) {
        const std::size_t end = output.find('\n');
        const std::string_view line = trimmed(output.substr(0, end));
        output.remove_prefix(end == std::string_view::npos ? output.size() : end + 1);
        // Other lines (a warning the device's shell mixed in) are passed over.
        const bool isPhysical = line.starts_with(kPhysical);
        if (!isPhysical && !line.starts_with(kOverride))
            continue;
        std::optional<PixelSize>& slot = isPhysical ? physical : override;
        if (slot)
            return std::nullopt;
        slot = sizeText(trimmed(line.substr((isPhysical ? kPhysical : kOverride).size())));
        if (!slot)
            return std::nullopt;
    }
    if (!physical)
        return std::nullopt;
    return override ? override : physical;
}

} // namespace tapdeck
