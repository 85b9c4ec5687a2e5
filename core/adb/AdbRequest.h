#pragma once
// What the program asks adb to do, by meaning rather than by argument list:
// the dialog and the capture compose requests, and whatever carries them
// out renders them, as adb's command line for a process (commandFor) or as
// services of adb's server.

#include "core/adb/AdbCommand.h"
#include "core/text/Text.h"

#include <cstdint>
#include <string>
#include <variant>

namespace tapdeck {

namespace request {

// adb's list of instances.
struct ListDevices {
    friend bool operator==(const ListDevices&, const ListDevices&) = default;
};
// Which adb is in use and its version.
struct ShowVersion {
    friend bool operator==(const ShowVersion&, const ShowVersion&) = default;
};
// "input tap X Y" on the device.
struct Tap {
    Text serial;
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const Tap&, const Tap&) = default;
};
// The device's screen as PNG, streamed into localFile (made anew).
struct StreamScreen {
    Text serial;
    Text localFile;
    friend bool operator==(const StreamScreen&, const StreamScreen&) = default;
};
// The three steps of old for devices that cannot stream: the screen into a
// file on the device, that file pulled into localFile, then removed.
struct CaptureOnDevice {
    Text serial;
    friend bool operator==(const CaptureOnDevice&, const CaptureOnDevice&) = default;
};
struct PullCapture {
    Text serial;
    Text localFile;
    friend bool operator==(const PullCapture&, const PullCapture&) = default;
};
struct RemoveDeviceCapture {
    Text serial;
    friend bool operator==(const RemoveDeviceCapture&, const RemoveDeviceCapture&) = default;
};

// A command line for the device's shell that the program composed itself
// (core/input: a swipe, a key, a typed text, the screen's size); what it
// prints comes back when takesOutput.
struct DeviceShell {
    Text serial;
    std::string command;
    bool takesOutput = false;
    friend bool operator==(const DeviceShell&, const DeviceShell&) = default;
};
// One frame of the screen, its bytes handed back: raw (a small header and
// the pixel rows, core/live/RawFrame.h), or PNG for devices whose raw frames
// are not understood.
struct ScreenFrame {
    Text serial;
    bool png = false;
    friend bool operator==(const ScreenFrame&, const ScreenFrame&) = default;
};

} // namespace request

using AdbRequest =
    std::variant<request::ListDevices, request::ShowVersion, request::Tap, request::StreamScreen,
                 request::CaptureOnDevice, request::PullCapture, request::RemoveDeviceCapture,
                 request::DeviceShell, request::ScreenFrame>;

// The request as the adb client's arguments, for a process.
[[nodiscard]] AdbCommand commandFor(const AdbRequest& request);

} // namespace tapdeck
