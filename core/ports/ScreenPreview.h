#pragma once
// The preview window that shows a captured screen. Where the user points in
// it comes back as the main dialog's previewPicked and previewTapped.

#include "core/text/Text.h"

namespace tapdeck {

class ScreenPreview {
public:
    virtual ~ScreenPreview() = default;
    // Opens the window beside the main window, or brings it back, showing the
    // image file under that title; a file that is no image shows a line that
    // says so in the image's place.
    virtual void show(TextView imageFile, TextView title) = 0;
};

} // namespace tapdeck
