#include "core/text/CaseFolding.h"

#include <algorithm>
#include <array>

namespace tapdeck {

namespace {

struct Folding {
    char16_t from;
    char16_t to;
};

constexpr Folding kFoldings[] = {
#include "core/text/CaseFoldingTable.inc"
};

char16_t folded(char16_t unit) {
    const auto found = std::lower_bound(
        std::begin(kFoldings), std::end(kFoldings), unit,
        [](const Folding& folding, char16_t value) { return folding.from < value; });
    return found != std::end(kFoldings) && found->from == unit ? found->to : unit;
}

} // namespace

Text simpleCaseFolded(TextView text) {
    Text out(text);
    for (char16_t& unit : out)
        unit = folded(unit);
    return out;
}

} // namespace tapdeck
