#include "core/adb/AdbCommand.h"

#include <string>

namespace tapdeck {

namespace {

Text number(std::int32_t value) {
    return fromAscii(std::to_string(value));
}

AdbCommand onDevice(TextView serial, std::initializer_list<TextView> tail) {
    AdbCommand command{{u"-s", Text(serial)}, false};
    for (const TextView word : tail)
        command.arguments.emplace_back(word);
    return command;
}

} // namespace

AdbCommand listingCommand() {
    return {{u"devices"}, true};
}

AdbCommand versionCommand() {
    return {{u"version"}, true};
}

AdbCommand tapCommand(TextView serial, std::int32_t x, std::int32_t y) {
    AdbCommand command = onDevice(serial, {u"shell", u"input", u"tap"});
    command.arguments.push_back(number(x));
    command.arguments.push_back(number(y));
    return command;
}

AdbCommand streamedCaptureCommand(TextView serial, TextView localFile) {
    AdbCommand command = onDevice(serial, {u"exec-out", u"screencap", u"-p"});
    command.outputFile = Text(localFile);
    return command;
}

AdbCommand screencapCommand(TextView serial) {
    return onDevice(serial, {u"shell", u"screencap", u"-p", kDeviceCaptureFile});
}

AdbCommand pullCommand(TextView serial, TextView localFile) {
    return onDevice(serial, {u"pull", kDeviceCaptureFile, localFile});
}

AdbCommand removeCommand(TextView serial) {
    return onDevice(serial, {u"shell", u"rm", kDeviceCaptureFile});
}

AdbCommand deviceShellCommand(TextView serial, TextView command, bool takesOutput) {
    AdbCommand shell = onDevice(serial, {u"shell", command});
    shell.takesOutput = takesOutput;
    return shell;
}

AdbCommand screenFrameCommand(TextView serial, bool png) {
    AdbCommand frame = png ? onDevice(serial, {u"exec-out", u"screencap", u"-p"})
                           : onDevice(serial, {u"exec-out", u"screencap"});
    frame.takesOutput = true;
    return frame;
}

} // namespace tapdeck
