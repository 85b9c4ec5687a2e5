/*
 * Turns what the screen window sends into a macro. Each action is first fitted to the file's
 * bounds. add then fills the time since the previous action ended with waits, and checks the
 * action count and the file size those lines would give. Only then does it append them, so a
 * refused action leaves the recording unchanged.
 */
#include "core/macro/MacroRecorder.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace tapdeck {

namespace {

using std::chrono::milliseconds;

PixelPoint insideScreen(PixelPoint point, PixelSize screen) {
    // The max with 0 keeps the clamp's upper bound from falling below 0 on a screen of size 0.
    return {std::clamp(point.x, 0, std::max(screen.width - 1, 0)),
            std::clamp(point.y, 0, std::max(screen.height - 1, 0))};
}

milliseconds gestureLength(milliseconds duration) {
    return std::clamp(duration, kShortestGesture, kLongestGesture);
}

// The action as the file can hold it; nullopt for a text with nothing left.
std::optional<MacroAction> fitted(MacroAction action, PixelSize screen) {
    if (auto* tap = std::get_if<TapAction>(&action)) {
        tap->at = insideScreen(tap->at, screen);
    } else if (auto* swipe = std::get_if<SwipeAction>(&action)) {
        swipe->from = insideScreen(swipe->from, screen);
        swipe->to = insideScreen(swipe->to, screen);
        swipe->duration = gestureLength(swipe->duration);
    } else if (auto* press = std::get_if<LongPressAction>(&action)) {
        press->at = insideScreen(press->at, screen);
        press->duration = gestureLength(press->duration);
    } else if (auto* key = std::get_if<KeyAction>(&action)) {
        // A key code outside 0..kMostKeyCode is dropped as well, not only an emptied text.
        if (key->code < 0 || key->code > kMostKeyCode)
            return std::nullopt;
    } else if (auto* text = std::get_if<TextAction>(&action)) {
        std::erase_if(text->text, [](char16_t c) { return c < 0x20 || c == 0x7F; });
        if (text->text.empty())
            return std::nullopt;
    } else if (auto* wait = std::get_if<WaitAction>(&action)) {
        wait->duration = std::clamp(wait->duration, milliseconds{0}, kLongestWait);
    }
    return action;
}

} // namespace

void MacroRecorder::start(PixelSize screen, TimePoint at) {
    m_macro = Macro{screen, {}};
    m_previousEnd = at;
    // The count starts from the screen line's size, so m_bytes follows the whole canonical file.
    m_bytes = formatMacro(m_macro).size();
    m_recording = true;
}

bool MacroRecorder::add(MacroAction action, TimePoint at) {
    if (!m_recording)
        return false;
    auto kept = fitted(std::move(action), m_macro.screen);
    if (!kept)
        return false;

    std::vector<MacroAction> lines;
    // The gap is negative when at comes before the previous end, for example during a swipe, and
    // then adds no wait. A gap of 2.5 days, 216,000,000 ms, becomes waits of 86,400,000,
    // 86,400,000 and 43,200,000 ms.
    auto gap = std::chrono::floor<milliseconds>(at - m_previousEnd);
    while (gap >= milliseconds{1}) {
        const auto wait = std::min(gap, kLongestWait);
        lines.emplace_back(WaitAction{wait});
        gap -= wait;
    }
    lines.push_back(std::move(*kept));

    std::size_t bytes = 0;
    for (const MacroAction& line : lines)
        bytes += formatMacroAction(line).size() + 1;
    if (m_macro.actions.size() + lines.size() > kMostMacroActions ||
        m_bytes + bytes > kMostMacroBytes)
        return false;

    m_bytes += bytes;
    // The next gap counts from the action's own end, since a swipe begun at at ends its duration
    // later; the max keeps that end from moving back.
    m_previousEnd = std::max(at, m_previousEnd) + actionDuration(lines.back());
    for (MacroAction& line : lines)
        m_macro.actions.push_back(std::move(line));
    return true;
}

Macro MacroRecorder::stop() {
    m_recording = false;
    return std::move(m_macro);
}

} // namespace tapdeck
