#pragma once
// What the pointer does on the screen image, as what goes to the devices: a
// click picks the point for X and Y, a double click taps it, a drag swipes,
// a held press long-presses, the wheel scrolls. Times come from the caller,
// so no clock is read here.

#include "core/preview/PreviewGeometry.h"

#include <chrono>
#include <optional>
#include <variant>

namespace tapdeck {

using GestureTime = std::chrono::steady_clock::time_point;

namespace gesture {

// A plain click: the point goes into X and Y; nothing is sent.
struct Pick {
    PixelPoint point;
    friend bool operator==(const Pick&, const Pick&) = default;
};
// A double click: "input tap" at the point the first click picked.
struct Tap {
    PixelPoint point;
    friend bool operator==(const Tap&, const Tap&) = default;
};
// A drag: "input swipe" from the press to the release.
struct Swipe {
    PixelPoint from;
    PixelPoint to;
    int durationMs = 0;
    friend bool operator==(const Swipe&, const Swipe&) = default;
};
// A press held in place: "input swipe X Y X Y durationMs".
struct LongPress {
    PixelPoint point;
    int durationMs = 0;
    friend bool operator==(const LongPress&, const LongPress&) = default;
};
// The wheel: a short vertical "input swipe", as a finger scrolls.
struct Scroll {
    PixelPoint from;
    PixelPoint to;
    int durationMs = 0;
    friend bool operator==(const Scroll&, const Scroll&) = default;
};

} // namespace gesture

using Gesture =
    std::variant<gesture::Pick, gesture::Tap, gesture::Swipe, gesture::LongPress, gesture::Scroll>;

// A press that moves further than this many view pixels from where it began
// is a drag, whatever the view's scale.
inline constexpr int kDragViewPixels = 6;
// Held this long without dragging, a press is a long press.
inline constexpr std::chrono::milliseconds kLongPressTime{500};
// A swipe's time is kept between these; a long press's held time below the
// longest.
inline constexpr int kShortestSwipeMs = 50;
inline constexpr int kLongestHoldMs = 5000;
// One wheel step moves the finger an eighth of the screen's height in this
// time; eight steps at once at most (the whole height).
inline constexpr int kScrollStepMs = 120;
inline constexpr int kScrollStepsPerScreen = 8;

// What the image shows: the shown instance's screen in device pixels, and how
// many device pixels one view pixel covers (above 1 when the image is shown
// smaller than the screen).
struct GestureView {
    PixelSize screen;
    double devicePixelsPerViewPixel = 1.0;
};

// Follows one pointer over the image. Points are device pixels of the shown
// screen; a point off the screen (over the bars beside the image) may be given
// as it is: moves there count, a press or release there gives nothing. Before
// setView names a screen, nothing gives anything.
class PointerGesture {
public:
    // doubleClickInterval: the system's, from first press to second press.
    explicit PointerGesture(std::chrono::milliseconds doubleClickInterval);

    void setView(GestureView view);

    // A press while one is held starts over from the new one.
    void press(PixelPoint point, GestureTime time);
    void move(PixelPoint point);
    // What the press came to. A second click within the interval and within
    // the drag distance of a first that picked is a Tap, not another Pick.
    [[nodiscard]] std::optional<Gesture> release(PixelPoint point, GestureTime time);
    // The press was lost (the pointer grabbed away, the window hidden): it
    // gives nothing, and the next click is a first one.
    void cancel();

    // steps: the wheel's notches, positive away from the user (scrolling up,
    // which a finger does by moving down). A Scroll of |steps| eighths of the
    // screen's height centred on point, moved as a whole to stay on the
    // screen; nothing for no steps or a point off the screen.
    [[nodiscard]] std::optional<Gesture> wheel(int steps, PixelPoint point) const;

private:
    struct Press {
        PixelPoint point;
        GestureTime time;
        bool dragged = false;
        std::optional<PixelPoint> doubleClickOf; // the first click's point
    };
    struct Click {
        PixelPoint point;
        GestureTime time;
    };

    [[nodiscard]] bool onScreen(PixelPoint point) const;
    [[nodiscard]] bool beyondDrag(PixelPoint from, PixelPoint to) const;

    std::chrono::milliseconds m_doubleClickInterval;
    GestureView m_view;
    std::optional<Press> m_press;
    std::optional<Click> m_lastClick; // the last Pick, while a Tap may follow
};

} // namespace tapdeck
