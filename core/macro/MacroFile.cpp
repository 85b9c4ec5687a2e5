/*
 * Reads macro files line by line: an optional byte order mark is skipped, each line must be UTF-8,
 * is split into words up to a '#' comment, and must be either the single "screen WxH" header,
 * which has to come before any action, or one of the action names followed by its arguments.
 * LineReader checks an action's arguments against the header's screen size and keeps the first
 * fault, which parseMacro returns with its line number. formatMacro and formatMacroAction write
 * macros back in the same word syntax, and macroErrorText turns a fault into the user's text.
 */
#include "core/macro/MacroFile.h"

#include "core/dialogs/Strings.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <span>

namespace tapdeck {

namespace {

using std::chrono::milliseconds;

// The byte order mark some editors put before UTF-8 text; parseMacro drops it once, at the very
// start.
constexpr std::string_view kBom = "\xEF\xBB\xBF";

struct KeyName {
    std::string_view name;
    int code;
};
// Names accepted for key codes when reading; formatMacroAction writes these names in place of
// their numbers.
constexpr KeyName kKeyNames[] = {
    {"BACK", kBackKey}, {"HOME", kHomeKey}, {"APP_SWITCH", kAppSwitchKey}};

// A word of a line; a quoted one keeps its escapes until it is read as text.
struct Token {
    // A view into the line; for a quoted word, the bytes between the quotes.
    std::string_view bytes;
    bool quoted = false;
};

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The line's words up to a comment, or the quoting fault.
std::optional<MacroFault> splitTokens(std::string_view line, std::vector<Token>& tokens) {
    // Example: text "a \"b\"" # note gives the plain word text and the quoted word a \"b\" with
    // its escapes still in, and stops at the '#'.
    std::size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (isBlank(c)) {
            ++i;
            continue;
        }
        if (c == '#')
            break;
        if (c == '"') {
            std::size_t end = i + 1;
            bool closed = false;
            while (end < line.size()) {
                if (line[end] == '\\') {
                    // Whatever follows is kept for the reading to judge; a
                    // UTF-8 continuation byte is never a quote or backslash.
                    end += 2;
                    continue;
                }
                if (line[end] == '"') {
                    closed = true;
                    break;
                }
                ++end;
            }
            if (!closed)
                return MacroFault::BadQuoting;
            tokens.push_back({line.substr(i + 1, end - i - 1), true});
            i = end + 1;
            // The closing quote must be followed by a blank, a comment or the line's end: "ab"c is
            // refused.
            if (i < line.size() && !isBlank(line[i]) && line[i] != '#')
                return MacroFault::BadQuoting;
            continue;
        }
        const std::size_t start = i;
        while (i < line.size() && !isBlank(line[i]) && line[i] != '#') {
            // A quote inside a plain word, as in ab"c, is refused.
            if (line[i] == '"')
                return MacroFault::BadQuoting;
            ++i;
        }
        tokens.push_back({line.substr(start, i - start), false});
    }
    return std::nullopt;
}

// Plain decimal digits; leading zeros allowed. More significant digits than
// any bound needs read as the largest value, which every range refuses.
std::optional<std::int64_t> readNumber(std::string_view digits) {
    if (digits.empty())
        return std::nullopt;
    std::int64_t value = 0;
    int significant = 0;
    for (const char c : digits) {
        if (!isDigit(c))
            return std::nullopt;
        // Leading zeros add no digits: "007" reads as 7, "000" as 0.
        if (value == 0 && c == '0')
            continue;
        // Eighteen significant digits stay below 2^63, so value * 10 cannot overflow before this
        // cap.
        if (++significant > 18)
            value = std::numeric_limits<std::int64_t>::max();
        else
            value = value * 10 + (c - '0');
    }
    return value;
}

// An action's line read against the screen, or its fault.
class LineReader {
public:
    // Every value method returns a default once a fault is set, so a caller may read all of a
    // line's values and check failed once at the end.
    LineReader(std::span<const Token> arguments, PixelSize screen)
        : m_arguments(arguments), m_screen(screen) {}

    [[nodiscard]] bool failed() const { return m_failed; }
    [[nodiscard]] MacroFault fault() const { return m_fault; }
    // The first fault found stands.
    void fail(MacroFault fault) {
        if (!m_failed)
            m_fault = fault;
        m_failed = true;
    }

