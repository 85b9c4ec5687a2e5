#pragma once
// A device action as what adb carries to one instance: scaled from the
// screen it was made on to the instance's own, then as a request for its
// shell ("input tap", "input swipe", "input keyevent", "input text").

#include "core/adb/AdbRequest.h"
#include "core/input/DeviceAction.h"

#include <optional>

namespace tapdeck {

// Every point of the action moved to the same relative place on a screen
// of size to; the action as it is where either size is unknown.
[[nodiscard]] DeviceAction scaledAction(const DeviceAction& action, PixelSize from, PixelSize to);

// The request that carries the action to serial; nullopt for a text that
// "input text" cannot type (core/input/DeviceText.h says why).
[[nodiscard]] std::optional<AdbRequest> deviceRequest(const DeviceAction& action, TextView serial);

// "wm size", its output taken: the instance's screen size.
[[nodiscard]] AdbRequest screenSizeRequest(TextView serial);

} // namespace tapdeck
