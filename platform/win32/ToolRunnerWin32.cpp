#include "platform/win32/ToolRunnerWin32.h"

#include "core/adb/ToolLookup.h"
#include "core/adb/ToolStreams.h"
#include "core/adb/WindowsQuoting.h"
#include "platform/win32/KernelHandle.h"
#include "platform/win32/ToolPipe.h"
#include "platform/win32/ToolProcess.h"
#include "platform/win32/WaitKeepingWindow.h"
#include "platform/win32/WideText.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tapdeck::win32 {

namespace {

// Reads of the listing's output: large enough that a long listing takes few
// trips through the wait.
constexpr DWORD kOutputBufferBytes = 64 * 1024;
// The longest command line CreateProcessW takes, its closing null included.
// Checked here too, as Wine starts longer ones.
constexpr std::size_t kMaxCommandLine = 32'767;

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

std::wstring environment(const wchar_t* name) {
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0)
        return {};
    std::wstring value(size, L'\0');
    const DWORD length = GetEnvironmentVariableW(name, value.data(), size);
    value.resize(length < size ? length : 0);
    return value;
}

std::filesystem::path programFolder() {
    std::wstring file(MAX_PATH, L'\0');
    while (true) {
        const DWORD length =
            GetModuleFileNameW(nullptr, file.data(), static_cast<DWORD>(file.size()));
        if (length == 0)
            return {};
        if (length < file.size()) {
            file.resize(length);
            return std::filesystem::path(file).parent_path();
        }
        file.resize(file.size() * 2);
    }
}

// Where this process looks: its own folder, PATH, ANDROID_HOME,
// ANDROID_SDK_ROOT, %LOCALAPPDATA%\Android\Sdk.
ToolSearch toolSearch() {
    ToolSearch search;
    search.programFolder = programFolder();
    const std::wstring path = environment(L"PATH");
    std::wstring_view folders = path;
    while (true) {
        const std::size_t semicolon = folders.find(L';');
        std::wstring_view folder = folders.substr(0, semicolon);
        // An entry may stand in quotes.
        if (folder.size() >= 2 && folder.front() == L'"' && folder.back() == L'"')
            folder = folder.substr(1, folder.size() - 2);
        search.pathFolders.emplace_back(folder);
        if (semicolon == std::wstring_view::npos)
            break;
        folders.remove_prefix(semicolon + 1);
    }
    search.androidHome = environment(L"ANDROID_HOME");
    search.androidSdkRoot = environment(L"ANDROID_SDK_ROOT");
    if (const std::wstring local = environment(L"LOCALAPPDATA"); !local.empty())
        search.userSdk = std::filesystem::path(local) / L"Android" / L"Sdk";
    search.toolFileName = "adb.exe";
    return search;
}