    // The argument count first, so that a short line is told as such before
    // any of its values.
    bool expect(std::size_t count) {
        if (m_arguments.size() < count)
            fail(MacroFault::MissingArgument);
        else if (m_arguments.size() > count)
            fail(MacroFault::ExtraArgument);
        return !m_failed;
    }

    PixelPoint point(std::size_t at) {
        const auto x = number(at);
        const auto y = number(at + 1);
        // Both coordinates must lie below the screen's sides: on a 1080-wide screen, 1079 is kept
        // and 1080 is OutsideScreen. Digits only, so no value is negative.
        if (!m_failed && (*x >= m_screen.width || *y >= m_screen.height))
            fail(MacroFault::OutsideScreen);
        return m_failed ? PixelPoint{} : PixelPoint{static_cast<int>(*x), static_cast<int>(*y)};
    }

    milliseconds duration(std::size_t at, milliseconds shortest, milliseconds longest) {
        const auto value = number(at);
        // Both bounds are inclusive.
        if (!m_failed && (*value < shortest.count() || *value > longest.count()))
            fail(MacroFault::DurationOutOfRange);
        return m_failed ? milliseconds{} : milliseconds{*value};
    }

    int key(std::size_t at) {
        const Token token = m_arguments[at];
        if (!token.quoted) {
            for (const KeyName& name : kKeyNames) {
                // Names match exactly, case included; a quoted word is never a key.
                if (token.bytes == name.name)
                    return name.code;
            }
            if (const auto code = readNumber(token.bytes); code && *code <= kMostKeyCode)
                return static_cast<int>(*code);
        }
        fail(MacroFault::UnknownKey);
        return 0;
    }

    Text text(std::size_t at) {
        const Token token = m_arguments[at];
        if (!token.quoted) {
            fail(MacroFault::BadQuoting);
            return {};
        }
        std::string bytes;
        for (std::size_t i = 0; i < token.bytes.size(); ++i) {
            char c = token.bytes[i];
            if (c == '\\') {
                c = token.bytes[++i]; // a closed quote never ends in a lone backslash
                if (c != '"' && c != '\\') {
                    fail(MacroFault::BadEscape);
                    return {};
                }
            } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                fail(MacroFault::ControlCharacter);
                return {};
            }
            bytes += c;
        }
        if (bytes.empty()) {
            fail(MacroFault::EmptyText);
            return {};
        }
        // The whole line was checked as UTF-8, and the escapes take out only
        // ASCII bytes.
        return decodeUtf8Lossy(bytes);
    }

private:
    std::optional<std::int64_t> number(std::size_t at) {
        if (m_failed)
            return std::nullopt;
        const Token token = m_arguments[at];
        // A quoted word is never a number, even with only digits inside.
        auto value = token.quoted ? std::nullopt : readNumber(token.bytes);
        if (!value)
            fail(MacroFault::NotANumber);
        return value;
    }

    std::span<const Token> m_arguments;
    PixelSize m_screen;
    // Not an optional: GCC takes an optional enum's value, read only after
    // it is set, for one that may be uninitialized.
    MacroFault m_fault = MacroFault::UnknownAction;
    bool m_failed = false;
};

// "1080x2400" gives 1080 by 2400; each side must lie between 1 and kLongestMacroScreenSide, and an
// empty side such as in "x2400" is refused.
std::optional<PixelSize> readScreenSize(Token token) {
    if (token.quoted)
        return std::nullopt;
    const std::size_t cross = token.bytes.find('x');
    if (cross == std::string_view::npos)
        return std::nullopt;
    const auto width = readNumber(token.bytes.substr(0, cross));
    const auto height = readNumber(token.bytes.substr(cross + 1));
    const auto fits = [](std::optional<std::int64_t> side) {
        return side && *side >= 1 && *side <= kLongestMacroScreenSide;
    };
    if (!fits(width) || !fits(height))
        return std::nullopt;
    return PixelSize{static_cast<int>(*width), static_cast<int>(*height)};
}

