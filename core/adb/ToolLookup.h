#pragma once
// Where adb is looked for, one rule for every command on every system: the
// working folder's adb.exe (the layout Windows users know), adb.exe beside
// the program, adb on PATH, then platform-tools under ANDROID_HOME, under
// ANDROID_SDK_ROOT and in the SDK's usual place for the user. The first
// place that holds one is used.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tapdeck {

struct ToolSearch {
    std::filesystem::path programFolder; // empty when unknown
    // PATH's entries in order; relative ones are passed over, since they
    // would name the working folder again or depend on it.
    std::vector<std::filesystem::path> pathFolders;
    std::filesystem::path androidHome;    // ANDROID_HOME, empty when unset
    std::filesystem::path androidSdkRoot; // ANDROID_SDK_ROOT, empty when unset
    std::filesystem::path userSdk;        // the SDK's per-user place, empty when unknown
    std::string toolFileName;             // "adb.exe" on Windows, "adb" elsewhere
};

struct ToolPlace {
    std::filesystem::path file;
    // Put there by the user for this program (the working folder, beside
    // the program): one that cannot run is told, not passed over.
    bool chosen = false;
};

[[nodiscard]] std::vector<ToolPlace> toolPlaces(const ToolSearch& search);

// What stands at a place, as the system tells.
enum class ToolFile {
    Runnable,    // a program that can run
    NotRunnable, // something else: a folder, a file without the right to run, a broken link
    Absent,
};

struct FoundTool {
    std::filesystem::path file; // as toolPlaces names it
    bool runnable = true;       // false: the user's own choice, which cannot run
};

struct ToolLookupResult {
    std::optional<FoundTool> tool;               // nullopt when there is none
    std::vector<std::filesystem::path> searched; // the places looked at in vain, in order
};

// The adb to run: the first place that holds a runnable one, or a place the
// user chose that holds something which cannot run (told rather than passed
// over for another adb). look tells what stands at a place.
[[nodiscard]] ToolLookupResult
findTool(const ToolSearch& search,
         const std::function<ToolFile(const std::filesystem::path&)>& look);

} // namespace tapdeck
