// Where the captured screen sits in the preview, and which image pixel lies
// under a point of it.

#include "core/preview/PreviewGeometry.h"

#include <gtest/gtest.h>

#include <optional>

namespace tapdeck {
namespace {

TEST(PreviewGeometry, ImageFillsTheAreaWithItsAspectBetweenBars) {
    struct Case {
        const char* name;
        PixelSize image;
        PixelSize area;
        PixelRect shown;
    };
    // With a 1080 × 2400 image in a 1000 × 600 area the height sets the scale, 600 / 2400 = 0.25,
    // so the image is 270 wide and each bar is (1000 − 270) / 2 = 365. For 7 × 3 in 10 × 10 the
    // scale is 10 / 7, and the height 3 × 10 / 7 ≈ 4.29 rounds to 4, placed at y 3. At scale 0.01
    // the 10000 × 1 line would round to no rows, yet one row is expected, at y 49. An empty image
    // or area gives an empty rect.
    const Case cases[] = {
        {"same aspect, smaller", {1080, 2400}, {540, 1200}, {0, 0, 540, 1200}},
        {"same aspect, larger", {108, 240}, {540, 1200}, {0, 0, 540, 1200}},
        {"tall image in a wide area", {1080, 2400}, {1000, 600}, {365, 0, 270, 600}},
        {"wide image in a tall area", {2400, 1080}, {600, 1000}, {0, 365, 600, 270}},
        {"odd sizes round to the nearest", {7, 3}, {10, 10}, {0, 3, 10, 4}},
        {"one pixel", {1, 1}, {3, 5}, {0, 1, 3, 3}},
        {"a line still shows", {10000, 1}, {100, 100}, {0, 49, 100, 1}},
        {"no image", {0, 0}, {100, 100}, {}},
        {"no area", {100, 100}, {0, 50}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fittedImageRect(c.image, c.area), c.shown);
    }
}

TEST(PreviewGeometry, PointMapsToTheImagePixelUnderItAndNeverPastTheImage) {
    struct Case {
        const char* name;
        PixelSize image;
        PixelSize area;
        PixelPoint point;
        std::optional<PixelPoint> pixel;
    };
    // The middle case expects 541, not 270 × 2 = 540, while the first shown pixel still gives 0
    // and the last, 539, reaches 1079. The letterboxed rows reuse the rect from the test above,
    // shown from x 365 to 634: x 364 and x 635 lie on a bar and give nothing. Points outside the
    // area, and an empty image, give nothing as well.
    const Case cases[] = {
        {"scaled down, first pixel", {1080, 2400}, {540, 1200}, {0, 0}, PixelPoint{0, 0}},
        {"scaled down, middle", {1080, 2400}, {540, 1200}, {270, 600}, PixelPoint{541, 1201}},
        {"scaled down, last pixel", {1080, 2400}, {540, 1200}, {539, 1199}, PixelPoint{1079, 2399}},
        {"scaled up, last pixel", {10, 20}, {100, 200}, {99, 199}, PixelPoint{9, 19}},
        {"scaled up, inside one image pixel", {10, 20}, {100, 200}, {19, 10}, PixelPoint{1, 1}},
        {"odd scale down, last pixel",
         {1080, 2400},
         {389, 864},
         {388, 863},
         PixelPoint{1079, 2399}},
        {"letterboxed, bar on the left", {1080, 2400}, {1000, 600}, {364, 300}, std::nullopt},
        {"letterboxed, first pixel past the bar",
         {1080, 2400},
         {1000, 600},
         {365, 0},
         PixelPoint{0, 0}},
        {"letterboxed, bar on the right", {1080, 2400}, {1000, 600}, {635, 300}, std::nullopt},
        {"letterboxed, last pixel before the bar",
         {1080, 2400},
         {1000, 600},
         {634, 599},
         PixelPoint{1079, 2399}},
        {"outside the area", {10, 10}, {10, 10}, {-1, 5}, std::nullopt},
        {"one past the area", {10, 10}, {10, 10}, {10, 5}, std::nullopt},
        {"no image", {0, 0}, {10, 10}, {5, 5}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(imagePixelAt(c.point, c.image, c.area), c.pixel);
    }
}

TEST(PreviewGeometry, HeldPointerLandsOnTheNearestImagePixel) {
    struct Case {
        const char* name;
        PixelSize image;
        PixelSize area;
        PixelPoint point;
        std::optional<PixelPoint> pixel;
    };
    // Unlike imagePixelAt, a point off the shown rect is pulled to the nearest image edge and not
    // dropped. x 100 lies over the left bar, which ends at 365, so it gives column 0, while y 599
    // is still the last row, 2399. Only an empty image or area gives nothing.
    const Case cases[] = {
        {"inside, as imagePixelAt", {1080, 2400}, {540, 1200}, {270, 600}, PixelPoint{541, 1201}},
        {"left of the area", {10, 10}, {10, 10}, {-50, 5}, PixelPoint{0, 5}},
        {"past the bottom right", {10, 10}, {10, 10}, {10, 900}, PixelPoint{9, 9}},
        {"above the top left", {10, 10}, {10, 10}, {-1, -1}, PixelPoint{0, 0}},
        {"over the left bar", {1080, 2400}, {1000, 600}, {100, 599}, PixelPoint{0, 2399}},
        {"over the right bar", {1080, 2400}, {1000, 600}, {900, 0}, PixelPoint{1079, 0}},
        {"scaled down, past the edge",
         {1080, 2400},
         {389, 864},
         {400, 900},
         PixelPoint{1079, 2399}},
        {"scaled up, past the edge", {10, 20}, {100, 200}, {150, -3}, PixelPoint{9, 0}},
        {"no image", {0, 0}, {10, 10}, {5, 5}, std::nullopt},
        {"no area", {10, 10}, {10, 0}, {5, 5}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(imagePixelClamped(c.point, c.image, c.area), c.pixel);
    }
}

// Walking every window pixel of a few odd scales never leaves the image and
// reaches both of its last pixels.
TEST(PreviewGeometry, EveryShownPixelMapsInsideTheImage) {
    // In the last pair the 3 × 3 image must fit a 2-row area, so most columns lie on bars;
    // imagePixelAt gives nothing there and the if skips them.
    const std::pair<PixelSize, PixelSize> scales[] = {
        {{1080, 2400}, {389, 864}}, {{7, 13}, {100, 61}}, {{3, 3}, {1000, 2}}};
    for (const auto& [image, area] : scales) {
        // It starts below every real coordinate, so the first mapped pixel replaces it. The check
        // after the walk then proves that column width − 1 and row height − 1 were both reached.
        PixelPoint largest{-1, -1};
        for (int y = 0; y < area.height; ++y)
            for (int x = 0; x < area.width; ++x)
                if (const auto pixel = imagePixelAt({x, y}, image, area)) {
                    // On failure ASSERT returns from the test, so a bad scale stops at its first
                    // stray pixel and does not report every pixel of the area.
                    ASSERT_GE(pixel->x, 0);
                    ASSERT_GE(pixel->y, 0);
                    ASSERT_LT(pixel->x, image.width);
                    ASSERT_LT(pixel->y, image.height);
                    largest = {std::max(largest.x, pixel->x), std::max(largest.y, pixel->y)};
                }
        EXPECT_EQ(largest, (PixelPoint{image.width - 1, image.height - 1}));
    }
}

TEST(PreviewGeometry, WindowOpensAtMostEightyPercentOfTheWorkArea) {
    struct Case {
        const char* name;
        PixelSize image;
        PixelSize workArea;
        PixelSize chrome;
        PixelSize view;
    };
    // 80% of 1920 × 1040 is 1536 × 832. Taking off the 16 × 64 chrome leaves 1520 × 768, where the
    // height sets the scale, 768 / 2400 = 0.32, and 1080 × 0.32 = 345.6 rounds to 346. The 320 ×
    // 480 image already fits and is not enlarged. With no image and no chrome, the view fills the
    // whole 80%.
    const Case cases[] = {
        {"a phone screen on a laptop", {1080, 2400}, {1920, 1040}, {16, 64}, {346, 768}},
        {"a small image keeps its size", {320, 480}, {1920, 1040}, {16, 64}, {320, 480}},
        {"a wide image is held by the width", {2400, 1080}, {1280, 1024}, {16, 64}, {1008, 454}},
        {"no image takes the room", {0, 0}, {1000, 1000}, {0, 0}, {800, 800}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(previewViewSize(c.image, c.workArea, c.chrome), c.view);
    }
}

TEST(PreviewGeometry, WindowOpensBesideItsOwnerInsideTheWorkArea) {
    const PixelRect work{0, 0, 1920, 1040};
    struct Case {
        const char* name;
        PixelRect owner;
        PixelSize window;
        PixelRect placed;
    };
    // The first owner ends at x 700, so the window starts there, level with the owner's top. When
    // neither side has 652 free, the side with more room wins and the window is pushed against
    // that edge: 1920 − 652 = 1268, or 0. A window that would run past the bottom is lifted to
    // 1040 − 800 = 240; one taller than the area starts at 0.
    const Case cases[] = {
        {"room on the right", {100, 50, 600, 400}, {400, 800}, {700, 50, 400, 800}},
        {"room on the left only", {1400, 50, 500, 400}, {400, 800}, {1000, 50, 400, 800}},
        {"room on neither side, more on the right",
         {500, 50, 900, 400},
         {652, 800},
         {1268, 50, 652, 800}},
        {"room on neither side, more on the left",
         {520, 50, 900, 400},
         {652, 800},
         {0, 50, 652, 800}},
        {"owner low on the screen", {100, 900, 600, 400}, {400, 800}, {700, 240, 400, 800}},
        {"window taller than the area", {100, 50, 600, 400}, {400, 1200}, {700, 0, 400, 1200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(previewPlacement(c.owner, c.window, work), c.placed);
    }
}

// The sizes either backend decodes: none past 20 000 a side or 64 Mpixel,
// and nothing empty.
TEST(PreviewGeometry, OnlySizesWithinTheLimitsAreDecoded) {
    // 8192 × 8192 is exactly 67 108 864 pixels and is accepted, while one more row is refused.
    // 20000 × 20000 is refused even though each side is at the limit.
    const std::pair<PixelSize, bool> cases[] = {
        {{1080, 2400}, true}, {{20000, 1}, true},   {{20001, 1}, false},
        {{1, 20001}, false},  {{8192, 8192}, true}, {{8192, 8193}, false},
        {{0, 100}, false},    {{100, -1}, false},   {{20000, 20000}, false},
    };
    for (const auto& [size, decodable] : cases) {
        // These cases have no name, so the trace shows the size itself.
        SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
        EXPECT_EQ(decodableImageSize(size), decodable);
    }
}

} // namespace
} // namespace tapdeck
