// The adb commands as argument arrays.

#include "core/adb/AdbCommand.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace tapdeck {
namespace {

using Words = std::vector<Text>;

TEST(AdbCommand, ListingNamesNoDeviceAndTakesItsOutput) {
    const AdbCommand listing = listingCommand();
    EXPECT_EQ(listing.arguments, Words{u"devices"});
    EXPECT_TRUE(listing.takesOutput);
}

TEST(AdbCommand, TapTakesTheSerialWholeAndTheCoordinatesInDecimal) {
    struct Case {
        Text serial;
        std::int32_t x, y;
        Words arguments;
    };
    constexpr auto maxValue = std::numeric_limits<std::int32_t>::max();
    constexpr auto minValue = std::numeric_limits<std::int32_t>::min();
    const Case cases[] = {
        {u"emulator-5554",
         100,
         200,
         {u"-s", u"emulator-5554", u"shell", u"input", u"tap", u"100", u"200"}},
        {u"with blank", 0, -7, {u"-s", u"with blank", u"shell", u"input", u"tap", u"0", u"-7"}},
        {u"갤럭시",
         maxValue,
         minValue,
         {u"-s", u"갤럭시", u"shell", u"input", u"tap", u"2147483647", u"-2147483648"}},
    };
    for (const Case& c : cases) {
        const AdbCommand tap = tapCommand(c.serial, c.x, c.y);
        EXPECT_EQ(tap.arguments, c.arguments);
        EXPECT_FALSE(tap.takesOutput);
    }
}

TEST(AdbCommand, CaptureStepsAimAtTheDevicesFileAndTheLocalOne) {
    const Text serial = u"a \"b\"";
    EXPECT_EQ(screencapCommand(serial).arguments,
              (Words{u"-s", serial, u"shell", u"screencap", u"-p", u"/sdcard/screen.bmp"}));
    EXPECT_EQ(pullCommand(serial, u"screen.bmp").arguments,
              (Words{u"-s", serial, u"pull", u"/sdcard/screen.bmp", u"screen.bmp"}));
    EXPECT_EQ(removeCommand(serial).arguments,
              (Words{u"-s", serial, u"shell", u"rm", u"/sdcard/screen.bmp"}));
    for (const AdbCommand& step :
         {screencapCommand(serial), pullCommand(serial, u"screen.bmp"), removeCommand(serial)})
        EXPECT_FALSE(step.takesOutput);
}

} // namespace
} // namespace tapdeck
