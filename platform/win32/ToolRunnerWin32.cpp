#include "platform/win32/ToolRunnerWin32.h"

#include "core/adb/WindowsQuoting.h"
#include "platform/win32/ErrorPipe.h"
#include "platform/win32/InterpreterLine.h"
#include "platform/win32/KernelHandle.h"
#include "platform/win32/ToolProcess.h"
#include "platform/win32/WaitKeepingWindow.h"
#include "platform/win32/WideText.h"

#include <optional>
#include <vector>

namespace tapdeck::win32 {

namespace {

// The interpreter's exit code when it found no such command.
constexpr int kCommandNotFound = 9009;

// What to start: a program file (full path) and its command line.
struct Launch {
    std::wstring application;
    std::wstring commandLine;
};

std::wstring fullPath(const wchar_t* path) {
    const DWORD size = GetFullPathNameW(path, 0, nullptr, nullptr);
    if (size == 0)
        return {};
    std::wstring full(size, L'\0');
    const DWORD length = GetFullPathNameW(path, size, full.data(), nullptr);
    if (length == 0 || length >= size)
        return {};
    full.resize(length);
    return full;
}

bool isFile(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring interpreterPath() {
    wchar_t folder[MAX_PATH];
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return {};
    return std::wstring(folder, length) + L"\\cmd.exe";
}

// The interpreter would create or empty the file itself; looking first tells
// "cannot be written" apart from a failed listing (and the interpreter does
// not always say so in its exit code).
bool canWrite(TextView file) {
    const KernelHandle handle(CreateFileW(toWideString(file).c_str(), GENERIC_WRITE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    return static_cast<bool>(handle);
}

std::vector<Text> toolWords(const AdbCommand& command) {
    std::vector<Text> words{Text(kToolName)};
    words.insert(words.end(), command.arguments.begin(), command.arguments.end());
    return words;
}

KernelHandle openNullDevice() {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return KernelHandle(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
}

} // namespace

RunResult ToolRunnerWin32::run(const AdbCommand& command, std::chrono::milliseconds timeLimit) {
    const auto deadline = std::chrono::steady_clock::now() + timeLimit;
    const bool listing = command.outputFile.has_value();

    Launch launch;
    if (listing) {
        const auto line = interpreterLine(toolWords(command), *command.outputFile);
        launch = {interpreterPath(), line ? toWideString(*line) : std::wstring()};
        if (launch.application.empty() || launch.commandLine.empty())
            return {RunOutcome::NotStarted, 0, {}};
        if (!canWrite(*command.outputFile))
            return {RunOutcome::OutputNotWritable, 0, {}};
    } else {
        // "./adb.exe": the current directory's file, never a search.
        launch = {fullPath(L".\\adb.exe"), toWideString(joinCommandLine(toolWords(command)))};
        if (launch.application.empty() || !isFile(launch.application))
            return {RunOutcome::ToolNotFound, 0, {}};
    }

    const KernelHandle nullDevice = openNullDevice();
    ErrorPipe errors;
    if (!nullDevice || !errors.open())
        return {RunOutcome::NotStarted, 0, {}};
    ToolProcess tool(launch.application, std::move(launch.commandLine),
                     {nullDevice.get(), nullDevice.get(), errors.toolEnd()});
    errors.closeToolEnd();
    if (!tool.started()) {
        const DWORD error = tool.startError();
        const bool missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
        return {missing && !listing ? RunOutcome::ToolNotFound : RunOutcome::NotStarted, 0, {}};
    }

    if (!waitKeepingWindow(tool.process(), deadline, errors.arrivedEvent(),
                           [&errors] { errors.takeIn(); })) {
        tool.stop();
        return {RunOutcome::TimedOut, 0, {}};
    }
    errors.finish();
    const int exitCode = tool.finish();
    if (listing && exitCode == kCommandNotFound)
        return {RunOutcome::ToolNotFound, 0, {}};
    return {RunOutcome::Finished, exitCode, errors.lastLine()};
}

} // namespace tapdeck::win32
