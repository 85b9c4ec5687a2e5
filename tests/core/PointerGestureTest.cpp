// Pointer events on the screen image, as what goes to the devices, with the
// times given by the test.

#include "core/input/PointerGesture.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <variant>
#include <vector>

namespace tapdeck {

// Readable gestures in failure messages.
std::ostream& operator<<(std::ostream& out, PixelPoint p) {
    return out << '(' << p.x << ", " << p.y << ')';
}

namespace gesture {
void PrintTo(const Pick& g, std::ostream* out) {
    *out << "Pick" << g.point;
}
void PrintTo(const Tap& g, std::ostream* out) {
    *out << "Tap" << g.point;
}
void PrintTo(const Swipe& g, std::ostream* out) {
    *out << "Swipe" << g.from << "->" << g.to << ' ' << g.durationMs << "ms";
}
void PrintTo(const LongPress& g, std::ostream* out) {
    *out << "LongPress" << g.point << ' ' << g.durationMs << "ms";
}
void PrintTo(const Scroll& g, std::ostream* out) {
    *out << "Scroll" << g.from << "->" << g.to << ' ' << g.durationMs << "ms";
}
} // namespace gesture

namespace {

using gesture::LongPress;
using gesture::Pick;
using gesture::Scroll;
using gesture::Swipe;
using gesture::Tap;
using std::chrono::milliseconds;

constexpr PixelSize kScreen{1080, 2400};
constexpr milliseconds kDoubleClick{400};

GestureTime at(int ms) {
    return GestureTime{} + std::chrono::hours(1) + milliseconds(ms);
}

// One pointer event of a script.
struct Down {
    PixelPoint point;
    int ms;
};
struct Move {
    PixelPoint point;
};
struct Up {
    PixelPoint point;
    int ms;
};
struct Lost {};
using Event = std::variant<Down, Move, Up, Lost>;

// What the releases of a script give, in order.
std::vector<Gesture> play(const std::vector<Event>& events, double devicePixelsPerViewPixel) {
    PointerGesture pointer(kDoubleClick);
    pointer.setView({kScreen, devicePixelsPerViewPixel});
    std::vector<Gesture> sent;
    for (const Event& event : events) {
        if (const auto* down = std::get_if<Down>(&event)) {
            pointer.press(down->point, at(down->ms));
        } else if (const auto* move = std::get_if<Move>(&event)) {
            pointer.move(move->point);
        } else if (const auto* up = std::get_if<Up>(&event)) {
            if (const std::optional<Gesture> gesture = pointer.release(up->point, at(up->ms)))
                sent.push_back(*gesture);
        } else {
            pointer.cancel();
        }
    }
    return sent;
}

// At 2 device pixels a view pixel, a drag is more than 12 device pixels.
TEST(PointerGesture, PressesBecomeClicksDragsAndLongPresses) {
    const PixelPoint p{100, 100};
    struct Case {
        const char* name;
        std::vector<Event> events;
        std::vector<Gesture> sent;
    };
    const std::vector<Case> cases = {
        {"click", {Down{p, 0}, Up{p, 80}}, {Pick{p}}},
        {"click with a jitter", {Down{p, 0}, Move{{108, 105}}, Up{{108, 105}, 90}}, {Pick{p}}},
        {"double click taps the first click's point",
         {Down{p, 0}, Up{p, 80}, Down{{104, 100}, 250}, Up{{104, 100}, 320}},
         {Pick{p}, Tap{p}}},
        {"second press at the interval's end",
         {Down{p, 0}, Up{p, 80}, Down{p, 400}, Up{p, 450}},
         {Pick{p}, Tap{p}}},
        {"slow second click",
         {Down{p, 0}, Up{p, 80}, Down{p, 401}, Up{p, 450}},
         {Pick{p}, Pick{p}}},
        {"quick second click elsewhere",
         {Down{p, 0}, Up{p, 80}, Down{{100, 113}, 200}, Up{{100, 113}, 250}},
         {Pick{p}, Pick{{100, 113}}}},
        {"triple click",
         {Down{p, 0}, Up{p, 50}, Down{p, 100}, Up{p, 150}, Down{p, 200}, Up{p, 250}},
         {Pick{p}, Tap{p}, Pick{p}}},
        {"second click dragged",
         {Down{p, 0}, Up{p, 80}, Down{p, 200}, Up{{300, 100}, 400}},
         {Pick{p}, Swipe{p, {300, 100}, 200}}},
        {"second click held",
         {Down{p, 0}, Up{p, 80}, Down{p, 200}, Up{p, 800}},
         {Pick{p}, LongPress{p, 600}}},
        {"a quick click after a swipe is a first click",
         {Down{p, 0}, Up{{100, 400}, 100}, Down{{100, 400}, 150}, Up{{100, 400}, 200}},
         {Swipe{p, {100, 400}, 100}, Pick{{100, 400}}}},
        {"moved exactly the drag distance",
         {Down{p, 0}, Move{{112, 100}}, Up{{112, 100}, 100}},
         {Pick{p}}},
        {"moved just past the drag distance",
         {Down{p, 0}, Move{{112, 101}}, Up{{112, 101}, 100}},
         {Swipe{p, {112, 101}, 100}}},
        {"dragged away and back", {Down{p, 0}, Move{{300, 100}}, Up{p, 300}}, {Swipe{p, p, 300}}},
        {"swipe too quick", {Down{p, 0}, Up{{500, 900}, 10}}, {Swipe{p, {500, 900}, 50}}},
        {"swipe too slow", {Down{p, 0}, Up{{500, 900}, 9000}}, {Swipe{p, {500, 900}, 5000}}},
        {"held 499 ms", {Down{p, 0}, Up{p, 499}}, {Pick{p}}},
        {"held 500 ms", {Down{p, 0}, Up{p, 500}}, {LongPress{p, 500}}},
        {"held with a jitter",
         {Down{p, 0}, Move{{110, 94}}, Up{{110, 94}, 800}},
         {LongPress{p, 800}}},
        {"held too long", {Down{p, 0}, Up{p, 7000}}, {LongPress{p, 5000}}},
        {"press lost", {Down{p, 0}, Lost{}, Up{p, 80}}, {}},
        {"a lost press forgets the first click",
         {Down{p, 0}, Up{p, 80}, Lost{}, Down{p, 150}, Up{p, 200}},
         {Pick{p}, Pick{p}}},
        {"released off the screen", {Down{p, 0}, Up{{-20, 100}, 200}}, {}},
        {"released past the right edge", {Down{{1070, 5}, 0}, Up{{1080, 5}, 200}}, {}},
        {"pressed off the screen", {Down{{100, 2400}, 0}, Up{{100, 2399}, 80}}, {}},
        {"dragged off the screen and back",
         {Down{p, 0}, Move{{-50, 100}}, Up{{10, 100}, 300}},
         {Swipe{p, {10, 100}, 300}}},
        {"released with no press", {Up{p, 80}}, {}},
        {"a second press starts over",
         {Down{p, 0}, Down{{500, 500}, 600}, Up{{500, 500}, 650}},
         {Pick{{500, 500}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(play(c.events, 2.0), c.sent);
    }
}

// The drag distance is six view pixels, however many device pixels that is.
TEST(PointerGesture, DragDistanceFollowsTheViewScale) {
    const PixelPoint p{100, 100};
    const std::vector<Event> eightPixels{Down{p, 0}, Up{{108, 100}, 100}};
    const std::vector<Gesture> click{Pick{p}};
    const std::vector<Gesture> swipe{Swipe{p, {108, 100}, 100}};
    EXPECT_EQ(play(eightPixels, 2.0), click);
    EXPECT_EQ(play(eightPixels, 1.0), swipe);
    EXPECT_EQ(play(eightPixels, 0.5), swipe);
}

TEST(PointerGesture, NothingBeforeTheScreenIsKnown) {
    PointerGesture pointer(kDoubleClick);
    pointer.press({10, 10}, at(0));
    EXPECT_EQ(pointer.release({10, 10}, at(50)), std::nullopt);
    EXPECT_EQ(pointer.wheel(1, {10, 10}), std::nullopt);
}

// On a 2400-pixel-high screen a step is 300 pixels over 120 ms.
TEST(PointerGesture, WheelScrollsLikeAFingerAndStaysOnTheScreen) {
    struct Case {
        const char* name;
        int steps;
        PixelPoint point;
        std::optional<Gesture> sent;
    };
    const Case cases[] = {
        {"up: the finger moves down", 1, {540, 1200}, Scroll{{540, 1050}, {540, 1350}, 120}},
        {"down: the finger moves up", -1, {540, 1200}, Scroll{{540, 1350}, {540, 1050}, 120}},
        {"three steps", 3, {200, 1200}, Scroll{{200, 750}, {200, 1650}, 360}},
        {"up at the top", 1, {540, 10}, Scroll{{540, 0}, {540, 300}, 120}},
        {"down at the top", -1, {540, 10}, Scroll{{540, 300}, {540, 0}, 120}},
        {"up at the bottom", 1, {540, 2395}, Scroll{{540, 2099}, {540, 2399}, 120}},
        {"down at the bottom", -1, {540, 2399}, Scroll{{540, 2399}, {540, 2099}, 120}},
        {"many steps: the whole height", 20, {540, 1200}, Scroll{{540, 0}, {540, 2399}, 960}},
        {"many steps down", -1000, {540, 5}, Scroll{{540, 2399}, {540, 0}, 960}},
        {"no steps", 0, {540, 1200}, std::nullopt},
        {"off the screen", 1, {540, 2400}, std::nullopt},
    };
    PointerGesture pointer(kDoubleClick);
    pointer.setView({kScreen, 2.0});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pointer.wheel(c.steps, c.point), c.sent);
    }
}

} // namespace
} // namespace tapdeck
