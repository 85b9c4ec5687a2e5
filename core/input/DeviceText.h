#pragma once
// The 입력 field's text as the command line that types it on a device: the
// device's "input text", its argument quoted for the device's POSIX shell so
// that every character arrives as itself and none is read as shell syntax.

#include "core/text/Text.h"

#include <string>

namespace tapdeck {

enum class DeviceTextRefusal {
    None,
    Empty,     // nothing to send
    Untypable, // a character that "input text" cannot type
};

struct DeviceTextCommand {
    // For the device's shell, e.g. "input text 'a%sb'"; empty when refused.
    std::string command;
    DeviceTextRefusal refusal = DeviceTextRefusal::None;
    // With Untypable: each character that cannot be typed, once, in the
    // order they first appear (an unpaired surrogate as its own value).
    std::u32string untypable;
};

// Only printable ASCII (space to '~') can be typed; any other character
// (beyond ASCII, tab, line break, control) refuses the whole text, so that
// nothing is typed in part. "input text" turns "%s" into a space, so spaces
// go as "%s"; wherever the text's own '%' is followed by 's' or a space, the
// text is split there into several "input text" commands chained with "&&",
// so that the device never reads that '%' as the start of a space. Each
// argument is single-quoted, a quote inside as '\''.
[[nodiscard]] DeviceTextCommand deviceTextCommand(TextView text);

} // namespace tapdeck
