#pragma once
// What the user does in the screen window, handed to the core by the backend
// on the window's thread as it happens: nothing here waits for adb.

#include "core/input/DeviceKey.h"
#include "core/preview/PreviewGeometry.h"
#include "core/text/Text.h"

#include <chrono>

namespace tapdeck {

class ScreenEvents {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~ScreenEvents() = default;

    // The left button went down over the image (not over the bars beside
    // it): pixel is the image's own pixel under the pointer, image the shown
    // image's size, imagePixelsPerViewPixel how many image pixels one pixel
    // of the window spans. at is when the backend saw the event.
    virtual void pointerPressed(PixelPoint pixel, PixelSize image, double imagePixelsPerViewPixel,
                                TimePoint at) = 0;
    // While pressed: the pointer moved or was let go, kept inside the image
    // (a point past its edge lands on the edge).
    virtual void pointerMoved(PixelPoint pixel, TimePoint at) = 0;
    virtual void pointerReleased(PixelPoint pixel, TimePoint at) = 0;
    // The press ended without a release (the window lost the pointer).
    virtual void pointerCancelled() = 0;
    // The wheel over the image: steps > 0 turned away from the user (the
    // page scrolls up), in whole notches.
    virtual void wheelTurned(int steps, PixelPoint pixel, PixelSize image, TimePoint at) = 0;

    // The "실시간" toggle, turned by the user.
    virtual void liveToggled(bool live) = 0;
    // "뒤로", "홈", "최근 앱".
    virtual void keyClicked(DeviceKey key) = 0;
    // "보내기" (or Enter in "입력") with the field's text.
    virtual void textSent(TextView text) = 0;
    // "녹화", "정지", "재생"; Esc in the screen window is "정지", which puts
    // the window away when nothing is recorded or played.
    virtual void recordClicked() = 0;
    virtual void stopClicked() = 0;
    virtual void playClicked() = 0;

    // The window came on the screen (shown, restored), or left it (hidden,
    // closed, minimised): frames are asked for only while it is on it.
    virtual void onScreenChanged(bool onScreen) = 0;
    // The frame last handed to showFrame has been painted (or could not be).
    virtual void frameShown() = 0;
};

} // namespace tapdeck
