#include "core/adb/WindowsQuoting.h"

namespace tapdeck {

Text quoteArgument(TextView text) {
    // An empty argument needs its quotes to survive as an argument at all.
    const bool needsQuotes = text.empty() || text.find_first_of(u" \t\"") != TextView::npos;
    if (!needsQuotes)
        return Text(text);
    Text quoted = u"\"";
    std::size_t backslashes = 0;
    for (const char16_t c : text) {
        if (c == u'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are literal unless a quote follows them.
        quoted.append(c == u'"' ? backslashes * 2 + 1 : backslashes, u'\\');
        quoted += c;
        backslashes = 0;
    }
    // The closing quote must not be escaped by trailing backslashes.
    quoted.append(backslashes * 2, u'\\');
    quoted += u'"';
    return quoted;
}

Text joinCommandLine(const std::vector<Text>& arguments) {
    Text line;
    for (const Text& argument : arguments) {
        if (!line.empty())
            line += u' ';
        line += quoteArgument(argument);
    }
    return line;
}

} // namespace tapdeck
