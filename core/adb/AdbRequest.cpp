#include "core/adb/AdbRequest.h"

namespace tapdeck {

namespace {

struct CommandRenderer {
    AdbCommand operator()(const request::ListDevices&) const { return listingCommand(); }
    AdbCommand operator()(const request::ShowVersion&) const { return versionCommand(); }
    AdbCommand operator()(const request::Tap& tap) const {
        return tapCommand(tap.serial, tap.x, tap.y);
    }
    AdbCommand operator()(const request::StreamScreen& stream) const {
        return streamedCaptureCommand(stream.serial, stream.localFile);
    }
    AdbCommand operator()(const request::CaptureOnDevice& capture) const {
        return screencapCommand(capture.serial);
    }
    AdbCommand operator()(const request::PullCapture& pull) const {
        return pullCommand(pull.serial, pull.localFile);
    }
    AdbCommand operator()(const request::RemoveDeviceCapture& remove) const {
        return removeCommand(remove.serial);
    }
    AdbCommand operator()(const request::DeviceShell& shell) const {
        return deviceShellCommand(shell.serial, decodeUtf8Lossy(shell.command), shell.takesOutput);
    }
    AdbCommand operator()(const request::ScreenFrame& frame) const {
        return screenFrameCommand(frame.serial, frame.png);
    }
};

} // namespace

AdbCommand commandFor(const AdbRequest& request) {
    return std::visit(CommandRenderer{}, request);
}

} // namespace tapdeck
