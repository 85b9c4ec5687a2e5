// A point carried from the shown screen to another instance's, and the size
// an instance's input follows.

#include "core/input/ScreenScaling.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string_view>

namespace tapdeck {
namespace {

TEST(ScreenScaling, PointKeepsItsPlaceOnEveryScreen) {
    struct Case {
        const char* name;
        PixelPoint point;
        PixelSize from;
        PixelSize to;
        PixelPoint scaled;
    };
    // Each side scales by target / source. 719 × 1440 / 720 is exactly 1438, and 1079 × 720 / 1080
    // ≈ 719.3 rounds to 719. A point off the source, such as (−5, 3000), ends on the target's edge
    // at (0, 1599). A size of zero on either side returns the point untouched, and so do equal
    // sizes. At INT_MAX, 1 × INT_MAX / 2 = 1073741823.5 rounds up to 1073741824.
    const Case cases[] = {
        {"same size", {540, 1200}, {1080, 2400}, {1080, 2400}, {540, 1200}},
        {"centre, smaller", {540, 1200}, {1080, 2400}, {720, 1600}, {360, 800}},
        {"last pixel, smaller", {1079, 2399}, {1080, 2400}, {720, 1600}, {719, 1599}},
        {"last pixel, larger", {719, 1279}, {720, 1280}, {1440, 2560}, {1438, 2558}},
        {"origin", {0, 0}, {1080, 2400}, {480, 800}, {0, 0}},
        // 1 * 6 / 4 = 1.5 and 3 * 6 / 4 = 4.5; 1 * 3 / 4 = 0.75 and 2 * 5 / 4 = 2.5.
        {"halves round up", {1, 3}, {4, 4}, {6, 6}, {2, 5}},
        {"below a half rounds down", {1, 1}, {3, 3}, {4, 4}, {1, 1}},
        {"different aspect", {100, 100}, {200, 400}, {400, 200}, {200, 50}},
        // 9 * 3 / 10 = 2.7 would round to 3, one past the last pixel.
        {"held inside a much smaller screen", {9, 9}, {10, 10}, {3, 3}, {2, 2}},
        {"off the source screen, held to its edge",
         {-5, 3000},
         {1080, 2400},
         {720, 1600},
         {0, 1599}},
        {"no overflow at the largest sizes",
         {1, 1},
         {2, 2},
         {INT_MAX, INT_MAX},
         {1073741824, 1073741824}},
        {"unknown source size", {540, 1200}, {0, 0}, {720, 1600}, {540, 1200}},
        {"unknown target size", {540, 1200}, {1080, 2400}, {720, 0}, {540, 1200}},
        {"same size keeps even an outside point", {-1, 5000}, {10, 10}, {10, 10}, {-1, 5000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(scaledPoint(c.point, c.from, c.to), c.scaled);
    }
}

TEST(ScreenScaling, WmSizeGivesTheSizeInputFollows) {
    struct Case {
        const char* name;
        std::string_view output;
        std::optional<PixelSize> size;
    };
    // A valid Override size wins whichever line comes first, but it is not enough without a
    // Physical size line. Each size must be two plain positive numbers joined by "x" with nothing
    // after them. A damaged override, or a repeated Physical line, rejects the whole output
    // instead of falling back to one of the sizes.
    const Case cases[] = {
        {"physical", "Physical size: 1080x2400\n", PixelSize{1080, 2400}},
        {"override wins", "Physical size: 1080x2400\nOverride size: 720x1280\n",
         PixelSize{720, 1280}},
        {"override first", "Override size: 720x1280\nPhysical size: 1080x2400\n",
         PixelSize{720, 1280}},
        {"CR LF, no last newline", "Physical size: 1440x3120\r\nOverride size: 1080x2340",
         PixelSize{1080, 2340}},
        {"a warning mixed in", "WARNING: linker: unused DT entry\nPhysical size: 480x800\n",
         PixelSize{480, 800}},
        {"nothing", "", std::nullopt},
        {"an error", "Error: Could not access the Window Manager. Is the system running?\n",
         std::nullopt},
        {"override alone", "Override size: 720x1280\n", std::nullopt},
        {"zero side", "Physical size: 0x2400\n", std::nullopt},
        {"absurd side", "Physical size: 99999x2400\n", std::nullopt},
        {"too many digits", "Physical size: 0000001080x2400\n", std::nullopt},
        {"sign", "Physical size: -1080x2400\n", std::nullopt},
        {"spaced", "Physical size: 1080 x 2400\n", std::nullopt},
        {"half a size", "Physical size: 1080x\n", std::nullopt},
        {"three sides", "Physical size: 1080x2400x3\n", std::nullopt},
        {"words after", "Physical size: 1080x2400 dp\n", std::nullopt},
        {"damaged override", "Physical size: 1080x2400\nOverride size: big\n", std::nullopt},
        {"twice", "Physical size: 1080x2400\nPhysical size: 720x1280\n", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parseWmSize(c.output), c.size);
    }
}

} // namespace
} // namespace tapdeck
