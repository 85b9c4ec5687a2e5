#include "core/adb/ToolLookup.h"

#include "core/adb/AdbCommand.h"

namespace tapdeck {

std::vector<ToolPlace> toolPlaces(const ToolSearch& search) {
    const std::filesystem::path chosenName{std::u16string(kToolName)};
    std::vector<ToolPlace> places{{std::filesystem::path(".") / chosenName, true}};
    if (!search.programFolder.empty())
        places.push_back({search.programFolder / chosenName, true});
    for (const std::filesystem::path& folder : search.pathFolders) {
        if (folder.is_absolute())
            places.push_back({folder / search.toolFileName, false});
    }
    for (const std::filesystem::path* sdk :
         {&search.androidHome, &search.androidSdkRoot, &search.userSdk}) {
        if (!sdk->empty())
            places.push_back({*sdk / "platform-tools" / search.toolFileName, false});
    }
    return places;
}

ToolLookupResult findTool(const ToolSearch& search,
                          const std::function<ToolFile(const std::filesystem::path&)>& look) {
    ToolLookupResult result;
    for (const ToolPlace& place : toolPlaces(search)) {
        const ToolFile file = look(place.file);
        if (file == ToolFile::Runnable || (file == ToolFile::NotRunnable && place.chosen)) {
            result.tool = FoundTool{place.file, file == ToolFile::Runnable};
            return result;
        }
        result.searched.push_back(place.file);
    }
    return result;
}

} // namespace tapdeck
