#pragma once
// The preview window's own texts: its title and the line under the image.

#include "core/preview/PreviewGeometry.h"
#include "core/text/Text.h"

#include <cstddef>
#include <optional>

namespace tapdeck {

// "<title> - 화면", and the instance's serial after it when several were
// captured at once.
[[nodiscard]] Text previewTitle(TextView applicationTitle, TextView serial = {});

struct PreviewStatus {
    std::optional<PixelPoint> pixel; // the image pixel under the pointer
    PixelSize image;                 // empty while no image is shown
    std::size_t selectedCount = 0;
    TextView liveStatus; // the live screen's frame rate, while it is live
    TextView notice;     // what the last click on the preview came to
};

// Under the image, parts joined by " · ": the pixel under the pointer with the
// image's size (or, with the pointer elsewhere, what a click does), how many
// instances are selected when there are several, the live frame rate, and
// the notice.
[[nodiscard]] Text statusLine(const PreviewStatus& status);

// In the image's place when the file is no image it can read.
[[nodiscard]] Text unreadableImageLine(TextView imageFile);
// In the image's place when the file is not there.
[[nodiscard]] Text nothingCapturedLine();

} // namespace tapdeck
