// A stand-in tool for the Windows runner's tests, copied in as adb.exe: it
// starts a copy of itself ("child") that sleeps for ever, and writes that
// child's process id into child.pid in the current folder. Then it sleeps for
// ever too (a hung tool), or with the argument "leave" ends at once, leaving
// the child running (as adb leaves its server).
#include <windows.h>

#include <string>

int wmain(int argc, wchar_t** argv) {
    if (argc > 1 && std::wstring(argv[1]) == L"child") {
        Sleep(INFINITE);
        return 0;
    }
    wchar_t self[MAX_PATH];
    if (GetModuleFileNameW(nullptr, self, MAX_PATH) == 0)
        return 1;
    std::wstring line = L"adb.exe child";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION child{};
    if (!CreateProcessW(self, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                        nullptr, &startup, &child))
        return 2;
    const std::string id = std::to_string(child.dwProcessId);
    const HANDLE file = CreateFileW(L"child.pid", GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    if (file == INVALID_HANDLE_VALUE ||
        !WriteFile(file, id.data(), static_cast<DWORD>(id.size()), &written, nullptr))
        return 3;
    CloseHandle(file);
    if (argc > 1 && std::wstring(argv[1]) == L"leave")
        return 0;
    Sleep(INFINITE);
    return 0;
}
