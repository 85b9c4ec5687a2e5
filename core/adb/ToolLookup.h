#pragma once
// Where adb is looked for, one rule for every command on every system: the
// working folder's adb.exe (the layout Windows users know), adb.exe beside
// the program, adb on PATH, then platform-tools under ANDROID_HOME, under
// ANDROID_SDK_ROOT and in the SDK's usual place for the user. The first
// place that holds one is used.

#include <filesystem>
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

} // namespace tapdeck
