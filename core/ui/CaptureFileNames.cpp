#include "core/ui/CaptureFileNames.h"

#include "core/text/CaseFolding.h"

#include <algorithm>
#include <set>
#include <string>

namespace tapdeck {

namespace {

constexpr TextView kForbidden = u"\\/:*?\"<>|";

bool fitsAFileName(char16_t unit) {
    return unit >= 0x20 && unit != 0x7F && kForbidden.find(unit) == TextView::npos;
}

// Windows takes names that fold alike for one file.
Text foldedCase(TextView name) {
    return simpleCaseFolded(name);
}

} // namespace

std::vector<Text> captureFileNames(std::span<const Text> serials) {
    std::vector<Text> names;
    std::set<Text> taken;
    for (const Text& serial : serials) {
        Text stem = u"screen_";
        for (const char16_t unit : serial)
            stem += fitsAFileName(unit) ? unit : u'_';
        Text name = stem + u".bmp";
        for (int copy = 2; taken.contains(foldedCase(name)); ++copy)
            name = stem + u"_" + fromAscii(std::to_string(copy)) + u".bmp";
        taken.insert(foldedCase(name));
        names.push_back(std::move(name));
    }
    return names;
}

} // namespace tapdeck
