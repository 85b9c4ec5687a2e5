#pragma once
// A macro: what the user did on the screen window, with the waits between,
// and the text file it is kept in. The file is UTF-8, one action a line:
//
//     screen 1080x2400          # the recording instance's size, first
//     tap 540 1200
//     wait 800
//     swipe 540 1800 540 600 300
//     press 100 200 800         # a long press
//     key BACK                  # or HOME, APP_SWITCH, or a key code
//     text "hello world"        # \" and \\ inside the quotes
//
// "#" starts a comment outside a quoted text; blank lines, CRLF line ends and
// a UTF-8 BOM are accepted. Words are lower case, key names upper case,
// numbers plain decimal digits. A file with any bad line is not played.

#include "core/input/DeviceAction.h"
#include "core/preview/PreviewGeometry.h"
#include "core/text/Text.h"

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tapdeck {

// The actions are those the screen window sends (core/input/DeviceAction.h);
// a macro's text is never empty and holds no control character (one line of
// the file holds it).
struct WaitAction {
    std::chrono::milliseconds duration{};
    friend bool operator==(const WaitAction&, const WaitAction&) = default;
};

using MacroAction =
    std::variant<TapAction, SwipeAction, LongPressAction, KeyAction, TextAction, WaitAction>;

// Points are pixels of the recording instance's screen.
struct Macro {
    PixelSize screen;
    std::vector<MacroAction> actions;
    friend bool operator==(const Macro&, const Macro&) = default;
};

// The keys the screen window has buttons for, written by name.
inline constexpr int kHomeKey = 3;
inline constexpr int kBackKey = 4;
inline constexpr int kAppSwitchKey = 187;
inline constexpr int kMostKeyCode = 999;

// The same longest side as a screen file the preview decodes.
inline constexpr int kLongestMacroScreenSide = 20000;
// A swipe or long press lasts 1 ms to a minute; a wait up to a day.
inline constexpr std::chrono::milliseconds kShortestGesture{1};
inline constexpr std::chrono::milliseconds kLongestGesture{60'000};
inline constexpr std::chrono::milliseconds kLongestWait{86'400'000};
// The file's size (BOM and line ends included) and the actions after the
// screen line.
inline constexpr std::size_t kMostMacroBytes = std::size_t{1} << 20;
inline constexpr std::size_t kMostMacroActions = 100'000;

// How long an action keeps the instance busy: a swipe's, long press's or
// wait's duration, nothing for the rest.
[[nodiscard]] std::chrono::milliseconds actionDuration(const MacroAction& action);

enum class MacroFault {
    NotUtf8,
    FileTooLarge,
    TooManyActions,
    UnknownAction,
    MissingArgument,
    ExtraArgument,
    NotANumber,
    OutsideScreen,
    DurationOutOfRange,
    BadScreenSize,
    UnknownKey,
    BadQuoting,
    BadEscape,
    EmptyText,
    ControlCharacter,
    ScreenMissing,
    ScreenNotFirst,
    ScreenRepeated,
};

struct MacroError {
    MacroFault fault = MacroFault::UnknownAction;
    // 1-based; 0 for a fault of the whole file (too large, no screen line).
    std::size_t line = 0;
    friend bool operator==(const MacroError&, const MacroError&) = default;
};

using MacroParseResult = std::variant<Macro, MacroError>;

// The macro in bytes, or its first fault.
[[nodiscard]] MacroParseResult parseMacro(std::string_view bytes);

// What the user reads about a fault: "3번째 줄: ..." for a line's.
[[nodiscard]] Text macroErrorText(const MacroError& error);

// One action's line, without its line end.
[[nodiscard]] std::string formatMacroAction(const MacroAction& action);
// The canonical file: the screen line, then one line per action, each ending
// in "\n", no BOM. parseMacro reads back an equal macro for every macro that
// it could have produced.
[[nodiscard]] std::string formatMacro(const Macro& macro);

struct LocalDateTime {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// "macro_YYYYMMDD_HHMMSS.txt" for the time the recording was saved.
[[nodiscard]] Text defaultMacroFileName(const LocalDateTime& time);

} // namespace tapdeck
