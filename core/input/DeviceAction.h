#pragma once
// What the screen window and a macro send to an instance: a tap, a swipe, a
// long press, a key or a text. Points are pixels of one instance's screen;
// sent to another, they are scaled to its size first (core/input/ScreenScaling.h).

#include "core/preview/PreviewGeometry.h"
#include "core/text/Text.h"

#include <chrono>
#include <variant>

namespace tapdeck {

struct TapAction {
    PixelPoint at;
    friend bool operator==(const TapAction&, const TapAction&) = default;
};

struct SwipeAction {
    PixelPoint from;
    PixelPoint to;
    std::chrono::milliseconds duration{};
    friend bool operator==(const SwipeAction&, const SwipeAction&) = default;
};

struct LongPressAction {
    PixelPoint at;
    std::chrono::milliseconds duration{};
    friend bool operator==(const LongPressAction&, const LongPressAction&) = default;
};

struct KeyAction {
    int code = 0;
    friend bool operator==(const KeyAction&, const KeyAction&) = default;
};

// Typed into the focused field.
struct TextAction {
    Text text;
    friend bool operator==(const TextAction&, const TextAction&) = default;
};

using DeviceAction = std::variant<TapAction, SwipeAction, LongPressAction, KeyAction, TextAction>;

} // namespace tapdeck