// Argument counts: tap 2, swipe 5, press 3, and key, text and wait 1 each. The returned action may
// hold default values after a fault, so parseMacro checks reader.failed before using it.
std::optional<MacroAction> readAction(std::string_view name, LineReader& reader) {
    if (name == "tap") {
        if (!reader.expect(2))
            return std::nullopt;
        TapAction tap{reader.point(0)};
        return tap;
    }
    if (name == "swipe") {
        if (!reader.expect(5))
            return std::nullopt;
        SwipeAction swipe;
        swipe.from = reader.point(0);
        swipe.to = reader.point(2);
        swipe.duration = reader.duration(4, kShortestGesture, kLongestGesture);
        return swipe;
    }
    if (name == "press") {
        if (!reader.expect(3))
            return std::nullopt;
        LongPressAction press;
        press.at = reader.point(0);
        press.duration = reader.duration(2, kShortestGesture, kLongestGesture);
        return press;
    }
    if (name == "key") {
        if (!reader.expect(1))
            return std::nullopt;
        return KeyAction{reader.key(0)};
    }
    if (name == "text") {
        if (!reader.expect(1))
            return std::nullopt;
        return TextAction{reader.text(0)};
    }
    if (name == "wait") {
        if (!reader.expect(1))
            return std::nullopt;
        return WaitAction{reader.duration(0, milliseconds{0}, kLongestWait)};
    }
    reader.fail(MacroFault::UnknownAction);
    return std::nullopt;
}

// Lets parseMacro tell an unknown word from a known action before it checks that the screen came
// first.
bool isActionName(std::string_view name) {
    for (const std::string_view known : {"tap", "swipe", "press", "key", "text", "wait"}) {
        if (name == known)
            return true;
    }
    return false;
}

std::string decimal(std::int64_t value) {
    return std::to_string(value);
}

std::string pointText(PixelPoint point) {
    return decimal(point.x) + ' ' + decimal(point.y);
}

// padded(7, 2) gives "07"; a value already as long as width or longer is kept whole.
Text padded(int value, std::size_t width) {
    std::string digits = std::to_string(value);
    if (digits.size() < width)
        digits.insert(0, width - digits.size(), '0');
    return fromAscii(digits);
}

const char16_t* faultText(MacroFault fault) {
    switch (fault) {
    case MacroFault::NotUtf8:
        return strings::kMacroNotUtf8;
    case MacroFault::FileTooLarge:
        return strings::kMacroFileTooLarge;
    case MacroFault::TooManyActions:
        return strings::kMacroTooManyActions;
    case MacroFault::UnknownAction:
        return strings::kMacroUnknownAction;
    case MacroFault::MissingArgument:
        return strings::kMacroMissingArgument;
    case MacroFault::ExtraArgument:
        return strings::kMacroExtraArgument;
    case MacroFault::NotANumber:
        return strings::kMacroNotANumber;
    case MacroFault::OutsideScreen:
        return strings::kMacroOutsideScreen;
    case MacroFault::DurationOutOfRange:
        return strings::kMacroDurationOutOfRange;
    case MacroFault::BadScreenSize:
        return strings::kMacroBadScreenSize;
    case MacroFault::UnknownKey:
        return strings::kMacroUnknownKey;
    case MacroFault::BadQuoting:
        return strings::kMacroBadQuoting;
    case MacroFault::BadEscape:
        return strings::kMacroBadEscape;
    case MacroFault::EmptyText:
        return strings::kMacroEmptyText;
    case MacroFault::ControlCharacter:
        return strings::kMacroControlCharacter;
    case MacroFault::ScreenMissing:
        return strings::kMacroScreenMissing;
    case MacroFault::ScreenNotFirst:
        return strings::kMacroScreenNotFirst;
    case MacroFault::ScreenRepeated:
        return strings::kMacroScreenRepeated;
    }
    // An enumerator value outside the listed cases gets the unknown-action text.
    return strings::kMacroUnknownAction;
}

} // namespace

milliseconds actionDuration(const MacroAction& action) {
    if (const auto* swipe = std::get_if<SwipeAction>(&action))
        return swipe->duration;
    if (const auto* press = std::get_if<LongPressAction>(&action))
        return press->duration;
    if (const auto* wait = std::get_if<WaitAction>(&action))
        return wait->duration;
    // Taps, keys and texts take no time of their own.
    return milliseconds{0};
}

