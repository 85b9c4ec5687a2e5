#include "platform/win32/ToolRunnerWin32.h"

#include "core/adb/ToolStreams.h"
#include "core/adb/WindowsQuoting.h"
#include "platform/win32/KernelHandle.h"
#include "platform/win32/ToolPipe.h"
#include "platform/win32/ToolProcess.h"
#include "platform/win32/WaitKeepingWindow.h"
#include "platform/win32/WideText.h"

#include <optional>
#include <vector>

namespace tapdeck::win32 {

namespace {

// Reads of the listing's output: large enough that a long listing takes few
// trips through the wait.
constexpr DWORD kOutputBufferBytes = 64 * 1024;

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

    // "./adb.exe": the current directory's file, never a search. Something
    // else under that name (a folder) is the user's adb that cannot run.
    const std::wstring tool = fullPath(L".\\adb.exe");
    const DWORD attributes =
        tool.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(tool.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return {RunOutcome::ToolNotFound, 0, {}};
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return {RunOutcome::NotStarted, 0, {}};

    ErrorTail errorTail;
    BoundedOutput output;
    const KernelHandle nullDevice = openNullDevice();
    ToolPipe errors([&errorTail](std::string_view bytes) { errorTail.append(bytes); });
    std::optional<ToolPipe> outputPipe;
    if (command.takesOutput)
        outputPipe.emplace([&output](std::string_view bytes) { output.append(bytes); },
                           kOutputBufferBytes);
    if (!nullDevice || !errors.open() || (outputPipe && !outputPipe->open()))
        return {RunOutcome::NotStarted, 0, {}};
    ToolProcess process(tool, toWideString(joinCommandLine(toolWords(command))),
                        {nullDevice.get(), outputPipe ? outputPipe->toolEnd() : nullDevice.get(),
                         errors.toolEnd()});
    errors.closeToolEnd();
    if (outputPipe)
        outputPipe->closeToolEnd();
    if (!process.started()) {
        const DWORD error = process.startError();
        const bool missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
        return {missing ? RunOutcome::ToolNotFound : RunOutcome::NotStarted, 0, {}};
    }

    std::vector<WaitSource> streams{{errors.arrivedEvent(), [&errors] { errors.takeIn(); }}};
    if (outputPipe)
        streams.push_back({outputPipe->arrivedEvent(), [&outputPipe] { outputPipe->takeIn(); }});
    if (!waitKeepingWindow(process.process(), deadline, streams)) {
        process.stop();
        return {RunOutcome::TimedOut, 0, {}};
    }
    errors.finish();
    if (outputPipe)
        outputPipe->finish();
    const int exitCode = process.finish();
    if (output.overflowed())
        return {RunOutcome::OutputTooLarge, exitCode, errorTail.lastLine(), {}, errorTail.text()};
    return {RunOutcome::Finished, exitCode, errorTail.lastLine(), output.take(), errorTail.text()};
}

} // namespace tapdeck::win32
