#pragma once
// A serial as the list, the clipboard and the boxes show it: control
// characters (a CR, a tab) written as \xHH so that no entry breaks a line.
// adb always gets the serial's own characters.

#include "core/text/Text.h"

namespace tapdeck {

[[nodiscard]] Text shownSerial(TextView serial);

} // namespace tapdeck
