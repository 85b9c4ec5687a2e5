// The order in which adb is looked for, the same on every system.

#include "core/adb/ToolLookup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tapdeck {
namespace {

namespace fs = std::filesystem;
using Places = std::vector<std::pair<fs::path, bool>>;

Places placesOf(const ToolSearch& search) {
    Places places;
    for (const ToolPlace& place : toolPlaces(search))
        places.emplace_back(place.file, place.chosen);
    return places;
}

// An absolute folder on this system (a drive letter on Windows).
const fs::path kRoot = fs::temp_directory_path().root_path();

TEST(ToolLookup, WorkingFolderThenBesideTheProgramThenPathThenTheSdks) {
    ToolSearch search;
    search.programFolder = kRoot / "opt" / "tapdeck";
    search.pathFolders = {kRoot / "usr" / "local" / "bin", "relative/bin", "", ".",
                          kRoot / "usr" / "bin"};
    search.androidHome = kRoot / "sdk" / "home";
    search.androidSdkRoot = kRoot / "sdk" / "root";
    search.userSdk = kRoot / "home" / "me" / "Android" / "Sdk";
    search.toolFileName = "adb";
    EXPECT_EQ(
        placesOf(search),
        (Places{{fs::path(".") / "adb.exe", true},
                {kRoot / "opt" / "tapdeck" / "adb.exe", true},
                {kRoot / "usr" / "local" / "bin" / "adb", false},
                {kRoot / "usr" / "bin" / "adb", false},
                {kRoot / "sdk" / "home" / "platform-tools" / "adb", false},
                {kRoot / "sdk" / "root" / "platform-tools" / "adb", false},
                {kRoot / "home" / "me" / "Android" / "Sdk" / "platform-tools" / "adb", false}}));
}

TEST(ToolLookup, UnsetPlacesAreLeftOut) {
    ToolSearch search;
    search.toolFileName = "adb.exe";
    EXPECT_EQ(placesOf(search), (Places{{fs::path(".") / "adb.exe", true}}));
    search.androidSdkRoot = kRoot / "sdk";
    EXPECT_EQ(placesOf(search), (Places{{fs::path(".") / "adb.exe", true},
                                        {kRoot / "sdk" / "platform-tools" / "adb.exe", false}}));
}

} // namespace
} // namespace tapdeck
