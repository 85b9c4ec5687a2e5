#include "core/dialogs/Strings.h"

namespace tapdeck::strings {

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

} // namespace tapdeck::strings
