#pragma once
// The preview window's own texts: its title and the line under the image.

#include "core/preview/PreviewGeometry.h"
#include "core/text/Text.h"

#include <optional>

namespace tapdeck {

// "<title> - 화면", and the instance's serial after it when several were
// captured at once.
[[nodiscard]] Text previewTitle(TextView applicationTitle, TextView serial = {});

// Under the image: the image pixel under the pointer with the image's size,
// or, with the pointer elsewhere, what a click does.
[[nodiscard]] Text pointerLine(std::optional<PixelPoint> pixel, PixelSize image);

// In the image's place when the file is missing or no image it can read.
[[nodiscard]] Text unreadableImageLine(TextView imageFile);

} // namespace tapdeck
