#include "platform/win32/ToolRunnerWin32.h"

#include "core/adb/ToolStreams.h"
#include "core/adb/WindowsQuoting.h"
#include "platform/win32/KernelHandle.h"
#include "platform/win32/ToolPipe.h"
#include "platform/win32/ToolProcess.h"
#include "platform/win32/WaitKeepingWindow.h"
#include "platform/win32/WideText.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tapdeck::win32 {

namespace {

// Reads of the listing's output: large enough that a long listing takes few
// trips through the wait.
constexpr DWORD kOutputBufferBytes = 64 * 1024;
// The longest command line CreateProcessW takes, its closing null included.
// Checked here too, as Wine starts longer ones.
constexpr std::size_t kMaxCommandLine = 32'767;

std::wstring fullPathName(const wchar_t* path) {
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

} // namespace

ToolSearch ToolFilesWin32::search() const {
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

// Something else than a folder under a name the user put there is their adb
// that cannot run.
ToolFile ToolFilesWin32::look(const std::filesystem::path& file) const {
    const std::wstring full = fullPathName(file.c_str());
    const DWORD attributes =
        full.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(full.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return ToolFile::Absent;
    return attributes & FILE_ATTRIBUTE_DIRECTORY ? ToolFile::NotRunnable : ToolFile::Runnable;
}

std::filesystem::path ToolFilesWin32::fullPath(const std::filesystem::path& file) const {
    return fullPathName(file.c_str());
}

std::optional<FileStamp> ToolFilesWin32::stamp(const std::filesystem::path& file) const {
    // Only the attributes are asked for, shared every way: a stamp never
    // stands in the way of the tool running, being replaced or removed.
    const KernelHandle handle(CreateFileW(file.c_str(), FILE_READ_ATTRIBUTES,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!handle || !GetFileInformationByHandle(handle.get(), &info))
        return std::nullopt;
    const auto wide = [](DWORD high, DWORD low) {
        return (static_cast<std::uint64_t>(high) << 32) | low;
    };
    // The volume folded in: a file index tells files apart on one volume only.
    const std::uint64_t identity =
        wide(info.nFileIndexHigh, info.nFileIndexLow) ^
        (static_cast<std::uint64_t>(info.dwVolumeSerialNumber) * 0x9e3779b97f4a7c15u);
    return FileStamp{wide(info.nFileSizeHigh, info.nFileSizeLow),
                     static_cast<std::int64_t>(wide(info.ftLastWriteTime.dwHighDateTime,
                                                    info.ftLastWriteTime.dwLowDateTime)),
                     identity};
}

namespace {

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

// The signal of the last run's end: an event the window's wait watches.
class EventSignal final : public EndSignal {
public:
    void raise() override {
        if (m_ended)
            SetEvent(m_ended.get());
    }
    bool waitKeepingWindow(Clock::time_point deadline) override {
        return m_ended && win32::waitKeepingWindow(m_ended.get(), deadline);
    }

private:
    const KernelHandle m_ended{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
};

} // namespace

std::unique_ptr<EndSignal> WindowWaitWin32::newEndSignal() {
    return std::make_unique<EventSignal>();
}

RunResult ProcessRunnerWin32::runProcess(const std::filesystem::path& found,
                                         const AdbCommand& command, Clock::time_point deadline,
                                         ProcessWait wait) {
    const std::wstring full = fullPathName(found.c_str());
    const std::wstring tool = full.empty() ? found.wstring() : full;
    std::wstring commandLine = toWideString(joinCommandLine(toolWords(command)));
    if (commandLine.size() >= kMaxCommandLine)
        return {RunOutcome::NotStarted, 0, {}};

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
            return {RunOutcome::OutputNotWritable, 0, {}};
    }
    ToolPipe errors([&errorTail](std::string_view bytes) { errorTail.append(bytes); });
    std::optional<ToolPipe> outputPipe;
    if (command.takesOutput)
        outputPipe.emplace([&output](std::string_view bytes) { output.append(bytes); },
                           kOutputBufferBytes);
    if (!nullDevice || !errors.open() || (outputPipe && !outputPipe->open()))
        return {RunOutcome::NotStarted, 0, {}};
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
        return {missing ? RunOutcome::ToolNotFound : RunOutcome::NotStarted, 0, {}};
    }

    std::vector<WaitSource> streams{{errors.arrivedEvent(), [&errors] { errors.takeIn(); }}};
    if (outputPipe)
        streams.push_back({outputPipe->arrivedEvent(), [&outputPipe] { outputPipe->takeIn(); }});
    const bool ended = wait == ProcessWait::KeepingWindow
                           ? waitKeepingWindow(process.process(), deadline, streams)
                           : waitOnThread(process.process(), deadline, streams);
    if (!ended) {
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
