#pragma once
// The screen window: a captured or live screen with a row of controls over
// it and a status line under it. What the user does there reaches the core
// through ScreenEvents (core/ui/ScreenEvents.h), at once, also while another
// action waits for adb, so that the core can drop it instead of running it
// late.

#include "core/preview/PreviewGeometry.h"
#include "core/text/Text.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tapdeck {

// One frame of a live screen: pixels as 0xFFRRGGBB, rows packed top first
// (what core/live/RawFrame.h makes of adb's raw frames), or, for devices
// whose raw frames are not understood, the PNG the platform decodes.
struct LiveFrame {
    PixelSize size;
    std::shared_ptr<const std::vector<std::uint32_t>> pixels;
    std::shared_ptr<const std::string> png;
};

class ScreenPreview {
public:
    virtual ~ScreenPreview() = default;
    // Opens the window beside the main window, or brings it back, showing the
    // image file under that title, fitted again to the image's own aspect.
    // Only a regular file is opened, and never in a way that can block; a
    // missing file shows nothingCapturedLine(), anything else that is no
    // image it can read shows unreadableImageLine(), in the image's place.
    virtual void show(TextView imageFile, TextView title) = 0;
    // A live frame in the image's place, under that title; the window is
    // refitted only when the frame's size differs from the last image's.
    // Once it is painted the backend calls ScreenEvents::frameShown (also
    // when the frame could not be decoded), so the next is asked for.
    virtual void showFrame(const LiveFrame& frame, TextView title) = 0;
    // The size of the image or frame shown; empty while none is.
    [[nodiscard]] virtual PixelSize imageSize() const = 0;
    // True while the window is on the screen.
    [[nodiscard]] virtual bool isOpen() const = 0;
    // Hides the window; show() brings it back.
    virtual void close() = 0;
    // A short notice in the status line (statusLine()'s notice) until the
    // pointer moves or the next show.
    virtual void tell(TextView notice) = 0;
    // How many instances the main window has selected, for the status line.
    virtual void setSelectedCount(std::size_t count) = 0;
    // The "실시간" toggle as the core has it, without a liveToggled event.
    virtual void setLive(bool live) = 0;
    // The live part of the status line ("12 fps"); empty when not live.
    virtual void setLiveStatus(TextView status) = 0;
    // What the macro controls show: "녹화" pressed while recording, "정지"
    // enabled while recording or playing.
    virtual void setMacroState(bool recording, bool playing) = 0;
    // The "반복" field's text.
    [[nodiscard]] virtual Text roundsText() const = 0;
    // The system's file dialogs for a macro file, opening in folder (the
    // working folder); nullopt when the user cancels.
    [[nodiscard]] virtual std::optional<Text> chooseMacroToSave(TextView folder,
                                                                TextView suggestedName) = 0;
    [[nodiscard]] virtual std::optional<Text> chooseMacroToOpen(TextView folder) = 0;
};

} // namespace tapdeck
