/*
 * Turns a DeviceAction into what adb carries to one instance. scaledAction moves each point of a
 * tap, swipe or long press to the same relative place on another screen through scaledPoint, and
 * deviceRequest builds the request for one serial. A tap becomes its own request::Tap; swipes,
 * long presses and keys become shell command lines; a text goes through deviceTextCommand, whose
 * refusal ends in no request at all.
 */
#include "core/input/DeviceCommands.h"

#include "core/input/DeviceText.h"
#include "core/input/ScreenScaling.h"

#include <string>

namespace tapdeck {

namespace {

std::string number(std::int64_t value) {
    return std::to_string(value);
}

std::string point(PixelPoint at) {
    return number(at.x) + " " + number(at.y);
}

} // namespace

// Only taps, swipes and long presses carry points; keys and texts come back unchanged, and
// durations are never scaled.
DeviceAction scaledAction(const DeviceAction& action, PixelSize from, PixelSize to) {
    const auto scale = [&](PixelPoint at) { return scaledPoint(at, from, to); };
    if (const auto* tap = std::get_if<TapAction>(&action))
        return TapAction{scale(tap->at)};
    if (const auto* swipe = std::get_if<SwipeAction>(&action))
        return SwipeAction{scale(swipe->from), scale(swipe->to), swipe->duration};
    if (const auto* press = std::get_if<LongPressAction>(&action))
        return LongPressAction{scale(press->at), press->duration};
    return action;
}

// Example: a swipe from (100, 200) to (300, 400) over 250 ms gives "input swipe 100 200 300 400
// 250", and a long press at (50, 60) for 800 ms gives "input swipe 50 60 50 60 800".
std::optional<AdbRequest> deviceRequest(const DeviceAction& action, TextView serial) {
    const auto shell = [serial](std::string command) -> AdbRequest {
        return request::DeviceShell{Text(serial), std::move(command)};
    };
    if (const auto* tap = std::get_if<TapAction>(&action))
        return request::Tap{Text(serial), tap->at.x, tap->at.y};
    if (const auto* swipe = std::get_if<SwipeAction>(&action))
        return shell("input swipe " + point(swipe->from) + " " + point(swipe->to) + " " +
                     number(swipe->duration.count()));
    // A long press is a swipe that does not move.
    if (const auto* press = std::get_if<LongPressAction>(&action))
        return shell("input swipe " + point(press->at) + " " + point(press->at) + " " +
                     number(press->duration.count()));
    // Example: KeyAction{4} (Back) gives "input keyevent 4".
    if (const auto* key = std::get_if<KeyAction>(&action))
        return shell("input keyevent " + number(key->code));
    // Only a TextAction is left here, since the other four alternatives returned above. An empty
    // or untypable text gives nullopt with no reason; deviceTextCommand tells which.
    const DeviceTextCommand typed = deviceTextCommand(std::get<TextAction>(action).text);
    if (typed.refusal != DeviceTextRefusal::None)
        return std::nullopt;
    return shell(typed.command);
}

// The true asks for the command's output to be kept, since the screen size is read from it.
AdbRequest screenSizeRequest(TextView serial) {
    return request::DeviceShell{Text(serial), "wm size", true};
}

} // namespace tapdeck
