#include "core/adb/AdbCommand.h"

#include "core/adb/WindowsQuoting.h"

#include <string>

namespace tapdeck {

namespace {

Text number(std::int32_t value) {
    return fromAscii(std::to_string(value));
}

AdbCommand onDevice(TextView serial, std::initializer_list<TextView> tail) {
    AdbCommand command{{u"-s", Text(serial)}, std::nullopt};
    for (const TextView word : tail)
        command.arguments.emplace_back(word);
    return command;
}

} // namespace

AdbCommand listingCommand() {
    return {{u"devices"}, Text(kListingFile)};
}

AdbCommand tapCommand(TextView serial, std::int32_t x, std::int32_t y) {
    AdbCommand command = onDevice(serial, {u"shell", u"input", u"tap"});
    command.arguments.push_back(number(x));
    command.arguments.push_back(number(y));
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

Text commandLine(const AdbCommand& command) {
    std::vector<Text> words{Text(kToolName)};
    words.insert(words.end(), command.arguments.begin(), command.arguments.end());
    Text line = joinCommandLine(words);
    if (command.outputFile)
        line += u" > " + *command.outputFile;
    return line;
}

} // namespace tapdeck
