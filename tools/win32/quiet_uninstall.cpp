// Runs an uninstall entry's quiet uninstall command as the programs that
// uninstall quietly (package managers, deployment tools) do, for the
// installer's test: the value QuietUninstallString of the entry, whole, as
// the command line of a new process, then waits for that process to end.
// Usage: quiet_uninstall.exe ENTRY   (the key's name under HKCU's
//   Software\Microsoft\Windows\CurrentVersion\Uninstall)
// Exit code: the command's own; 100 when there is no such entry or value,
// 101 when the command cannot be started, 2 on wrong usage.
#include <windows.h>

#include <cstdio>
#include <string>

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fputs("usage: quiet_uninstall.exe ENTRY\n", stderr);
        return 2;
    }
    const std::wstring key =
        std::wstring(L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") + argv[1];
    DWORD bytes = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), L"QuietUninstallString", RRF_RT_REG_SZ,
                     nullptr, nullptr, &bytes) != ERROR_SUCCESS) {
        std::fputs("quiet_uninstall: no QuietUninstallString in the entry\n", stderr);
        return 100;
    }
    std::wstring command(bytes / sizeof(wchar_t) + 1, L'\0');
    if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), L"QuietUninstallString", RRF_RT_REG_SZ,
                     nullptr, command.data(), &bytes) != ERROR_SUCCESS) {
        std::fputs("quiet_uninstall: the value could not be read\n", stderr);
        return 100;
    }
    command.resize(wcslen(command.c_str()));

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        std::fprintf(stderr, "quiet_uninstall: the command did not start (%lu)\n", GetLastError());
        return 101;
    }
    CloseHandle(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 1;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hProcess);
    return static_cast<int>(status);
}
