#include "core/dialogs/Strings.h"

namespace tapdeck::strings {

Text format(TextView text, TextView argument) {
    Text out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'%' && i + 1 < text.size() && text[i + 1] == u'1') {
            out += argument;
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace tapdeck::strings
