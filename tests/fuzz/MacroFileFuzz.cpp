// Feeds arbitrary bytes to the macro reader. What it accepts must hold only
// what playback can use, and write back to text that reads as the same macro
// and writes the same again.

#include "core/macro/MacroFile.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

namespace {

bool insideScreen(tapdeck::PixelPoint point, tapdeck::PixelSize screen) {
    return point.x >= 0 && point.y >= 0 && point.x < screen.width && point.y < screen.height;
}

bool gestureLength(std::chrono::milliseconds duration) {
    return duration >= tapdeck::kShortestGesture && duration <= tapdeck::kLongestGesture;
}

bool usable(const tapdeck::MacroAction& action, tapdeck::PixelSize screen) {
    using namespace tapdeck;
    if (const auto* tap = std::get_if<TapAction>(&action))
        return insideScreen(tap->at, screen);
    if (const auto* swipe = std::get_if<SwipeAction>(&action))
        return insideScreen(swipe->from, screen) && insideScreen(swipe->to, screen) &&
               gestureLength(swipe->duration);
    if (const auto* press = std::get_if<LongPressAction>(&action))
        return insideScreen(press->at, screen) && gestureLength(press->duration);
    if (const auto* key = std::get_if<KeyAction>(&action))
        return key->code >= 0 && key->code <= kMostKeyCode;
    if (const auto* text = std::get_if<TextAction>(&action))
        return !text->text.empty() &&
               std::none_of(text->text.begin(), text->text.end(),
                            [](char16_t c) { return c < 0x20 || c == 0x7F; });
    const auto wait = std::get<WaitAction>(action).duration;
    return wait.count() >= 0 && wait <= kLongestWait;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const tapdeck::MacroParseResult result = tapdeck::parseMacro(bytes);
    if (const auto* error = std::get_if<tapdeck::MacroError>(&result)) {
        const auto lines = static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
        if (error->line > lines + 1 || tapdeck::macroErrorText(*error).empty())
            std::abort(); // a fault names a line of the file, in words
        return 0;
    }
    const auto& macro = std::get<tapdeck::Macro>(result);
    if (macro.screen.width < 1 || macro.screen.height < 1 ||
        macro.screen.width > tapdeck::kLongestMacroScreenSide ||
        macro.screen.height > tapdeck::kLongestMacroScreenSide ||
        macro.actions.size() > tapdeck::kMostMacroActions)
        std::abort();
    for (const auto& action : macro.actions) {
        if (!usable(action, macro.screen))
            std::abort();
    }

    const std::string written = tapdeck::formatMacro(macro);
    const tapdeck::MacroParseResult again = tapdeck::parseMacro(written);
    const auto* back = std::get_if<tapdeck::Macro>(&again);
    if (!back || !(*back == macro) || tapdeck::formatMacro(*back) != written)
        std::abort();
    return 0;
}
