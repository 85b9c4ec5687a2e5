/*
 * Builds the device shell line for a text. The text is decoded from UTF-16 to code points. Any
 * character outside printable ASCII refuses the whole text. Spaces become "%s", and the text is
 * split wherever its own '%' would otherwise read as the start of "%s". Each piece is then
 * single-quoted under its own "input text", and the pieces are chained with "&&".
 */
#include "core/input/DeviceText.h"

#include <vector>

namespace tapdeck {

namespace {

constexpr std::string_view kCommand = "input text ";
constexpr std::string_view kChain = " && ";

// A high surrogate followed by a low one makes one code point; e.g. D83D DE00 gives U+1F600. An
// unpaired surrogate passes on as its own value, so it is reported as untypable.
std::u32string codePoints(TextView text) {
    std::u32string points;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t unit = text[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            points += 0x10000 + ((unit - 0xD800) << 10) + (char32_t{text[i + 1]} - 0xDC00);
            ++i;
        } else {
            points += unit;
        }
    }
    return points;
}

// Tab, line breaks and other controls lie below 0x20, so they are refused too.
bool typable(char32_t c) {
    return c >= 0x20 && c <= 0x7E;
}

// One argument in single quotes: inside them the shell takes every byte as it
// is, and a quote itself is closed, escaped and reopened.
void appendQuoted(std::string& out, std::string_view argument) {
    out += '\'';
    // Example: it's becomes 'it'\''s'.
    for (const char c : argument) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    out += '\'';
}

} // namespace

DeviceTextCommand deviceTextCommand(TextView text) {
    if (text.empty())
        return {{}, DeviceTextRefusal::Empty, {}};
    const std::u32string points = codePoints(text);
    std::u32string untypable;
    // Each character is kept once, in the order it first appears.
    for (const char32_t c : points)
        if (!typable(c) && untypable.find(c) == std::u32string::npos)
            untypable += c;
    if (!untypable.empty())
        return {{}, DeviceTextRefusal::Untypable, std::move(untypable)};

    // The arguments, as "input text" reads them ("%s" for a space).
    std::vector<std::string> arguments(1);
    // previous is the text's own last character, not what was appended, so an 's' after a space
    // never splits.
    char previous = '\0';
    for (const char32_t point : points) {
        const char c = static_cast<char>(point);
        // Example: "50%s off" gives the arguments "50%" and "s%soff".
        if (previous == '%' && (c == 's' || c == ' '))
            arguments.emplace_back();
        if (c == ' ')
            arguments.back() += "%s";
        else
            arguments.back() += c;
        previous = c;
    }

    // With "&&", a later piece runs only when the one before it succeeded.
    std::string command;
    for (const std::string& argument : arguments) {
        if (!command.empty())
            command += kChain;
        command += kCommand;
        appendQuoted(command, argument);
    }
    return {std::move(command), DeviceTextRefusal::None, {}};
}

} // namespace tapdeck
