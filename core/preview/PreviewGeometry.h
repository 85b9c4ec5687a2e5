#pragma once
// Where the captured screen sits in the preview window, and which of the
// image's own pixels (what "input tap" takes on the instance) lies under a
// point of the window.

#include <optional>

namespace tapdeck {

struct PixelSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

struct PixelPoint {
    int x = 0;
    int y = 0;
    friend bool operator==(const PixelPoint&, const PixelPoint&) = default;
};

struct PixelRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// Whether a screen file declaring that size is decoded at all: none comes
// near the limits, and a forged header would otherwise ask for gigabytes
// before its first pixel. Checked before anything is allocated.
[[nodiscard]] bool decodableImageSize(PixelSize declared);

// The image scaled up or down to fill area with its aspect kept, centred
// between bars along the other side.
[[nodiscard]] PixelRect fittedImageRect(PixelSize image, PixelSize area);

// The image pixel under the area's pixel point; nullopt over the bars, outside
// the area, or for an empty image.
[[nodiscard]] std::optional<PixelPoint> imagePixelAt(PixelPoint point, PixelSize image,
                                                     PixelSize area);

// The same for a pointer held down on the image: a point over the bars or
// past the area's edge lands on the image's nearest edge pixel, so a drag
// that leaves the image keeps going along it. nullopt only for an empty
// image or area.
[[nodiscard]] std::optional<PixelPoint> imagePixelClamped(PixelPoint point, PixelSize image,
                                                          PixelSize area);

// The image view's first size: the image itself, or smaller with its aspect
// kept, so that the window with its frame and status line (chrome) takes at
// most 80 % of the work area either way.
[[nodiscard]] PixelSize previewViewSize(PixelSize image, PixelSize workArea, PixelSize chrome);

// Where a window of that size opens: beside its owner, right or else left,
// so that it covers none of the owner's controls, kept inside the work area;
// with room on neither side, against the edge of the side with more room.
[[nodiscard]] PixelRect previewPlacement(PixelRect owner, PixelSize window, PixelRect workArea);

} // namespace tapdeck
