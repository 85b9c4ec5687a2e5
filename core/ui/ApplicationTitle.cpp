#include "core/ui/ApplicationTitle.h"

#include <algorithm>

namespace tapdeck {

Text applicationTitle(TextView executablePath) {
    const std::size_t slash = executablePath.find_last_of(u"/\\");
    TextView name = slash == TextView::npos ? executablePath : executablePath.substr(slash + 1);
    constexpr TextView extension = u".exe";
    if (name.size() > extension.size()) {
        const TextView tail = name.substr(name.size() - extension.size());
        const bool isExe =
            std::equal(tail.begin(), tail.end(), extension.begin(), [](char16_t a, char16_t b) {
                return (a >= u'A' && a <= u'Z' ? a + 32 : a) == b;
            });
        if (isExe)
            name.remove_suffix(extension.size());
    }
    return Text(name);
}

} // namespace tapdeck
