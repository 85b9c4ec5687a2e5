#include "core/ui/RunReport.h"

#include "core/adb/AdbProblem.h"
#include "core/dialogs/Strings.h"

#include <filesystem>
#include <string>

namespace tapdeck {

namespace {

// "C:\\work\\.\\adb.exe" as "C:\\work\\adb.exe".
Text normalisedPath(TextView path) {
    if (path.empty())
        return Text(path);
    const std::u16string normal =
        std::filesystem::path(std::u16string(path)).lexically_normal().u16string();
    return Text(normal.begin(), normal.end());
}

} // namespace

Text problemText(AdbProblem problem, const AdbServerAddress& server) {
    switch (problem) {
    case AdbProblem::DeviceOffline:
        return strings::kAdbDeviceOffline;
    case AdbProblem::DeviceUnauthorized:
        return strings::kAdbDeviceUnauthorized;
    case AdbProblem::DeviceNotFound:
        return strings::kAdbDeviceNotFound;
    case AdbProblem::NoDevices:
        return strings::kAdbNoDevices;
    case AdbProblem::MoreThanOneDevice:
        return strings::kAdbMoreThanOneDevice;
    case AdbProblem::NoServer:
        break;
    }
    if (!server.localDefault)
        return strings::format(strings::kAdbNoServerAt, server.shown);
    return Text(strings::kAdbNoServer);
}

Text aboutToolText(const RunResult& version, const NarrowEncoding& encoding) {
    if (version.outcome == RunOutcome::ToolNotFound)
        return Text(strings::kAboutNoTool);
    Text text = u"adb: " + normalisedPath(version.toolPath);
    if (!version.succeeded())
        return text + u" (" + strings::kAboutToolNotRun + u")";
    // adb's first line names its version.
    std::string_view output = version.output;
    output = output.substr(0, output.find_first_of("\r\n"));
    if (!output.empty())
        text += u"\n" + encoding.decode(output).value_or(decodeUtf8Lossy(output));
    return text;
}

std::optional<Text> runFailureText(const RunResult& result, const NarrowEncoding& encoding,
                                   const AdbServerAddress& server) {
    switch (result.outcome) {
    case RunOutcome::ToolNotFound: {
        Text text(strings::kToolNotFound);
        if (!result.placesSearched.empty()) {
            text += u"\n\n";
            text += strings::kToolPlacesSearched;
            for (const Text& place : result.placesSearched)
                text += u"\n" + place;
        }
        return text;
    }
    case RunOutcome::NotStarted:
        return Text(strings::kToolNotStarted);
    case RunOutcome::TimedOut:
        return Text(strings::kToolTimedOut);
    case RunOutcome::OutputTooLarge:
        return Text(strings::kToolOutputTooLarge);
    case RunOutcome::OutputNotWritable:
        return Text(strings::kToolOutputNotWritable);
    case RunOutcome::ServerLost:
        return strings::format(strings::kServerLost, server.shown);
    case RunOutcome::ServerTimedOut:
        return strings::format(strings::kServerTimedOut, server.shown);
    case RunOutcome::Finished:
        break;
    }
    if (result.exitCode == 0)
        return std::nullopt;
    if (!result.errorLine.empty()) {
        const Text line =
            encoding.decode(result.errorLine).value_or(decodeUtf8Lossy(result.errorLine));
        Text text = strings::format(strings::kToolError, line);
        // adb's own line stays, below what it means.
        if (const auto problem =
                recogniseAdbProblem(result.errorText.empty() ? result.errorLine : result.errorText))
            text = problemText(*problem, server) + u"\n\n" + text;
        return text;
    }
    return strings::format(strings::kToolExitCode, fromAscii(std::to_string(result.exitCode)));
}

} // namespace tapdeck
