#include "core/dialogs/Strings.h"

namespace tapdeck::strings {

namespace {

// Characters that show nothing readable on their own in a message box.
bool invisible(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0xA0) || c == 0xAD || (c >= 0x300 && c <= 0x36F) ||
           c == 0x61C || c == 0x1680 || c == 0x180E || (c >= 0x2000 && c <= 0x200F) ||
           (c >= 0x2028 && c <= 0x202F) || (c >= 0x205F && c <= 0x206F) || c == 0x3000 ||
           c == 0x3164 || (c >= 0xD800 && c <= 0xDFFF) || (c >= 0xFE00 && c <= 0xFE0F) ||
           c == 0xFEFF || (c >= 0xFFF0 && c <= 0xFFFB) || (c & 0xFFFE) == 0xFFFE ||
           (c >= 0xE0000 && c <= 0xE01EF) || c > 0x10FFFF;
}

void appendShown(Text& out, char32_t c) {
    if (invisible(c)) {
        constexpr char16_t kDigits[] = u"0123456789ABCDEF";
        Text hex;
        for (char32_t rest = c; rest != 0 || hex.size() < 4; rest >>= 4)
            hex.insert(hex.begin(), kDigits[rest & 0xF]);
        out += u"U+" + hex;
    } else if (c >= 0x10000) {
        out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
        out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
        out += static_cast<char16_t>(c);
    }
}

} // namespace

Text format(TextView text, TextView argument) {
    return formatArguments(text, std::span<const TextView>(&argument, 1));
}

Text formatArguments(TextView text, std::span<const TextView> arguments) {
    Text out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'%' && i + 1 < text.size() && text[i + 1] >= u'1' && text[i + 1] <= u'9') {
            const auto index = static_cast<std::size_t>(text[i + 1] - u'1');
            if (index < arguments.size()) {
                out += arguments[index];
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

Text untypableTextMessage(std::u32string_view characters) {
    Text list;
    for (const char32_t c : characters) {
        if (!list.empty())
            list += u", ";
        appendShown(list, c);
    }
    return format(kTextUntypable, list);
}

} // namespace tapdeck::strings
