#pragma once
// One gesture means the same place on every selected screen: a point on the
// shown instance's screen is carried to each instance's own size.

#include "core/preview/PreviewGeometry.h"

#include <optional>
#include <string_view>

namespace tapdeck {

// point, on a screen of size from, at the same place on a screen of size to:
// each coordinate scaled by to / from, rounded to the nearest (halves up) in
// integers, then held inside the target screen (0..width-1, 0..height-1),
// where rounding could otherwise land one past a much smaller screen's edge.
// A point off the source screen is first held to its edge. Equal sizes give
// the point unchanged; so does an empty or unknown size on either side, as
// there is nothing to scale by (the point goes as it is).
[[nodiscard]] PixelPoint scaledPoint(PixelPoint point, PixelSize from, PixelSize to);

// The size that input coordinates follow, from what "wm size" prints:
// "Physical size: 1080x2400", and when one is set "Override size: 720x1280",
// which wins. Lines may end in CR LF; other lines are passed over. nullopt
// when there is no physical size, a line of either kind holds no plain
// "WxH", one comes twice, or a side is zero or past what a screen has
// (decodableImageSize).
[[nodiscard]] std::optional<PixelSize> parseWmSize(std::string_view output);

} // namespace tapdeck
