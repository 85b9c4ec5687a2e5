#include "core/text/LineBreaks.h"

namespace tapdeck {

namespace {

bool breaksALine(char16_t unit) {
    return unit == u' ' || unit == u'\t' || unit == u'\n' || unit == u'\r';
}

bool isTrailingSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

} // namespace

Text breakLongRuns(TextView text, std::size_t maxRun) {
    Text out;
    out.reserve(text.size() + (maxRun == 0 ? 0 : text.size() / maxRun));
    std::size_t run = 0;
    for (const char16_t unit : text) {
        if (breaksALine(unit)) {
            run = 0;
        } else if (maxRun > 0 && run >= maxRun && !isTrailingSurrogate(unit)) {
            // Never between the two halves of one character.
            out += u'\n';
            run = 0;
        }
        out += unit;
        if (!breaksALine(unit))
            ++run;
    }
    return out;
}

} // namespace tapdeck
