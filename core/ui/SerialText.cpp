#include "core/ui/SerialText.h"

namespace tapdeck {

namespace {

bool isControl(char16_t unit) {
    return unit < 0x20 || (unit >= 0x7F && unit < 0xA0) || unit == 0x2028 || unit == 0x2029;
}

} // namespace

Text shownSerial(TextView serial) {
    static constexpr char16_t kHex[] = u"0123456789abcdef";
    Text shown;
    shown.reserve(serial.size());
    for (const char16_t unit : serial) {
        if (!isControl(unit)) {
            shown += unit;
            continue;
        }
        shown += u"\\x";
        if (unit > 0xFF) {
            shown += kHex[(unit >> 12) & 0xF];
            shown += kHex[(unit >> 8) & 0xF];
        }
        shown += kHex[(unit >> 4) & 0xF];
        shown += kHex[unit & 0xF];
    }
    return shown;
}

} // namespace tapdeck
