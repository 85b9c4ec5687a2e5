// A stand-in adb.exe for running the Windows program under Wine: it hands its
// arguments, byte for byte, to the Linux adb client and relays that client's
// standard output, standard error and exit status.
//
// Wine gives a Win32 program neither a handle nor an exit code for a Linux
// program it starts. So the Linux side runs through /bin/sh with a small
// script that sends the client's output and error into files and writes its
// status into a last file, which this program waits for.
//
// The Linux client runs in the current folder, with the environment as Wine
// passes it on (ANDROID_ADB_SERVER_PORT among it). TAPDECK_STANDIN_ADB names
// another Linux program to run instead of "adb" on PATH.
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// Status when the stand-in itself cannot do its work.
constexpr int kStandInFailed = 125;

using UnixName = char*(CDECL*)(const wchar_t*);
using DosName = wchar_t*(CDECL*)(const char*);

std::wstring wide(const std::string& text) {
    if (text.empty())
        return {};
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring result(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(),
                        size);
    return result;
}

std::string utf8(const std::wstring& text) {
    if (text.empty())
        return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size,
                        nullptr, nullptr);
    return bytes;
}

// One word for /bin/sh whatever it holds: single quotes take everything
// literally, and a single quote itself is closed, escaped and reopened.
std::string shellWord(const std::string& word) {
    std::string quoted = "'";
    for (const char c : word) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

std::wstring environment(const wchar_t* name) {
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0)
        return {};
    std::wstring value(size, L'\0');
    value.resize(GetEnvironmentVariableW(name, value.data(), size));
    return value;
}

std::wstring currentFolder() {
    const DWORD size = GetCurrentDirectoryW(0, nullptr);
    std::wstring folder(size, L'\0');
    folder.resize(GetCurrentDirectoryW(size, folder.data()));
    return folder;
}

std::string readWhole(const std::wstring& path) {
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeAll(HANDLE handle, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD written = 0;
        if (!WriteFile(handle, bytes.data() + done, static_cast<DWORD>(bytes.size() - done),
                       &written, nullptr) ||
            written == 0)
            return;
        done += written;
    }
}

int fail(const char* why) {
    std::fprintf(stderr, "adb_standin: %s\n", why);
    return kStandInFailed;
}

// Wine's own calls between Windows and Unix file names.
struct Wine {
    UnixName unixName = nullptr;
    DosName dosName = nullptr;

    Wine() {
        const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
        unixName = reinterpret_cast<UnixName>(
            reinterpret_cast<void*>(GetProcAddress(kernel, "wine_get_unix_file_name")));
        dosName = reinterpret_cast<DosName>(
            reinterpret_cast<void*>(GetProcAddress(kernel, "wine_get_dos_file_name")));
    }
    [[nodiscard]] bool present() const { return unixName && dosName; }
    [[nodiscard]] std::string toUnix(const std::wstring& path) const {
        char* const name = unixName(path.c_str());
        if (!name)
            return {};
        std::string result = name;
        HeapFree(GetProcessHeap(), 0, name);
        return result;
    }
    [[nodiscard]] std::wstring toDos(const char* path) const {
        wchar_t* const name = dosName(path);
        if (!name)
            return {};
        std::wstring result = name;
        HeapFree(GetProcessHeap(), 0, name);
        return result;
    }
};

// A folder of this run's own for the script and the files it writes.
std::wstring makeRunFolder() {
    wchar_t temp[MAX_PATH];
    const DWORD length = GetTempPathW(MAX_PATH, temp);
    if (length == 0 || length >= MAX_PATH)
        return {};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::wstring folder = std::wstring(temp, length) + L"tapdeck-adb-" +
                                    std::to_wstring(GetCurrentProcessId()) + L"-" +
                                    std::to_wstring(GetTickCount64() + attempt);
        if (CreateDirectoryW(folder.c_str(), nullptr))
            return folder;
    }
    return {};
}

void removeRunFolder(const std::wstring& folder) {
    for (const wchar_t* name : {L"run.sh", L"out", L"err", L"status", L"status.part"})
        DeleteFileW((folder + L"\\" + name).c_str());
    RemoveDirectoryW(folder.c_str());
}

// Waits for the status file; the runner's time limit ends this wait if the
// client never ends.
std::string waitForStatus(const std::wstring& folder) {
    const std::wstring status = folder + L"\\status";
    const HANDLE change =
        FindFirstChangeNotificationW(folder.c_str(), FALSE, FILE_NOTIFY_CHANGE_FILE_NAME);
    while (GetFileAttributesW(status.c_str()) == INVALID_FILE_ATTRIBUTES) {
        // A change may come between the look and the wait, hence the tick.
        if (change != INVALID_HANDLE_VALUE) {
            WaitForSingleObject(change, 50);
            FindNextChangeNotification(change);
        } else {
            Sleep(10);
        }
    }
    if (change != INVALID_HANDLE_VALUE)
        FindCloseChangeNotification(change);
    return readWhole(status);
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    const Wine wine;
    if (!wine.present())
        return fail("runs under Wine only");
    const std::wstring shell = wine.toDos("/bin/sh");
    const std::string here = wine.toUnix(currentFolder());
    const std::wstring folder = makeRunFolder();
    const std::string unixFolder = folder.empty() ? std::string() : wine.toUnix(folder);
    if (shell.empty() || here.empty() || unixFolder.empty())
        return fail("no Unix names for the shell, the current folder or a temporary folder");

    const std::wstring chosen = environment(L"TAPDECK_STANDIN_ADB");
    std::string command = shellWord(chosen.empty() ? "adb" : utf8(chosen));
    for (int i = 1; i < argc; ++i)
        command += ' ' + shellWord(utf8(argv[i]));
    const std::string files = unixFolder + "/";
    const std::string script =
        "( cd " + shellWord(here) + " && exec " + command + " ) </dev/null >" +
        shellWord(files + "out") + " 2>" + shellWord(files + "err") + "\n" +
        // The status appears whole or not at all.
        "echo $? >" + shellWord(files + "status.part") + " && mv " +
        shellWord(files + "status.part") + " " + shellWord(files + "status") + "\n";
    {
        std::ofstream out(std::filesystem::path(folder + L"\\run.sh"), std::ios::binary);
        out << script;
        if (!out) {
            removeRunFolder(folder);
            return fail("could not write the script");
        }
    }

    // Wine hands the Unix program its arguments in UTF-8.
    std::wstring line = L"sh \"" + wide(unixFolder) + L"/run.sh\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(shell.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &started)) {
        removeRunFolder(folder);
        return fail("could not start /bin/sh");
    }
    // Wine hands back no usable handles for a Unix program; close any it gave.
    if (started.hProcess)
        CloseHandle(started.hProcess);
    if (started.hThread)
        CloseHandle(started.hThread);

    const std::string status = waitForStatus(folder);
    writeAll(GetStdHandle(STD_OUTPUT_HANDLE), readWhole(folder + L"\\out"));
    writeAll(GetStdHandle(STD_ERROR_HANDLE), readWhole(folder + L"\\err"));
    removeRunFolder(folder);
    try {
        return std::stoi(status);
    } catch (const std::exception&) {
        return fail("the client's status was not readable");
    }
}
