#pragma once
// The adb commands the program runs, as argument arrays from composition to
// the runner: nothing is joined into one line and split again. The Windows
// backend quotes an array into one command line; Linux spawns it as it is.

#include "core/text/Text.h"

#include <chrono>
#include <cstdint>
#include <vector>

namespace tapdeck {

// The tool's name as the user puts it beside the program.
inline constexpr char16_t kToolName[] = u"adb.exe";
// adb's listing is saved here, in the working folder.
inline constexpr char16_t kListingFile[] = u"result.txt";
// The capture lands here, in the working folder.
inline constexpr char16_t kCaptureFile[] = u"screen.bmp";
// The capture's file on the device.
inline constexpr char16_t kDeviceCaptureFile[] = u"/sdcard/screen.bmp";

// Every adb command the program runs ends within seconds; even a first
// "devices" that starts adb's server, or a pull of a full-size screen image
// over a slow link, stays well below a minute. Two minutes therefore only
// ever catches a hung tool or a device that stopped answering.
inline constexpr std::chrono::milliseconds kToolTimeLimit{120'000};

struct AdbCommand {
    // What follows the tool's name.
    std::vector<Text> arguments;
    // The runner hands the tool's standard output back (the listing); other
    // commands' output is dropped.
    bool takesOutput = false;
    // Otherwise the output may go straight into this file (made anew), as a
    // capture streamed from the device does.
    Text outputFile = {};

    friend bool operator==(const AdbCommand&, const AdbCommand&) = default;
};

// "devices", its output taken; never aimed at one device.
[[nodiscard]] AdbCommand listingCommand();
// "version", its output taken: which adb is in use, for the About box.
[[nodiscard]] AdbCommand versionCommand();
// "-s serial shell input tap X Y".
[[nodiscard]] AdbCommand tapCommand(TextView serial, std::int32_t x, std::int32_t y);
// The capture in one run: the device's screen as PNG, streamed straight
// into localFile.
[[nodiscard]] AdbCommand streamedCaptureCommand(TextView serial, TextView localFile);
// The capture's three steps, for devices that refuse to stream: screencap on
// the device, pull it into localFile, remove it from the device.
[[nodiscard]] AdbCommand screencapCommand(TextView serial);
[[nodiscard]] AdbCommand pullCommand(TextView serial, TextView localFile);
[[nodiscard]] AdbCommand removeCommand(TextView serial);
// "-s serial shell COMMAND": the device's shell runs the line as it is (the
// client passes a single argument on unchanged).
[[nodiscard]] AdbCommand deviceShellCommand(TextView serial, TextView command, bool takesOutput);
// "-s serial exec-out screencap [-p]", the frame's bytes taken.
[[nodiscard]] AdbCommand screenFrameCommand(TextView serial, bool png);

} // namespace tapdeck