KernelHandle openNullDevice() {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return KernelHandle(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
}

std::mutex& startTurn() {
    static std::mutex turn;
    return turn;
}

// A command's output file, made anew: something already under the name is
// not written through.
KernelHandle createOutputFile(const Text& name) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    // Read and renamed as soon as the tool has ended, even should the system
    // still be closing the tool's own handle to it then (as Wine may be).
    return KernelHandle(CreateFileW(toWideString(name).c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_DELETE, &inheritable, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
}

using Clock = std::chrono::steady_clock;
using Wait = bool (*)(HANDLE tool, Clock::time_point deadline,
                      const std::vector<WaitSource>& streams);

// The wait of a run on a thread of its own, which has no window to keep:
// only the tool's streams are taken in.
bool waitOnThread(HANDLE tool, Clock::time_point deadline, const std::vector<WaitSource>& streams) {
    std::vector<HANDLE> handles{tool};
    for (const WaitSource& stream : streams)
        handles.push_back(stream.handle);
    const auto count = static_cast<DWORD>(handles.size());
    while (true) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return WaitForSingleObject(tool, 0) == WAIT_OBJECT_0;
        const DWORD woken =
            WaitForMultipleObjects(count, handles.data(), FALSE,
                                   static_cast<DWORD>(std::min<long long>(left, INFINITE - 1)));
        if (woken == WAIT_OBJECT_0)
            return true;
        if (woken > WAIT_OBJECT_0 && woken < WAIT_OBJECT_0 + count) {
            if (const WaitSource& stream = streams[woken - WAIT_OBJECT_0 - 1]; stream.onSignal)
                stream.onSignal();
            continue;
        }
        if (woken != WAIT_TIMEOUT)
            return WaitForSingleObject(tool, 0) == WAIT_OBJECT_0;
    }
}

// After the time limit, how long the window keeps painting while the runs
// stop what they started.
constexpr std::chrono::seconds kStopGrace{10};

RunResult runTool(const AdbCommand& command, Clock::time_point deadline, Wait wait) {

    // The first place that holds an adb.exe. Something else under a name the
    // user put there (a folder) is their adb that cannot run.
    std::wstring tool;
    bool runnable = false;
    std::vector<Text> searched;
    for (const ToolPlace& place : toolPlaces(toolSearch())) {
        const std::wstring file = fullPath(place.file.c_str());
        const DWORD attributes =
            file.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(file.c_str());
        const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
        if (exists && (!(attributes & FILE_ATTRIBUTE_DIRECTORY) || place.chosen)) {
            tool = file;
            runnable = !(attributes & FILE_ATTRIBUTE_DIRECTORY);
            break;
        }
        searched.push_back(fromWideString(file.empty() ? place.file.wstring() : file));
    }
    if (tool.empty()) {
        RunResult notFound{RunOutcome::ToolNotFound, 0, {}};
        notFound.placesSearched = std::move(searched);
        return notFound;
    }
    // Every result from here on names the adb it is about.
    const auto about = [toolPath = fromWideString(tool)](RunResult result) {
        result.toolPath = toolPath;
        return result;
    };
    if (!runnable)
        return about({RunOutcome::NotStarted, 0, {}});

    std::wstring commandLine = toWideString(joinCommandLine(toolWords(command)));
    if (commandLine.size() >= kMaxCommandLine)
        return about({RunOutcome::NotStarted, 0, {}});

    ErrorTail errorTail;
    BoundedOutput output;
    const KernelHandle nullDevice = openNullDevice();
    // The tool's ends of its streams are inheritable until it has started;
    // a start on another thread meanwhile would hand them to that tool too
    // where the system does not keep to the list of handles a start names
    // (Wine), holding a capture's file open past its run. Starts take turns.
    std::unique_lock turn(startTurn());
    KernelHandle outputFile;
    if (!command.outputFile.empty()) {
        outputFile = createOutputFile(command.outputFile);
        if (!outputFile)
            return about({RunOutcome::OutputNotWritable, 0, {}});
    }
    ToolPipe errors([&errorTail](std::string_view bytes) { errorTail.append(bytes); });
    std::optional<ToolPipe> outputPipe;
    if (command.takesOutput)
        outputPipe.emplace([&output](std::string_view bytes) { output.append(bytes); },
                           kOutputBufferBytes);
    if (!nullDevice || !errors.open() || (outputPipe && !outputPipe->open()))
        return about({RunOutcome::NotStarted, 0, {}});
    ToolProcess process(tool, std::move(commandLine),
                        {nullDevice.get(),
                         outputPipe   ? outputPipe->toolEnd()
                         : outputFile ? outputFile.get()
                                      : nullDevice.get(),
                         errors.toolEnd()});
    outputFile = KernelHandle();
    errors.closeToolEnd();
    if (outputPipe)
        outputPipe->closeToolEnd();
    turn.unlock();
    if (!process.started()) {
        const DWORD error = process.startError();
        const bool missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
        return about({missing ? RunOutcome::ToolNotFound : RunOutcome::NotStarted, 0, {}});
    }

    std::vector<WaitSource> streams{{errors.arrivedEvent(), [&errors] { errors.takeIn(); }}};
    if (outputPipe)
        streams.push_back({outputPipe->arrivedEvent(), [&outputPipe] { outputPipe->takeIn(); }});
    if (!wait(process.process(), deadline, streams)) {
        process.stop();
        return about({RunOutcome::TimedOut, 0, {}});
    }
    errors.finish();
    if (outputPipe)
        outputPipe->finish();
    const int exitCode = process.finish();
    if (output.overflowed())
        return about(
            {RunOutcome::OutputTooLarge, exitCode, errorTail.lastLine(), {}, errorTail.text()});
    return about(
        {RunOutcome::Finished, exitCode, errorTail.lastLine(), output.take(), errorTail.text()});
}

} // namespace

RunResult ToolRunnerWin32::run(const AdbCommand& command, std::chrono::milliseconds timeLimit) {
    return runTool(command, Clock::now() + timeLimit, &waitKeepingWindow);
}

std::vector<RunResult> ToolRunnerWin32::runAll(std::span<const AdbCommand> commands,
                                               std::chrono::milliseconds timeLimit) {
    const auto deadline = Clock::now() + timeLimit;
    std::vector<RunResult> results(commands.size());
    if (commands.empty())
        return results;
    // Each run waits on a thread of its own, so that any number of them is
    // watched (one wait takes at most 64 handles); this thread waits for the
    // last to end, keeping the window painted.
    const KernelHandle allEnded(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::atomic<std::size_t> running = commands.size();
    {
        std::vector<std::jthread> runs;
        for (std::size_t i = 0; i < commands.size(); ++i)
            runs.emplace_back([&, i] {
                results[i] = runTool(commands[i], deadline, &waitOnThread);
                if (--running == 0 && allEnded)
                    SetEvent(allEnded.get());
            });
        if (allEnded)
            (void)waitKeepingWindow(allEnded.get(), deadline + kStopGrace);
    }
    return results;
}

} // namespace tapdeck::win32
