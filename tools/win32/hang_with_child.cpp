// A stand-in tool for the Windows runner's tests, copied in as adb.exe: it
// writes its own process id into tool.pid in the current folder, starts a
// copy of itself ("child") that sleeps for ever, and writes that child's id
// into child.pid. Then it sleeps for ever too (a hung tool), or, when
// standin.txt beside it says "child=leave", ends at once and leaves the child
// running (as adb leaves its server).
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

bool writeFile(const wchar_t* name, const std::string& bytes) {
    // Copies started at once write the same records: one waits for another
    // to be done with the file (for a few seconds at most).
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 500; ++attempt) {
        file = CreateFileW(name, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_SHARING_VIOLATION)
            break;
        Sleep(10);
    }
    DWORD written = 0;
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const bool done =
        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    return done;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc > 1 && std::wstring(argv[1]) == L"child") {
        Sleep(INFINITE);
        return 0;
    }
    wchar_t self[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return 1;
    std::ifstream behaviour(std::filesystem::path(self).parent_path() / L"standin.txt");
    const std::string text(std::istreambuf_iterator<char>(behaviour), {});
    const bool leave = text.find("child=leave") != std::string::npos;
    if (!writeFile(L"tool.pid", std::to_string(GetCurrentProcessId())))
        return 3;

    std::wstring line = L"adb.exe child";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION child{};
    if (!CreateProcessW(self, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                        nullptr, &startup, &child))
        return 2;
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    if (!writeFile(L"child.pid", std::to_string(child.dwProcessId)))
        return 3;
    if (leave)
        return 0;
    Sleep(INFINITE);
    return 0;
}
