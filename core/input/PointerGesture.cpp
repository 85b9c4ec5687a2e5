/*
 * Turns a pointer's press, moves and release into one gesture. press records a Press, and it takes
 * over the point of the last Pick when it comes soon enough and close enough to it. move marks the
 * press as dragged once it passes the drag distance. release chooses, in this order, Swipe,
 * LongPress, Tap or Pick. Only a Pick leaves m_lastClick set, and every press empties it. wheel
 * works apart from presses.
 */
#include "core/input/PointerGesture.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace tapdeck {

PointerGesture::PointerGesture(std::chrono::milliseconds doubleClickInterval)
    : m_doubleClickInterval(doubleClickInterval) {}

void PointerGesture::setView(GestureView view) {
    m_view = view;
}

bool PointerGesture::onScreen(PixelPoint point) const {
    return point.x >= 0 && point.y >= 0 && point.x < m_view.screen.width &&
           point.y < m_view.screen.height;
}

bool PointerGesture::beyondDrag(PixelPoint from, PixelPoint to) const {
    // Example: 6 view pixels at 2.0 device pixels each give 12 device pixels. Squares are
    // compared, so no root is taken.
    const double limit = kDragViewPixels * m_view.devicePixelsPerViewPixel;
    const double dx = double(to.x) - from.x;
    const double dy = double(to.y) - from.y;
    return dx * dx + dy * dy > limit * limit;
}

void PointerGesture::press(PixelPoint point, GestureTime time) {
    m_press.reset();
    std::optional<Click> first;
    // Swapping empties m_lastClick in every case, so a press off the screen also forgets the pick.
    first.swap(m_lastClick);
    if (!onScreen(point))
        return;
    Press pressed{point, time, false, std::nullopt};
    // Measured from the first press to this press.
    if (first && time - first->time <= m_doubleClickInterval && !beyondDrag(first->point, point))
        pressed.doubleClickOf = first->point;
    m_press = pressed;
}

void PointerGesture::move(PixelPoint point) {
    if (m_press && !m_press->dragged && beyondDrag(m_press->point, point))
        m_press->dragged = true;
}

std::optional<Gesture> PointerGesture::release(PixelPoint point, GestureTime time) {
    if (!m_press)
        return std::nullopt;
    // The release point counts as a move, so a release far from the press is a drag even with no
    // move events in between.
    move(point);
    const Press pressed = *m_press;
    m_press.reset();
    if (!onScreen(point))
        return std::nullopt;
    // A release stamped before its press counts as held for 0 ms.
    const auto held =
        std::max(std::chrono::milliseconds{0},
                 std::chrono::duration_cast<std::chrono::milliseconds>(time - pressed.time));
    // Example: a drag of 20 ms goes as 50 ms, and a hold of 9000 ms goes as 5000 ms.
    const auto heldMs = [&held](int shortest) {
        return static_cast<int>(std::clamp<std::int64_t>(held.count(), shortest, kLongestHoldMs));
    };
    if (pressed.dragged)
        return gesture::Swipe{pressed.point, point, heldMs(kShortestSwipeMs)};
    // A drag wins over a long hold, and a double click held 500 ms or longer is a long press
    // rather than a Tap.
    if (held >= kLongPressTime)
        return gesture::LongPress{pressed.point, heldMs(0)};
    // The Tap goes to the first click's point. No Click is kept, so a third click starts over.
    if (pressed.doubleClickOf)
        return gesture::Tap{*pressed.doubleClickOf};
    m_lastClick = Click{pressed.point, pressed.time};
    return gesture::Pick{pressed.point};
}

void PointerGesture::cancel() {
    m_press.reset();
    m_lastClick.reset();
}

std::optional<Gesture> PointerGesture::wheel(int steps, PixelPoint point) const {
    if (steps == 0 || !onScreen(point))
        return std::nullopt;
    const int height = m_view.screen.height;
    // Example: height 2400, steps 3 and y 100 give distance 900, from -350 and to 550. The shift
    // is then 350, giving 0 to 900 over 360 ms. Steps of 20 are clamped to 8.
    const int notches = std::abs(std::clamp(steps, -kScrollStepsPerScreen, kScrollStepsPerScreen));
    // With 8 notches the distance would be 2400, so it is capped at 2399 to keep both ends on the
    // screen.
    const int distance = std::min(
        static_cast<int>(std::int64_t{notches} * height / kScrollStepsPerScreen), height - 1);
    // Scrolling up shows what is above, which a finger does by moving down.
    const int down = steps > 0 ? 1 : -1;
    int from = point.y - down * (distance / 2);
    int to = from + down * distance;
    // Moved as a whole, so that a step near an edge scrolls as far as any.
    const int shift =
        std::max(0, -std::min(from, to)) - std::max(0, std::max(from, to) - (height - 1));
    from += shift;
    to += shift;
    return gesture::Scroll{{point.x, from}, {point.x, to}, notches * kScrollStepMs};
}

} // namespace tapdeck