MacroParseResult parseMacro(std::string_view bytes) {
    if (bytes.size() > kMostMacroBytes)
        return MacroError{MacroFault::FileTooLarge, 0};
    if (bytes.starts_with(kBom))
        bytes.remove_prefix(kBom.size());

    Macro macro;
    bool haveScreen = false;
    std::vector<Token> tokens;
    std::size_t lineNumber = 0;
    while (!bytes.empty()) {
        ++lineNumber;
        const std::size_t end = bytes.find('\n');
        std::string_view line = bytes.substr(0, end);
        // A last line without a newline is still read; an empty file reads no line and ends in
        // ScreenMissing.
        bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        const auto fail = [lineNumber](MacroFault fault) { return MacroError{fault, lineNumber}; };

        // The whole line is checked, comment included, so a later fault is never reported on bytes
        // that are not UTF-8.
        if (!decodeUtf8(line))
            return fail(MacroFault::NotUtf8);
        tokens.clear();
        if (const auto fault = splitTokens(line, tokens))
            return fail(*fault);
        // Blank and comment-only lines are skipped but still counted, so fault line numbers match
        // the file.
        if (tokens.empty())
            continue;

        const Token name = tokens.front();
        const std::span<const Token> arguments = std::span<const Token>(tokens).subspan(1);
        // A quoted "screen" is not the header; it falls to UnknownAction.
        if (!name.quoted && name.bytes == "screen") {
            if (haveScreen)
                return fail(MacroFault::ScreenRepeated);
            // The empty screen size is unused here; this reader only checks the argument count.
            LineReader reader(arguments, {});
            if (!reader.expect(1))
                return fail(reader.fault());
            const auto screen = readScreenSize(arguments.front());
            if (!screen)
                return fail(MacroFault::BadScreenSize);
            macro.screen = *screen;
            haveScreen = true;
            continue;
        }
        if (name.quoted || !isActionName(name.bytes))
            return fail(MacroFault::UnknownAction);
        if (!haveScreen)
            return fail(MacroFault::ScreenNotFirst);
        // Checked before the line is read, so the first action past the limit is the line
        // reported.
        if (macro.actions.size() == kMostMacroActions)
            return fail(MacroFault::TooManyActions);
        LineReader reader(arguments, macro.screen);
        auto action = readAction(name.bytes, reader);
        if (reader.failed())
            return fail(reader.fault());
        macro.actions.push_back(std::move(*action));
    }
    if (!haveScreen)
        return MacroError{MacroFault::ScreenMissing, 0};
    return macro;
}

Text macroErrorText(const MacroError& error) {
    const TextView fault = faultText(error.fault);
    if (error.line == 0)
        return Text(fault);
    return strings::format(strings::kMacroLine, fromAscii(std::to_string(error.line)), fault);
}

std::string formatMacroAction(const MacroAction& action) {
    if (const auto* tap = std::get_if<TapAction>(&action))
        return "tap " + pointText(tap->at);
    if (const auto* swipe = std::get_if<SwipeAction>(&action))
        return "swipe " + pointText(swipe->from) + ' ' + pointText(swipe->to) + ' ' +
               decimal(swipe->duration.count());
    if (const auto* press = std::get_if<LongPressAction>(&action))
        return "press " + pointText(press->at) + ' ' + decimal(press->duration.count());
    if (const auto* key = std::get_if<KeyAction>(&action)) {
        for (const KeyName& name : kKeyNames) {
            if (key->code == name.code)
                return "key " + std::string(name.name);
        }
        return "key " + decimal(key->code);
    }
    if (const auto* text = std::get_if<TextAction>(&action)) {
        std::string line = "text \"";
        // Quotes and backslashes are escaped so parseMacro's text reading gives the same bytes
        // back.
        for (const char c : encodeUtf8Lossy(text->text)) {
            if (c == '"' || c == '\\')
                line += '\\';
            line += c;
        }
        return line + '"';
    }
    return "wait " + decimal(std::get<WaitAction>(action).duration.count());
}

std::string formatMacro(const Macro& macro) {
    // The screen line comes first, as parseMacro requires before any action.
    std::string file =
        "screen " + decimal(macro.screen.width) + 'x' + decimal(macro.screen.height) + '\n';
    for (const MacroAction& action : macro.actions)
        file += formatMacroAction(action) + '\n';
    return file;
}

Text defaultMacroFileName(const LocalDateTime& time) {
    // Fields are zero-padded to four and two digits, giving names of the form
    // macro_YYYYMMDD_HHMMSS.txt.
    return u"macro_" + padded(time.year, 4) + padded(time.month, 2) + padded(time.day, 2) + u"_" +
           padded(time.hour, 2) + padded(time.minute, 2) + padded(time.second, 2) + u".txt";
}

} // namespace tapdeck
