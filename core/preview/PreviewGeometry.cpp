#include "core/preview/PreviewGeometry.h"

#include <algorithm>
#include <cstdint>

namespace tapdeck {

namespace {

// numerator / denominator rounded to the nearest, halves up; both positive.
int roundedQuotient(std::int64_t numerator, std::int64_t denominator) {
    return static_cast<int>((2 * numerator + denominator) / (2 * denominator));
}

} // namespace

bool decodableImageSize(PixelSize declared) {
    constexpr int kLongestSide = 20000;
    constexpr std::int64_t kMostPixels = std::int64_t{64} * 1024 * 1024;
    return declared.width > 0 && declared.height > 0 && declared.width <= kLongestSide &&
           declared.height <= kLongestSide &&
           std::int64_t{declared.width} * declared.height <= kMostPixels;
}

PixelRect fittedImageRect(PixelSize image, PixelSize area) {
    if (image.width <= 0 || image.height <= 0 || area.width <= 0 || area.height <= 0)
        return {};
    // Integer cross products decide which side limits, so that an image of
    // the area's own aspect fills it exactly.
    const std::int64_t widthLimited = std::int64_t{area.width} * image.height;
    const std::int64_t heightLimited = std::int64_t{area.height} * image.width;
    if (widthLimited <= heightLimited) {
        const int height =
            std::max(1, roundedQuotient(std::int64_t{image.height} * area.width, image.width));
        return {0, (area.height - height) / 2, area.width, height};
    }
    const int width =
        std::max(1, roundedQuotient(std::int64_t{image.width} * area.height, image.height));
    return {(area.width - width) / 2, 0, width, area.height};
}

std::optional<PixelPoint> imagePixelAt(PixelPoint point, PixelSize image, PixelSize area) {
    const PixelRect shown = fittedImageRect(image, area);
    const int across = point.x - shown.left;
    const int down = point.y - shown.top;
    if (shown.width == 0 || across < 0 || down < 0 || across >= shown.width || down >= shown.height)
        return std::nullopt;
    // Scaled up, the image pixel the window pixel lies in. Scaled down, a
    // window pixel covers several image pixels: the first and last window
    // pixels take the image's first and last, evenly between, so that either
    // edge can be picked.
    const auto pixel = [](int offset, int shownLength, int imageLength) {
        if (shownLength >= imageLength)
            return static_cast<int>(std::int64_t{offset} * imageLength / shownLength);
        if (shownLength == 1)
            return 0;
        const std::int64_t span = shownLength - 1;
        return static_cast<int>((2 * std::int64_t{offset} * (imageLength - 1) + span) / (2 * span));
    };
    return PixelPoint{pixel(across, shown.width, image.width),
                      pixel(down, shown.height, image.height)};
}

std::optional<PixelPoint> imagePixelClamped(PixelPoint point, PixelSize image, PixelSize area) {
    const PixelRect shown = fittedImageRect(image, area);
    if (shown.width == 0)
        return std::nullopt;
    const PixelPoint inside{std::clamp(point.x, shown.left, shown.left + shown.width - 1),
                            std::clamp(point.y, shown.top, shown.top + shown.height - 1)};
    return imagePixelAt(inside, image, area);
}

PixelSize previewViewSize(PixelSize image, PixelSize workArea, PixelSize chrome) {
    const PixelSize room{std::max(1, workArea.width * 4 / 5 - chrome.width),
                         std::max(1, workArea.height * 4 / 5 - chrome.height)};
    if (image.width <= 0 || image.height <= 0)
        return room;
    if (image.width <= room.width && image.height <= room.height)
        return image;
    const PixelRect fitted = fittedImageRect(image, room);
    return {fitted.width, fitted.height};
}

PixelRect previewPlacement(PixelRect owner, PixelSize window, PixelRect workArea) {
    const int workRight = workArea.left + workArea.width;
    const int workBottom = workArea.top + workArea.height;
    const int ownerRight = owner.left + owner.width;
    int left = ownerRight;
    if (left + window.width > workRight)
        left = owner.left - window.width;
    // Neither side has room: against the edge of the side with more, so
    // that it covers as little of the owner as it can.
    if (left < workArea.left)
        left = workRight - ownerRight >= owner.left - workArea.left ? workRight - window.width
                                                                    : workArea.left;
    left = std::max(left, workArea.left);
    const int top = std::max(workArea.top, std::min(owner.top, workBottom - window.height));
    return {left, top, window.width, window.height};
}

} // namespace tapdeck
