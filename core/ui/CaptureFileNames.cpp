#include "core/ui/CaptureFileNames.h"

#include <algorithm>
#include <set>
#include <string>

namespace tapdeck {

namespace {

constexpr TextView kForbidden = u"\\/:*?\"<>|";

bool fitsAFileName(char16_t unit) {
    return unit >= 0x20 && unit != 0x7F && kForbidden.find(unit) == TextView::npos;
}

Text foldedCase(TextView name) {
    Text folded(name);
    for (char16_t& unit : folded)
        if (unit >= u'A' && unit <= u'Z')
            unit = static_cast<char16_t>(unit - u'A' + u'a');
    return folded;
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
