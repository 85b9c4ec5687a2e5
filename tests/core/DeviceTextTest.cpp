// The 입력 field's text as the device shell's command line: what a POSIX
// shell and then "input text" make of it must be exactly the typed text, and
// nothing in it may run as a command.

#include "core/input/DeviceText.h"
#include "core/dialogs/Strings.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace tapdeck {
namespace {

// Splits a command line as a POSIX shell would, into words and the "&&"
// operator. Fails the test on anything the shell would act on rather than
// pass along: expansions, other operators, redirections, globs, comments.
std::vector<std::string> shellWords(std::string_view line) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    const auto endWord = [&] {
        if (inWord)
            words.push_back(word);
        word.clear();
        inWord = false;
    };
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == ' ' || c == '\t') {
            endWord();
        } else if (c == '\'') {
            const std::size_t close = line.find('\'', i + 1);
            if (close == std::string_view::npos) {
                ADD_FAILURE() << "unclosed single quote in " << line;
                return {};
            }
            word += line.substr(i + 1, close - i - 1);
            inWord = true;
            i = close;
        } else if (c == '"') {
            inWord = true;
            for (++i; i < line.size() && line[i] != '"'; ++i) {
                if (line[i] == '$' || line[i] == '`') {
                    ADD_FAILURE() << "expansion inside double quotes in " << line;
                    return {};
                }
                if (line[i] == '\\' && i + 1 < line.size() &&
                    std::string_view("$`\"\\").find(line[i + 1]) != std::string_view::npos)
                    ++i;
                word += line[i];
            }
            if (i == line.size()) {
                ADD_FAILURE() << "unclosed double quote in " << line;
                return {};
            }
        } else if (c == '\\') {
            if (i + 1 == line.size()) {
                ADD_FAILURE() << "backslash at the end of " << line;
                return {};
            }
            word += line[++i];
            inWord = true;
        } else if (c == '&' && !inWord && line.substr(i, 3) == "&& ") {
            words.emplace_back("&&");
            i += 1;
        } else if (std::string_view("$`;&|<>()*?[]").find(c) != std::string_view::npos ||
                   (!inWord && (c == '~' || c == '#'))) {
            ADD_FAILURE() << "the shell would act on '" << c << "' at " << i << " in " << line;
            return {};
        } else {
            word += c;
            inWord = true;
        }
    }
    endWord();
    return words;
}

// What "input text" types for its argument: "%s" read left to right becomes
// a space, any other '%' stays.
std::string typedBy(std::string_view argument) {
    std::string typed;
    for (std::size_t i = 0; i < argument.size(); ++i) {
        if (argument[i] == '%' && i + 1 < argument.size() && argument[i + 1] == 's') {
            typed += ' ';
            ++i;
        } else {
            typed += argument[i];
        }
    }
    return typed;
}

// The text a device ends up with after running line, which must be nothing
// but "input text ARG" commands chained with "&&".
std::string typedOnDevice(std::string_view line) {
    const std::vector<std::string> words = shellWords(line);
    std::string typed;
    for (std::size_t i = 0; i < words.size(); i += 4) {
        if (i + 3 > words.size() || words[i] != "input" || words[i + 1] != "text" ||
            words[i + 2].empty() || (i + 3 < words.size() && words[i + 3] != "&&") ||
            i + 4 == words.size()) {
            ADD_FAILURE() << "not a chain of input text commands: " << line;
            return {};
        }
        typed += typedBy(words[i + 2]);
    }
    return typed;
}

TEST(DeviceText, HostileTextArrivesAsItselfAndRunsNothing) {
    std::string everyPrintable;
    for (char c = 0x20; c <= 0x7E; ++c)
        everyPrintable += c;
    std::string longText;
    while (longText.size() < 3000)
        longText += "ab% 's \"$x\" %s;";
    const std::string cases[] = {
        "hello",
        "it's",
        "'",
        "''",
        "'\\''",
        "say \"hi\"",
        "a;reboot",
        "a & b",
        "a|b",
        "a && b",
        "a || b",
        "$(reboot)",
        "`id`",
        "$HOME",
        "${HOME}",
        "back\\slash\\",
        "\\'",
        "100%",
        "%",
        "%s",
        "%%s",
        "%%%sss",
        "%s%s",
        "50% sure",
        "% ",
        " ",
        "  spaced  out  ",
        "s%",
        "*",
        "a?b",
        "[a-z]",
        "~",
        "~/x",
        "#comment",
        "-x",
        "--help",
        "a > b < c",
        "(x)",
        "!x",
        everyPrintable,
        longText,
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        const DeviceTextCommand made = deviceTextCommand(fromAscii(text));
        ASSERT_EQ(made.refusal, DeviceTextRefusal::None);
        EXPECT_TRUE(made.untypable.empty());
        EXPECT_EQ(typedOnDevice(made.command), text) << made.command;
    }
}

// The command lines themselves, where the splitting shows.
TEST(DeviceText, SpacesGoAsPercentSAndTheTextsOwnPercentSIsSplit) {
    struct Case {
        std::u16string_view text;
        std::string_view command;
    };
    const Case cases[] = {
        {u"a b", "input text 'a%sb'"},
        {u"x%s", "input text 'x%' && input text 's'"},
        {u"50% sure", "input text '50%' && input text '%ssure'"},
        {u"%%s", "input text '%%' && input text 's'"},
        {u"100%", "input text '100%'"},
        {u"it's", "input text 'it'\\''s'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(deviceTextCommand(c.text).command, c.command);
    }
}

TEST(DeviceText, TextThatCannotBeTypedIsRefusedWhole) {
    struct Case {
        const char* name;
        std::u16string_view text;
        DeviceTextRefusal refusal;
        std::u32string_view untypable;
    };
    const Case cases[] = {
        {"empty", u"", DeviceTextRefusal::Empty, U""},
        {"Hangul", u"a가b나", DeviceTextRefusal::Untypable, U"가나"},
        {"each once, in order", u"가a나가", DeviceTextRefusal::Untypable, U"가나"},
        {"tab and line breaks", u"a\tb\r\nc", DeviceTextRefusal::Untypable, U"\t\r\n"},
        {"control and delete", u"\x01x\x7f", DeviceTextRefusal::Untypable, U"\x01\x7f"},
        {"no-break space", u"a\u00a0b", DeviceTextRefusal::Untypable, U"\u00a0"},
        {"beyond the BMP", u"ok\U0001F600", DeviceTextRefusal::Untypable, U"\U0001F600"},
        {"unpaired surrogate", u"a\xD800z", DeviceTextRefusal::Untypable, U"\xD800"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DeviceTextCommand made = deviceTextCommand(c.text);
        EXPECT_EQ(made.refusal, c.refusal);
        EXPECT_EQ(made.untypable, c.untypable);
        EXPECT_EQ(made.command, "");
    }
}

TEST(DeviceText, MessageNamesEachCharacterReadably) {
    struct Case {
        std::u32string_view characters;
        std::u16string_view shown;
    };
    const Case cases[] = {
        {U"가", u"가"},
        {U"가\t나", u"가, U+0009, 나"},
        {U"\U0001F600\u2028", u"\U0001F600, U+2028"},
        {U"\u00a0\u200b\ufeff", u"U+00A0, U+200B, U+FEFF"},
        {U"\xD800\U000E0001\u0301", u"U+D800, U+E0001, U+0301"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(encodeUtf8Lossy(c.shown));
        EXPECT_EQ(strings::untypableTextMessage(c.characters),
                  strings::format(strings::kTextUntypable, c.shown));
    }
}

} // namespace
} // namespace tapdeck
