// Macro files: each action and each fault, comments and line ends, the
// bounds, the writer that reads back, the default name.

#include "core/macro/MacroFile.h"
#include "core/dialogs/Strings.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <variant>

namespace tapdeck {
namespace {

using std::chrono::milliseconds;

// The screen line each test file starts with; coordinates under it run from 0 to 1079 and from 0
// to 2399.
constexpr char kHeader[] = "screen 1080x2400\n";

std::string withHeader(const std::string& lines) {
    return kHeader + lines;
}

// The parsed macro, or a failure that names the fault found instead.
Macro parsed(std::string_view bytes) {
    // A refused file is reported with its fault and line as a non-fatal failure. An empty Macro is
    // then returned so the test goes on comparing.
    const MacroParseResult result = parseMacro(bytes);
    if (const auto* error = std::get_if<MacroError>(&result)) {
        ADD_FAILURE() << "fault " << static_cast<int>(error->fault) << " on line " << error->line;
        return {};
    }
    return std::get<Macro>(result);
}

// Gives nullopt for an accepted file, so a comparison with an expected MacroError fails instead of
// passing.
std::optional<MacroError> faultOf(std::string_view bytes) {
    const MacroParseResult result = parseMacro(bytes);
    if (const auto* error = std::get_if<MacroError>(&result))
        return *error;
    return std::nullopt;
}

TEST(MacroFile, EachActionReadsToItsValues) {
    struct Case {
        const char* line;
        MacroAction action;
    };
    const Case cases[] = {
        {"tap 540 1200", TapAction{{540, 1200}}},
        {"tap 0 0", TapAction{{0, 0}}},
        {"tap 1079 2399", TapAction{{1079, 2399}}},
        {"swipe 540 1800 540 600 300", SwipeAction{{540, 1800}, {540, 600}, milliseconds{300}}},
        {"press 100 200 800", LongPressAction{{100, 200}, milliseconds{800}}},
        {"key BACK", KeyAction{kBackKey}},
        {"key HOME", KeyAction{kHomeKey}},
        {"key APP_SWITCH", KeyAction{kAppSwitchKey}},
        {"key 24", KeyAction{24}},
        {"key 0", KeyAction{0}},
        {"text \"hello world\"", TextAction{u"hello world"}},
        {"text \"안녕하세요 \U0001F600\"", TextAction{u"안녕하세요 \U0001F600"}},
        {R"(text "say \"hi\" \\ back")", TextAction{u"say \"hi\" \\ back"}},
        {"text \"#not a comment\"", TextAction{u"#not a comment"}},
        {"wait 800", WaitAction{milliseconds{800}}},
        {"wait 0", WaitAction{milliseconds{0}}},
        {"\t tap \t 1  2 \t", TapAction{{1, 2}}},
        {"tap 007 0000000000000000000000000009", TapAction{{7, 9}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const Macro macro = parsed(withHeader(c.line));
        // Every case shares the header, so each macro must carry that screen size next to its one
        // action.
        EXPECT_EQ(macro.screen, (PixelSize{1080, 2400}));
        ASSERT_EQ(macro.actions.size(), 1u);
        EXPECT_EQ(macro.actions[0], c.action);
    }
}

TEST(MacroFile, ControlCharactersInTextAreRefused) {
    // A text is typed on one line of a field: no tab, line end or the like.
    for (const char c : {'\t', '\x01', '\x1f', '\x7f', '\0', '\r', '\v'}) {
        SCOPED_TRACE(static_cast<int>(c));
        // The character is appended as a char, so '\0' stays in the string instead of ending it.
        const std::string line = std::string("text \"a") + c + "b\"";
        EXPECT_EQ(faultOf(withHeader(line)), (MacroError{MacroFault::ControlCharacter, 2}));
    }
}

TEST(MacroFile, EachFaultIsNamedWithItsLine) {
    struct Case {
        const char* name;
        std::string file;
        MacroError error;
    };
    const auto onLine2 = [](MacroFault fault) { return MacroError{fault, 2}; };
    const Case cases[] = {
        {"unknown action", withHeader("tapp 1 2"), onLine2(MacroFault::UnknownAction)},
        {"action in upper case", withHeader("TAP 1 2"), onLine2(MacroFault::UnknownAction)},
        {"quoted action", withHeader("\"tap\" 1 2"), onLine2(MacroFault::UnknownAction)},
        {"missing coordinate", withHeader("tap 1"), onLine2(MacroFault::MissingArgument)},
        {"missing duration", withHeader("swipe 1 2 3 4"), onLine2(MacroFault::MissingArgument)},
        {"bare key", withHeader("key"), onLine2(MacroFault::MissingArgument)},
        {"bare text", withHeader("text # nothing"), onLine2(MacroFault::MissingArgument)},
        {"bare wait", withHeader("wait"), onLine2(MacroFault::MissingArgument)},
        {"extra value", withHeader("tap 1 2 3"), onLine2(MacroFault::ExtraArgument)},
        {"two texts", withHeader("text \"a\" \"b\""), onLine2(MacroFault::ExtraArgument)},
        {"extra after screen", "screen 1080x2400 1\n", {MacroFault::ExtraArgument, 1}},
        {"word for a number", withHeader("tap one 2"), onLine2(MacroFault::NotANumber)},
        {"sign", withHeader("tap -1 2"), onLine2(MacroFault::NotANumber)},
        {"plus sign", withHeader("wait +5"), onLine2(MacroFault::NotANumber)},
        {"fraction", withHeader("wait 1.5"), onLine2(MacroFault::NotANumber)},
        {"hexadecimal", withHeader("wait 0x10"), onLine2(MacroFault::NotANumber)},
        {"quoted number", withHeader("tap \"1\" 2"), onLine2(MacroFault::NotANumber)},
        {"x past the screen", withHeader("tap 1080 0"), onLine2(MacroFault::OutsideScreen)},
        {"y past the screen", withHeader("press 0 2400 5"), onLine2(MacroFault::OutsideScreen)},
        {"swipe's end past the screen", withHeader("swipe 0 0 0 2400 5"),
         onLine2(MacroFault::OutsideScreen)},
        {"huge coordinate", withHeader("tap 99999999999999999999999 0"),
         onLine2(MacroFault::OutsideScreen)},
        {"swipe of no time", withHeader("swipe 0 0 1 1 0"),
         onLine2(MacroFault::DurationOutOfRange)},
        {"press past a minute", withHeader("press 0 0 60001"),
         onLine2(MacroFault::DurationOutOfRange)},
        {"wait past a day", withHeader("wait 86400001"), onLine2(MacroFault::DurationOutOfRange)},
        {"screen without x", "screen 1080*2400\n", {MacroFault::BadScreenSize, 1}},
        {"screen upper X", "screen 1080X2400\n", {MacroFault::BadScreenSize, 1}},
        {"screen with a side missing", "screen 1080x\n", {MacroFault::BadScreenSize, 1}},
        {"screen of no width", "screen 0x2400\n", {MacroFault::BadScreenSize, 1}},
        {"screen past the longest side", "screen 20001x100\n", {MacroFault::BadScreenSize, 1}},
        {"screen in two words", "screen 1080 2400\n", {MacroFault::ExtraArgument, 1}},
        {"screen without size", "screen\n", {MacroFault::MissingArgument, 1}},
        {"key name in lower case", withHeader("key back"), onLine2(MacroFault::UnknownKey)},
        {"key code past 999", withHeader("key 1000"), onLine2(MacroFault::UnknownKey)},
        {"quoted key", withHeader("key \"BACK\""), onLine2(MacroFault::UnknownKey)},
        {"text without quotes", withHeader("text hello"), onLine2(MacroFault::BadQuoting)},
        {"unclosed quote", withHeader("text \"hello"), onLine2(MacroFault::BadQuoting)},
        {"escaped closing quote", withHeader(R"(text "hello\")"), onLine2(MacroFault::BadQuoting)},
        {"quote inside a word", withHeader("tap 1\"2\" 3"), onLine2(MacroFault::BadQuoting)},
        {"word stuck to a quote", withHeader("text \"a\"b"), onLine2(MacroFault::BadQuoting)},
        {"unknown escape", withHeader(R"(text "a\nb")"), onLine2(MacroFault::BadEscape)},
        {"escaped hash", withHeader(R"(text "a\#")"), onLine2(MacroFault::BadEscape)},
        {"empty text", withHeader("text \"\""), onLine2(MacroFault::EmptyText)},
        {"no screen at all", "", {MacroFault::ScreenMissing, 0}},
        {"only comments", "# nothing\n\n   \n", {MacroFault::ScreenMissing, 0}},
        {"action before screen",
         "# mine\ntap 1 2\nscreen 10x10\n",
         {MacroFault::ScreenNotFirst, 2}},
        {"screen twice", withHeader("tap 1 2\nscreen 1080x2400"), {MacroFault::ScreenRepeated, 3}},
        {"first fault wins", withHeader("wait 1\nfoo\ntap x y"), {MacroFault::UnknownAction, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(faultOf(c.file), c.error);
    }
}

TEST(MacroFile, CommentsBlankLinesCrlfAndBomAreAccepted) {
    // All five files must give this same macro. The last case, written with key 3, must therefore
    // compare equal to key HOME.
    const Macro expected{{1080, 2400},
                         {TapAction{{540, 1200}}, WaitAction{milliseconds{800}},
                          TextAction{u"a # b"}, KeyAction{kHomeKey}}};
    struct Case {
        const char* name;
        std::string file;
    };
    // A '#' needs no blank before it, and quotes after a '#' are part of the comment. The last
    // line may lack its line end, and a BOM at the very start is dropped.
    const Case cases[] = {
        {"plain", "screen 1080x2400\ntap 540 1200\nwait 800\ntext \"a # b\"\nkey HOME\n"},
        {"comments everywhere",
         "# recorded on the tablet\nscreen 1080x2400   # its size\n\ntap 540 1200#tight\n"
         "   \t\nwait 800 # \"not text\"\ntext \"a # b\" # after\nkey HOME\n# end"},
        {"CRLF", "screen 1080x2400\r\ntap 540 1200\r\nwait 800\r\ntext \"a # b\"\r\nkey HOME\r\n"},
        {"BOM", "\xEF\xBB\xBFscreen 1080x2400\ntap 540 1200\nwait 800\ntext \"a # b\"\nkey HOME"},
        {"key by its code", "screen 1080x2400\ntap 540 1200\nwait 800\ntext \"a # b\"\nkey 3\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parsed(c.file), expected);
    }
    // A BOM anywhere but the very start is no blank.
    EXPECT_EQ(faultOf("\n\xEF\xBB\xBFscreen 1x1\n"), (MacroError{MacroFault::UnknownAction, 2}));
    // A lone CR inside a line ends no line.
    EXPECT_EQ(faultOf("screen 10x10\rtap 1 1\n"), (MacroError{MacroFault::ExtraArgument, 1}));
}

TEST(MacroFile, BoundsHoldExactlyAndRefuseOnePast) {
    struct Case {
        const char* file;
        bool accepted;
    };
    // Coordinates must be below the screen's side, and sides reach 20000. A swipe or press lasts 1
    // to 60000 ms, and a wait reaches 86400000 ms, which is 24 × 60 × 60 × 1000. Key codes reach
    // 999.
    const Case cases[] = {
        {"screen 1x1\ntap 0 0", true},
        {"screen 1x1\ntap 1 0", false},
        {"screen 20000x20000\ntap 19999 19999", true},
        {"screen 20001x20000", false},
        {"screen 20000x20001", false},
        {"screen 10x10\nswipe 0 0 9 9 1", true},
        {"screen 10x10\nswipe 0 0 9 9 60000", true},
        {"screen 10x10\nswipe 0 0 9 9 60001", false},
        {"screen 10x10\npress 9 9 1", true},
        {"screen 10x10\npress 9 9 0", false},
        {"screen 10x10\npress 9 9 60000", true},
        {"screen 10x10\nwait 86400000", true},
        {"screen 10x10\nkey 999", true},
        {"screen 10x10\nkey 1000", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Only acceptance is checked here; which fault each refused case gets is covered by the
        // earlier test.
        EXPECT_EQ(std::holds_alternative<Macro>(parseMacro(c.file)), c.accepted);
    }
}

TEST(MacroFile, FileSizeCountsEveryByteUpToOneMebibyte) {
    // The header, then a comment that fills the file to exactly the bound.
    std::string file = std::string("\xEF\xBB\xBF") + kHeader + "tap 1 1\r\n#";
    file.resize(kMostMacroBytes, 'x');
    EXPECT_EQ(parsed(file).actions.size(), 1u);
    file += 'x';
    // A size fault names no line, so its line is 0.
    EXPECT_EQ(faultOf(file), (MacroError{MacroFault::FileTooLarge, 0}));
}

TEST(MacroFile, ActionCountStopsAtItsBoundAfterTheScreenLine) {
    std::string file = kHeader;
    for (std::size_t i = 0; i < kMostMacroActions; ++i)
        file += "key 4\n";
    EXPECT_EQ(parsed(file).actions.size(), kMostMacroActions);
    // Comments and blank lines are no actions.
    EXPECT_TRUE(std::holds_alternative<Macro>(parseMacro(file + "\n# done\n")));
    // The concatenation above left file unchanged, so this wait is the first action past the
    // bound.
    file += "wait 0\n";
    EXPECT_EQ(faultOf(file), (MacroError{MacroFault::TooManyActions, kMostMacroActions + 2}));
}

TEST(MacroFile, BytesThatAreNotUtf8AreRefusedOnTheirLine) {
    struct Case {
        const char* name;
        std::string line;
    };
    const Case cases[] = {
        {"stray continuation byte", "\x80"},
        {"byte that never starts UTF-8", "\xFF"},
        {"overlong slash", "\xC0\xAF"},
        {"overlong three-byte form", "\xE0\x80\xAF"},
        {"surrogate", "\xED\xA0\x80"},
        {"past U+10FFFF", "\xF4\x90\x80\x80"},
        {"cut short", "\xEC\x95"},
        {"Latin-1 inside quotes", "text \"caf\xE9\""},
        {"inside a comment", "tap 1 1 # \xFE"},
        {"code page 949", "text \"\xBE\xC8\xB3\xE7\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(faultOf(withHeader("wait 1\n" + c.line + "\n")),
                  (MacroError{MacroFault::NotUtf8, 3}));
    }
}

TEST(MacroFile, WriterGivesTheCanonicalTextThatReadsBack) {
    const Macro macro{{720, 1280},
                      {
                          WaitAction{milliseconds{1500}},
                          TapAction{{0, 1279}},
                          SwipeAction{{719, 0}, {10, 20}, milliseconds{60000}},
                          LongPressAction{{5, 6}, milliseconds{1}},
                          KeyAction{kBackKey},
                          KeyAction{kHomeKey},
                          KeyAction{kAppSwitchKey},
                          KeyAction{66},
                          TextAction{u"따옴표 \" 역슬래시 \\ #샵 \U0001F600"},
                          WaitAction{milliseconds{0}},
                      }};
    // The canonical text has one space between words, "\n" line ends and no comments. Known key
    // codes are written by name and others as numbers. In text, only the quote and backslash are
    // escaped, while '#' stays as it is.
    const std::string text = formatMacro(macro);
    EXPECT_EQ(text, "screen 720x1280\n"
                    "wait 1500\n"
                    "tap 0 1279\n"
                    "swipe 719 0 10 20 60000\n"
                    "press 5 6 1\n"
                    "key BACK\n"
                    "key HOME\n"
                    "key APP_SWITCH\n"
                    "key 66\n"
                    "text \"\xEB\x94\xB0\xEC\x98\xB4\xED\x91\x9C \\\" "
                    "\xEC\x97\xAD\xEC\x8A\xAC\xEB\x9E\x98\xEC\x8B\x9C \\\\ "
                    "#\xEC\x83\xB5 \xF0\x9F\x98\x80\"\n"
                    "wait 0\n");
    // The written text must parse back into exactly the macro it came from.
    EXPECT_EQ(parsed(text), macro);
    // An empty macro is its screen line alone.
    EXPECT_EQ(parsed(formatMacro(Macro{{1, 1}, {}})), (Macro{{1, 1}, {}}));
}

TEST(MacroFile, EveryFaultHasItsOwnMessageAndLinesAreNumbered) {
    std::set<Text> messages;
    // Each value from 0 through ScreenRepeated must have a non-empty text that no other value
    // shares; insert's second is false on a repeat.
    for (int fault = 0; fault <= static_cast<int>(MacroFault::ScreenRepeated); ++fault) {
        const Text message = macroErrorText({static_cast<MacroFault>(fault), 0});
        EXPECT_FALSE(message.empty());
        EXPECT_TRUE(messages.insert(message).second) << "fault " << fault << " shares its text";
    }
    EXPECT_EQ(macroErrorText({MacroFault::UnknownAction, 3}),
              Text(u"3번째 줄: ") + strings::kMacroUnknownAction);
    EXPECT_EQ(macroErrorText({MacroFault::FileTooLarge, 0}), strings::kMacroFileTooLarge);
}

TEST(MacroFile, DefaultNameIsTheDateAndTimeInFixedWidths) {
    // The fields go year, month, day, hour, minute, second, each zero-padded to its width: year
    // 987 becomes 0987, and 9:05:01 becomes 090501.
    EXPECT_EQ(defaultMacroFileName({2024, 3, 7, 9, 5, 1}), u"macro_20240307_090501.txt");
    EXPECT_EQ(defaultMacroFileName({2025, 12, 31, 23, 59, 59}), u"macro_20251231_235959.txt");
    EXPECT_EQ(defaultMacroFileName({987, 1, 1, 0, 0, 0}), u"macro_09870101_000000.txt");
}

TEST(MessageArguments, EachPlaceTakesItsArgumentOnce) {
    struct Case {
        const char* name;
        Text text;
        Text formatted;
    };
    const Case cases[] = {
        {"in order", u"%1/%2, %3/%4회", u"a/b, c/d회"},
        {"out of order and repeated", u"%2 %1 %2", u"b a b"},
        {"past the arguments stays", u"%1 %5 %9", u"a %5 %9"},
        {"a lone percent stays", u"100% %", u"100% %"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The four arguments fill %1 to %4, while marks past them and a '%' without a digit are
        // left as they are.
        EXPECT_EQ(strings::format(c.text, u"a", u"b", u"c", u"d"), c.formatted);
    }
    // An argument's own place marks are not replaced again.
    EXPECT_EQ(strings::format(u"%1-%2", u"%2", u"x"), u"%2-x");
    // With fewer arguments than marks, the extra mark stays in the text unchanged.
    EXPECT_EQ(strings::format(u"%1 %2", u"only"), u"only %2");
}

} // namespace
} // namespace tapdeck
