#pragma once
// The preview window that shows a captured screen. Where the user points in
// it comes back as the main dialog's previewPicked and previewTapped; those
// reach the dialog at once, also while another action waits for adb, so that
// the dialog can drop them instead of running them late.

#include "core/text/Text.h"

#include <cstddef>

namespace tapdeck {

class ScreenPreview {
public:
    virtual ~ScreenPreview() = default;
    // Opens the window beside the main window, or brings it back, showing the
    // image file under that title, fitted again to the image's own aspect.
    // Only a regular file is opened, and never in a way that can block; a
    // missing file shows nothingCapturedLine(), anything else that is no
    // image it can read shows unreadableImageLine(), in the image's place.
    virtual void show(TextView imageFile, TextView title) = 0;
    // True while the window is on the screen.
    [[nodiscard]] virtual bool isOpen() const = 0;
    // Hides the window; show() brings it back.
    virtual void close() = 0;
    // A short notice in the status line (statusLine()'s notice) until the
    // pointer moves or the next show.
    virtual void tell(TextView notice) = 0;
    // How many instances the main window has selected, for the status line.
    virtual void setSelectedCount(std::size_t count) = 0;
};

} // namespace tapdeck
