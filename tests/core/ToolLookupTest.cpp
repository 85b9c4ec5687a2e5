// The order in which adb is looked for, and which place wins, the same on
// every system.

#include "core/adb/ToolLookup.h"

#include <gtest/gtest.h>

#include <map>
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

// The first place that holds a runnable adb wins. Something that cannot run
// is the user's choice where they put it (the working folder, beside the
// program) and is told; elsewhere it is passed over. With none, every place
// looked at is named, in order.
TEST(ToolLookup, FirstRunnableOrChosenPlaceWins) {
    ToolSearch search;
    search.programFolder = kRoot / "prog";
    search.pathFolders = {kRoot / "bin"};
    search.androidHome = kRoot / "sdk";
    search.toolFileName = "adb";
    const fs::path here = fs::path(".") / "adb.exe";
    const fs::path beside = kRoot / "prog" / "adb.exe";
    const fs::path onPath = kRoot / "bin" / "adb";
    const fs::path inSdk = kRoot / "sdk" / "platform-tools" / "adb";
    struct Case {
        const char* name;
        std::map<fs::path, ToolFile> files; // absent where not named
        std::optional<FoundTool> found;
        std::vector<fs::path> searched = {};
    };
    const Case cases[] = {
        {"here", {{here, ToolFile::Runnable}, {onPath, ToolFile::Runnable}}, FoundTool{here, true}},
        {"beside the program before PATH",
         {{beside, ToolFile::Runnable}, {onPath, ToolFile::Runnable}},
         FoundTool{beside, true},
         {here}},
        {"here but cannot run: told",
         {{here, ToolFile::NotRunnable}, {beside, ToolFile::Runnable}},
         FoundTool{here, false}},
        {"beside but cannot run: told",
         {{beside, ToolFile::NotRunnable}, {onPath, ToolFile::Runnable}},
         FoundTool{beside, false},
         {here}},
        {"on PATH but cannot run: passed over",
         {{onPath, ToolFile::NotRunnable}, {inSdk, ToolFile::Runnable}},
         FoundTool{inSdk, true},
         {here, beside, onPath}},
        {"none that runs",
         {{inSdk, ToolFile::NotRunnable}},
         std::nullopt,
         {here, beside, onPath, inSdk}},
        {"none at all", {}, std::nullopt, {here, beside, onPath, inSdk}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<fs::path> looked;

        const ToolLookupResult result = findTool(search, [&](const fs::path& file) {
            looked.push_back(file);
            const auto at = c.files.find(file);
            return at == c.files.end() ? ToolFile::Absent : at->second;
        });

        ASSERT_EQ(result.tool.has_value(), c.found.has_value());
        if (c.found) {
            EXPECT_EQ(result.tool->file, c.found->file);
            EXPECT_EQ(result.tool->runnable, c.found->runnable);
        }
        EXPECT_EQ(result.searched, c.searched);
        // Nothing past the winner is looked at.
        std::vector<fs::path> expectedLooks = c.searched;
        if (c.found)
            expectedLooks.push_back(c.found->file);
        EXPECT_EQ(looked, expectedLooks);
    }
}

} // namespace
} // namespace tapdeck
